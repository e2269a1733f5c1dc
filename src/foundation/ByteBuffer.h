// A byte buffer that owns its memory; resizing does not keep the contents.
#pragma once

#include <cstddef>
#include <memory>

namespace zk {

class ByteBuffer {
public:
    ByteBuffer() = default;
    explicit ByteBuffer(size_t size) { resize(size); }

    // Frees the old memory and allocates `size` bytes (none for 0) when the
    // size differs; the contents are not kept.
    void resize(size_t size) {
        if (size == size_)
            return;
        data_.reset(size ? new unsigned char[size] : nullptr);
        size_ = size;
    }

    unsigned char* data() { return data_.get(); }
    const unsigned char* data() const { return data_.get(); }
    size_t size() const { return size_; }

private:
    std::unique_ptr<unsigned char[]> data_;
    size_t size_ = 0;
};

} // namespace zk
