// Errors of image buffers and memory pools.
#pragma once

#include "foundation/Ezk.h"

#include <cstdint>
#include <string>

namespace zk {

class EBuffer : public Ezk {
public:
    using Ezk::Ezk;
};

// A pool has no block left (or a heap allocation failed).
class ENoBufferAvailable : public EBuffer {
public:
    static constexpr int kCode = -4050;
    ENoBufferAvailable()
        : EBuffer("No Buffer Available", kCode) {}
};

// A pool's bookkeeping contradicts itself.
class EInternalMemBlock : public EBuffer {
public:
    static constexpr int kCode = -4051;
    explicit EInternalMemBlock(const std::string& message)
        : EBuffer(message, kCode) {}
};

// More bytes were asked of a block, pool or user buffer than it has.
class EMaxBufferSizeExceeded : public EBuffer {
public:
    static constexpr int kCode = -4052;
    EMaxBufferSizeExceeded(std::uint64_t wanted, std::uint64_t have)
        : EBuffer("Too much memory requested. Wanted: " + std::to_string(wanted) +
                      ", have: " + std::to_string(have),
                  kCode) {}
};

} // namespace zk
