// A minimal GenTL consumer for the tests: loads a producer file and resolves
// every function it exports, with helpers for the size-query protocol.
#pragma once

#include "gentl/GenTL.h"
#include "gentl/GenTLExtensions.h"
#include "gentl/GenTLFunctionList.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zktest {

#define ZKTEST_GENTL_FUNCTIONS(X) ZK_GENTL_ALL_FUNCTIONS(X)

class GenTLConsumer {
public:
    explicit GenTLConsumer(const std::string& path);
    ~GenTLConsumer();
    GenTLConsumer(const GenTLConsumer&) = delete;
    GenTLConsumer& operator=(const GenTLConsumer&) = delete;

#define ZKTEST_MEMBER(name) GenTL::P##name name = nullptr;
    ZKTEST_GENTL_FUNCTIONS(ZKTEST_MEMBER)
#undef ZKTEST_MEMBER

    // Names of the functions the file exports.
    const std::set<std::string>& exported() const {
        return exported_;
    }

    // Size query, then read, of a string item; fails the test on an error.
    template <class Query>
    static std::string String(Query q) {
        size_t size = 0;
        GenTL::INFO_DATATYPE type = -1;
        if (q(&type, nullptr, &size) != GenTL::GC_ERR_SUCCESS || size == 0)
            return "<error>";
        std::vector<char> buffer(size);
        // Functions without a type argument leave the type unset.
        if (q(&type, buffer.data(), &size) != GenTL::GC_ERR_SUCCESS ||
            (type != -1 && type != GenTL::INFO_DATATYPE_STRING))
            return "<error>";
        return std::string(buffer.data());
    }

    std::string LastErrorText();

    // Convenience: open system, first interface, device by index.
    GenTL::TL_HANDLE OpenSystem();
    std::vector<std::string> InterfaceIds(GenTL::TL_HANDLE tl);
    std::vector<std::string> DeviceIds(GenTL::IF_HANDLE iface);
    // The description file of a port, unzipped when it is served zipped.
    std::string ReadDescription(GenTL::PORT_HANDLE port, std::string* url = nullptr);

private:
    void* handle_ = nullptr;
    std::set<std::string> exported_;
};

// Unpacks the single file of a zip archive held in memory.
std::string UnzipSingleFile(const std::string& archive);

} // namespace zktest
