// A zip archive of one file, built in memory: how a device serves a packed
// description file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zksim {

// Throws std::runtime_error when libzip fails.
std::vector<uint8_t> ZipOneFile(const std::string& entryName, const std::string& contents);

} // namespace zksim
