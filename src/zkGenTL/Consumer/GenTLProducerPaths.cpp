/*
 * Reads the variable into a local string and leaves the splitting to Tokenize, with the separator
 * set chosen per platform at compile time.
 */
#include "zkGenTL/Consumer/GenTLProducerPaths.h"

#include "foundation/StringUtilities.h"

namespace zk {

size_t GetGenTLProducerPaths(std::vector<std::string>& folders) {
    std::string value;
    GetEnvironmentString("GENICAM_GENTL64_PATH", &value);
#if defined(_WIN32)
    const char* const separators = ";"; // ':' belongs to drive letters there
#else
    const char* const separators = ":;";
#endif
    return Tokenize(value, separators, folders);
}

} // namespace zk
