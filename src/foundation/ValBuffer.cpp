/*
 * Allocates zeroed slots for a value buffer and frees them; a negative count becomes zero and
 * allocates nothing.
 */
#include "foundation/ValBuffer.h"

namespace zk {

ValBuffer::ValBuffer(int32_t kind, int64_t count)
    : raw_{kind, 0, count < 0 ? 0 : count, nullptr} {
    if (raw_.count > 0)
        raw_.slots = new zkPropSlot[static_cast<size_t>(raw_.count)]();
}

ValBuffer::~ValBuffer() {
    delete[] raw_.slots;
}

} // namespace zk
