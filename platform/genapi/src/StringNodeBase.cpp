#include "StringNodeBase.h"

#include <limits>

#include "NodeMap.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

int64_t CStringNodeBase::DoMaxLength() {
    return std::numeric_limits<int64_t>::max();
}

void CStringNodeBase::DoFromString(const std::string& text, bool) {
    CheckWritable();
    int64_t max = DoMaxLength();
    if (static_cast<uint64_t>(text.size()) > static_cast<uint64_t>(max))
        Raise(OUT_OF_RANGE_EXCEPTION("A text of %zu bytes does not fit in %lld bytes", text.size(),
                                     static_cast<long long>(max)));
    WriteString(text);
}

void CStringNodeBase::SetValue(const gcstring& Value, bool Verify) {
    AutoLock lock(m_Map.MapLock());
    try {
        DoFromString(Value, Verify);
    } catch (GenericException& e) {
        e.AddNodeContext(m_Name);
        throw;
    }
}

gcstring CStringNodeBase::GetValue(bool Verify, bool IgnoreCache) {
    AutoLock lock(m_Map.MapLock());
    try {
        CheckReadable();
        return ReadString(IgnoreCache || Verify);
    } catch (GenericException& e) {
        e.AddNodeContext(m_Name);
        throw;
    }
}

int64_t CStringNodeBase::GetMaxLength() {
    AutoLock lock(m_Map.MapLock());
    try {
        return DoMaxLength();
    } catch (GenericException& e) {
        e.AddNodeContext(m_Name);
        throw;
    }
}

} // namespace GenApi_3_1::detail
