// Texts that producers write into buffers the driver allocates.
//
// A producer reports a size with each text; a faulty one reports more than
// the buffer holds or leaves out the terminating NUL. These helpers read a
// text only within both the reported size and the allocation, and bound the
// sizes the driver allocates for.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace zk {

// Largest text the driver accepts from a producer (information items, error
// texts, URL lists). A size query above it is treated as a failure.
inline constexpr size_t kMaxProducerTextSize = size_t(1) << 20;

// The text up to its first NUL, within min(reported, buffer size).
inline std::string ProducerTextUpToNul(const std::vector<char>& buffer, size_t reported) {
    const size_t limit = reported < buffer.size() ? reported : buffer.size();
    size_t length = 0;
    while (length < limit && buffer[length] != '\0')
        ++length;
    return std::string(buffer.data(), length);
}

// The whole reported block (NULs included), within the buffer size.
inline std::string ProducerBlock(const std::vector<char>& buffer, size_t reported) {
    const size_t limit = reported < buffer.size() ? reported : buffer.size();
    return std::string(buffer.data(), limit);
}

} // namespace zk
