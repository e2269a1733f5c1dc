/*
 * Puts the public text calls on top of the hooks of the concrete text nodes, inside
 * LockedNodeCall. Setting a value and parsing from text share DoFromString, so both pass the same
 * access and length checks.
 */
#include "StringNodeBase.h"

#include <limits>

#include "NodeMap.h"
#include "genapi/Synch.h"

namespace GenApi_3_1::detail {

using GenICam::AutoLock;
using GenICam::GenericException;

// The default for nodes whose text has no size limit.
int64_t CStringNodeBase::DoMaxLength() {
    return std::numeric_limits<int64_t>::max();
}

void CStringNodeBase::DoFromString(const std::string& text, bool) {
    CheckWritable();
    int64_t max = DoMaxLength();
    // A text exactly as long as the maximum passes.
    if (static_cast<uint64_t>(text.size()) > static_cast<uint64_t>(max))
        Raise(OUT_OF_RANGE_EXCEPTION("A text of %zu bytes does not fit in %lld bytes", text.size(),
                                     static_cast<long long>(max)));
    WriteString(text);
}

void CStringNodeBase::SetValue(const gcstring& Value, bool Verify) {
    return LockedNodeCall(*this, [&] { DoFromString(Value, Verify); });
}

gcstring CStringNodeBase::GetValue(bool Verify, bool IgnoreCache) {
    return LockedNodeCall(*this, [&] {
        CheckReadable();
        // Verify forces a read past the cache.
        return ReadString(IgnoreCache || Verify);
    });
}

int64_t CStringNodeBase::GetMaxLength() {
    return LockedNodeCall(*this, [&] { return DoMaxLength(); });
}

} // namespace GenApi_3_1::detail
