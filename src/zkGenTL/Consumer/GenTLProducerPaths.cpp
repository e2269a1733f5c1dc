#include "zkGenTL/Consumer/GenTLProducerPaths.h"

#include "foundation/StringUtilities.h"

namespace zk {

size_t GetGenTLProducerPaths(std::vector<std::string>& folders) {
    std::string value;
    GetEnvironmentString("GENICAM_GENTL64_PATH", &value);
    // Windows separates with ';' alone; here ':' is the path separator too.
    return Tokenize(value, ":;", folders);
}

} // namespace zk
