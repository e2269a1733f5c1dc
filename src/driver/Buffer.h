// Image buffers: one memory area with a capacity, a data offset and an
// alignment. An image layout holds one buffer; the buffer says where the
// pixel data starts (align) and grows on demand (EnsureCapacity).
//
// Forms: heap buffers (CPoolBuffer), blocks of a memory pool
// (CMemBlockBuffer), memory the application supplies (CUserSuppliedBuffer)
// and buffers that only describe data owned elsewhere (CVirtualBuffer).
//
// Thread safety: the user count and the release flag may be used from any
// thread; everything else belongs to the one request that uses the buffer
// at a time.
#pragma once

#include <atomic>
#include <cstdint>

namespace zk {

class CMemPool;
class CBuffer;

// Takes a released buffer back instead of deleting it: keeps it for a later
// install or deletes it. Must outlive every buffer that names it.
class CBufferRecycler {
public:
    virtual void Recycle(CBuffer* buffer) noexcept = 0;

protected:
    ~CBufferRecycler() = default;
};

class CBuffer {
public:
    virtual ~CBuffer();
    CBuffer(const CBuffer&) = delete;
    CBuffer& operator=(const CBuffer&) = delete;

    // Whether the driver owns the area; only then does the buffer
    // installation let the buffer delete itself when unlocked.
    virtual bool OwnsMemory() const = 0;
    virtual void SetReleaseWhenUnlocked(std::uint8_t release) = 0;
    virtual bool IsFromRingPool() const = 0;

    // Makes room for size bytes of image data behind the data offset, with
    // slack for the alignment. Returns true when the area was replaced (its
    // contents are then lost), false when it was large enough already.
    // Throws ENoBufferAvailable when no area could be had (the buffer is then
    // empty), EMaxBufferSizeExceeded when the request cannot be expressed.
    bool EnsureCapacity(std::uint64_t size);

    // Adds one user; returns the new count.
    std::int32_t Lock();
    // Removes one user (none below 0). When the release flag is set and no
    // user is left the buffer deletes itself (or goes back to its recycler)
    // and true is returned; the caller must not touch it afterwards.
    bool Unlock();

    // The capacity EnsureCapacity(size) would ask for with this alignment and
    // data offset (saturated; EnsureCapacity refuses what does not fit).
    static std::uint64_t RequiredCapacity(std::uint64_t size, std::uint32_t alignment,
                                          std::uint32_t dataOffset);
    CBufferRecycler* GetRecycler() const { return recycler_; }
    void SetRecycler(CBufferRecycler* recycler) { recycler_ = recycler; }

    std::int32_t GetUsers() const { return users_.load(std::memory_order_acquire); }
    bool IsReleasedWhenUnlocked() const { return releaseWhenUnlocked_.load(std::memory_order_acquire) != 0; }
    unsigned char* GetData() const { return data_; }
    std::uint64_t GetCapacity() const { return capacity_; }
    std::uint32_t GetDataOffset() const { return dataOffset_; }
    void SetDataOffset(std::uint32_t offset) { dataOffset_ = offset; }
    std::uint32_t GetAlignment() const { return alignment_; }
    void SetAlignment(std::uint32_t alignment) { alignment_ = alignment; }
    std::uint32_t GetAlignmentOrigin() const { return alignmentOrigin_; }

protected:
    CBuffer(std::uint32_t alignment, std::uint32_t alignmentOrigin);

    // Obtains an area of at least size bytes and reports its capacity. The
    // previous area has been given back already. A failure either throws or
    // reports a capacity below size.
    virtual unsigned char* Allocate(std::uint64_t size, std::uint64_t& capacity) = 0;
    virtual void Free(unsigned char* data) = 0;

    // Gives the area back and uncounts it. Every form's destructor calls it,
    // because Free cannot be dispatched from this class's destructor.
    void ReleaseArea() noexcept;

    std::atomic<std::uint8_t> releaseWhenUnlocked_{0};

    // A kept buffer handed out again starts as a new one would: no user, no
    // release flag, no data offset, the given alignment. Its area stays.
    void ResetForReuse(std::uint32_t alignment);
    friend class CMemMGR;

private:
    CBufferRecycler* recycler_ = nullptr;
    unsigned char* data_ = nullptr;
    std::uint64_t capacity_ = 0;
    std::uint32_t dataOffset_ = 0;
    std::uint32_t alignment_;
    std::uint32_t alignmentOrigin_;
    std::atomic<std::int32_t> users_{0};
};

// A heap area (malloc/free).
class CPoolBuffer : public CBuffer {
public:
    explicit CPoolBuffer(std::uint32_t alignment);
    ~CPoolBuffer() override;
    bool OwnsMemory() const override { return true; }
    void SetReleaseWhenUnlocked(std::uint8_t release) override;
    bool IsFromRingPool() const override { return false; }

protected:
    unsigned char* Allocate(std::uint64_t size, std::uint64_t& capacity) override;
    void Free(unsigned char* data) override;
};

// A block of a memory pool. The pool must outlive the buffer.
class CMemBlockBuffer : public CBuffer {
public:
    CMemBlockBuffer(CMemPool* pool, std::uint32_t alignment, std::uint32_t alignmentOrigin,
                    bool fromRingPool);
    ~CMemBlockBuffer() override;
    bool OwnsMemory() const override { return true; }
    void SetReleaseWhenUnlocked(std::uint8_t release) override;
    bool IsFromRingPool() const override { return fromRingPool_; }

    bool HoldsBlock() const { return held_; }
    std::uint64_t GetBlockId() const { return blockId_; }

protected:
    unsigned char* Allocate(std::uint64_t size, std::uint64_t& capacity) override;
    void Free(unsigned char* data) override;

private:
    CMemPool* pool_;
    std::uint64_t blockId_ = 0;
    bool held_ = false;
    bool fromRingPool_;
};

// Memory the application supplies; never freed by the driver.
class CUserSuppliedBuffer : public CBuffer {
public:
    CUserSuppliedBuffer(void* data, std::uint64_t size);
    ~CUserSuppliedBuffer() override;
    bool OwnsMemory() const override { return false; }
    void SetReleaseWhenUnlocked(std::uint8_t) override {}
    bool IsFromRingPool() const override { return false; }

    unsigned char* GetUserData() const { return userData_; }
    std::uint64_t GetUserSize() const { return userSize_; }

protected:
    // Throws EMaxBufferSizeExceeded when size is above the user's size.
    unsigned char* Allocate(std::uint64_t size, std::uint64_t& capacity) override;
    void Free(unsigned char*) override {}

private:
    unsigned char* userData_;
    std::uint64_t userSize_;
};

// Describes data owned elsewhere: it has a capacity but no area of its own,
// so its data pointer stays null.
class CVirtualBuffer : public CBuffer {
public:
    explicit CVirtualBuffer(std::uint32_t alignment);
    ~CVirtualBuffer() override;
    bool OwnsMemory() const override { return false; }
    void SetReleaseWhenUnlocked(std::uint8_t) override {}
    bool IsFromRingPool() const override { return false; }

protected:
    unsigned char* Allocate(std::uint64_t size, std::uint64_t& capacity) override;
    void Free(unsigned char*) override {}
};

// Start of a buffer's image data: data + data offset rounded up to the
// buffer's alignment relative to its alignment origin (no rounding for an
// alignment of 0). Null for a buffer without an area. Throws
// std::invalid_argument("align: Invalid alignment") when the alignment is not
// a power of two.
unsigned char* align(const CBuffer& buffer);

// Whether value is a multiple of alignment. Throws
// std::invalid_argument("isAligned: Invalid alignment") for an alignment of 0
// or one that is not a power of two.
bool isAligned(std::uint64_t value, std::uint64_t alignment);

// Process-wide buffer counters, read at one moment.
struct BufferCounters {
    std::int64_t liveBuffers;     // buffers not yet destroyed
    std::int64_t createdBuffers;  // buffers ever created
    std::uint64_t allocatedBytes; // capacity of every live buffer
    std::int64_t capacityGrowths; // areas replaced by EnsureCapacity
};
BufferCounters GetBufferCounters();

} // namespace zk
