// The aligned allocator of the primitives.
#include "ipp/ipp.h"

#include <cstdlib>

extern "C" {

void* ippMalloc(int length) {
    if (length <= 0)
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    const size_t size = (static_cast<size_t>(length) + 63) / 64 * 64;
    return std::aligned_alloc(64, size);
}

void ippFree(void* ptr) {
    std::free(ptr);
}

} // extern "C"
