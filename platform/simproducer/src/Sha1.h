// SHA-1 (FIPS 180-1) of a byte block: the digest producers report for a
// description file (URL_INFO_FILE_SHA1_HASH).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace zksim {

std::array<uint8_t, 20> Sha1(const void* data, size_t size);

} // namespace zksim
