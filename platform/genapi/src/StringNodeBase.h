// IString for the text node types (String, StringReg, TextDesc).
#pragma once

#include <string>

#include "Node.h"
#include "genapi/IString.h"

namespace GenApi_3_1::detail {

// Derived nodes supply DoReadString and DoWriteString, and override DoMaxLength where storage
// limits the text.
class CStringNodeBase : public CValueNodeImpl, public virtual IString {
public:
    using CValueNodeImpl::CValueNodeImpl;

    void SetValue(const gcstring& Value, bool Verify = true) override;
    gcstring GetValue(bool Verify = false, bool IgnoreCache = false) override;
    // Uses GetValue's defaults, so the result may come from a cache.
    gcstring operator()() override { return GetValue(); }
    int64_t GetMaxLength() override;

    EInterfaceType PrincipalInterface() const override { return intfIString; }

protected:
    // The text form is the value itself, with verify treated as a request for an uncached read.
    std::string DoToString(bool verify, bool ignoreCache) override {
        return ReadString(ignoreCache || verify);
    }
    // Checks access and size first, then hands the text to WriteString.
    void DoFromString(const std::string& text, bool verify) override;
    // Bytes the text may take.
    virtual int64_t DoMaxLength();
};

} // namespace GenApi_3_1::detail
