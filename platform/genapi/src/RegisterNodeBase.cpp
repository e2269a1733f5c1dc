/*
 * Gives byte-block nodes their raw access and their hex text form, both through the node's
 * CRegister. The public calls run inside LockedNodeCall, and Set and Get check access and buffer
 * before they reach the register.
 */
#include "RegisterNodeBase.h"

#include <vector>

#include "NodeMap.h"
#include "Text.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

void CRegisterNodeBase::Set(const uint8_t* pBuffer, int64_t Length, bool) {
    LockedNodeCall(*this, [&] {
        CheckWritable();
        // A null buffer is accepted with a length of 0.
        if (!pBuffer && Length > 0)
            Raise(INVALID_ARGUMENT_EXCEPTION("No buffer"));
        m_Reg.Write(pBuffer, Length);
    });
}

void CRegisterNodeBase::Get(uint8_t* pBuffer, int64_t Length, bool Verify, bool IgnoreCache) {
    LockedNodeCall(*this, [&] {
        CheckReadable();
        if (!pBuffer && Length > 0)
            Raise(INVALID_ARGUMENT_EXCEPTION("No buffer"));
        // Verifying a read means fetching from the device, so it bypasses the cache just as
        // IgnoreCache does.
        m_Reg.Read(pBuffer, Length, IgnoreCache || Verify);
    });
}

int64_t CRegisterNodeBase::GetLength() {
    return LockedNodeCall(*this, [&] { return m_Reg.Length(); });
}

int64_t CRegisterNodeBase::GetAddress() {
    return LockedNodeCall(*this, [&] { return m_Reg.Address(); });
}

std::string CRegisterNodeBase::DoToString(bool verify, bool ignoreCache) {
    std::vector<uint8_t> bytes(static_cast<size_t>(m_Reg.Length()));
    m_Reg.Read(bytes.data(), static_cast<int64_t>(bytes.size()), ignoreCache || verify);
    return FormatHexBytes(bytes.data(), bytes.size());
}

void CRegisterNodeBase::DoFromString(const std::string& text, bool) {
    std::string bytes;
    if (!ParseHexBytes(text, bytes))
        Raise(INVALID_ARGUMENT_EXCEPTION("'%s' is not a sequence of hex byte values", text.c_str()));
    // Text shorter than the register writes just its leading bytes, while longer text is refused
    // by Write.
    m_Reg.Write(reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int64_t>(bytes.size()));
}

} // namespace GenApi_3_1::detail
