// The 8-bit mono gain/offset chain of zk::CFltGainOffsetKnee in one pass
// over a line (Highway, dispatched at run time): each sample becomes
// sat(sat(sat(v + master) * gain16 / 16) + offset), the product rounded
// half to even as the primitives' scale factor 4 does, each step saturated
// to 0 .. 255. gain16 < 0 leaves out the multiplication.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zk::gainrows {

void GainOffset_8u(uint8_t* row, size_t n, int master, int gain16, int offset);

} // namespace zk::gainrows
