// The registry store's key and value names become file names: each one stays
// a single component of its folder, and the encoding is one-to-one.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "os/Folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const std::string encoded = zkos::EncodePathComponent(name);
    ZK_FUZZ_REQUIRE(!encoded.empty(), "a name became the empty component");
    ZK_FUZZ_REQUIRE(encoded != "." && encoded != "..", "a name became '.' or '..'");
    ZK_FUZZ_REQUIRE(encoded.front() != '.', "a name became a hidden file");
    for (char c : encoded) {
        const bool allowed = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                             c == '_' || c == '.' || c == '-' || c == '%';
        ZK_FUZZ_REQUIRE(allowed, "an encoded name holds a byte outside [A-Za-z0-9_.-%]");
    }
    std::string decoded;
    ZK_FUZZ_REQUIRE(zkos::DecodePathComponent(encoded, decoded), "an encoded name does not decode");
    ZK_FUZZ_REQUIRE(decoded == name, "decoding does not give the name back");
    // Any text as an encoded name: what decodes encodes to the same text.
    if (zkos::DecodePathComponent(name, decoded))
        ZK_FUZZ_REQUIRE(zkos::EncodePathComponent(decoded) == name, "two encodings of one name");
    return 0;
}
