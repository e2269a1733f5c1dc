// The JPEG part of multi-part buffers: a small valid baseline JPEG (uniform
// mid-grey, 16 x 16) whose comment segment carries the frame number
// ("frame=<n>"), so a test can tell the part of each frame apart.
#pragma once

#include <cstdint>
#include <vector>

namespace zksim {

constexpr uint32_t kJpegSide = 16;
constexpr uint32_t kMaxJpegBytes = 256;

std::vector<uint8_t> FrameJpeg(uint64_t frameNumber);

} // namespace zksim
