// The image the stand-in driver delivers, so that a test can predict every
// pixel zkacquire saves. Sample values depend on the position, the channel
// and the frame, so a swapped channel order, a wrong line pitch or a
// repeated frame each show in the file.
#pragma once

#include <cstdint>

namespace standin {

constexpr int32_t kImageWidth = 40;
constexpr int32_t kImageHeight = 6;
constexpr int32_t kLinePadding = 8; // bytes after each line, filled with kPaddingByte
constexpr uint8_t kPaddingByte = 0xEE;
constexpr int32_t kRequestCount = 4;

// Channel 0 of a Mono8 image, or red/green/blue (channels 0/1/2) of a
// colour image.
inline uint8_t Sample8(int64_t frame, uint32_t x, uint32_t y, uint32_t channel) {
    return uint8_t(x * 5u + y * 40u + channel * 80u + uint32_t(frame) * 3u);
}

// A Mono16 image: both bytes of every sample vary.
inline uint16_t Sample16(int64_t frame, uint32_t x, uint32_t y) {
    return uint16_t(x * 1031u + y * 7919u + uint32_t(frame) * 257u);
}

} // namespace standin
