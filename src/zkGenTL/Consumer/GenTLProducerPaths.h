// The GenTL producer search path.
#pragma once

#include <string>
#include <vector>

namespace zk {

// Fills `folders` with the folders of "GENICAM_GENTL64_PATH", split at ':'
// and ';' (';' alone on Windows); runs of separators give no empty folder,
// and nothing is trimmed or checked. Returns their number: 0 when the
// variable is unset or holds only separators.
size_t GetGenTLProducerPaths(std::vector<std::string>& folders);

} // namespace zk
