// A stored setting as the property store reads it back from its XML file: it
// reads, or is refused with a negative status and a last-error text. What
// reads is written again, as the store's writer would meet any tree.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "LastError.h"
#include "SettingsXml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    zkprop::StoredNode root;
    const int32_t status = zkprop::ReadSettingXml(text, root);
    ZK_FUZZ_REQUIRE(status <= 0, "a refusal without a negative status");
    if (status != 0) {
        ZK_FUZZ_REQUIRE(!zkprop::ThreadLastError().text.empty(), "a refusal without a message");
        return 0;
    }
    zkprop::WriteSettingXml(root);
    return 0;
}
