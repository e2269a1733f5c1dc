#include "driver/Buffer.h"

#include "driver/EBuffer.h"
#include "driver/MemPool.h"

#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace zk {
namespace {

// Buffers are created and destroyed on the worker, the acquisition threads
// and the filter threads at once, so the counters are atomic. Only their
// values matter, never an order with other memory. Every amount subtracted
// was added before, so no counter can drop below zero; the read clamps
// anyway, so that a reader never sees a wrapped value.
std::atomic<std::int64_t> g_createdBuffers{0};
std::atomic<std::int64_t> g_destroyedBuffers{0};
std::atomic<std::int64_t> g_allocatedBytes{0};
std::atomic<std::int64_t> g_capacityGrowths{0};

void AddBytes(std::uint64_t bytes) {
    if (bytes != 0)
        g_allocatedBytes.fetch_add(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

void SubtractBytes(std::uint64_t bytes) {
    if (bytes != 0)
        g_allocatedBytes.fetch_sub(static_cast<std::int64_t>(bytes), std::memory_order_relaxed);
}

std::int64_t NotBelowZero(std::int64_t value) {
    return value > 0 ? value : 0;
}

bool IsPowerOfTwo(std::uint64_t value) {
    return value != 0 && (value & (value - 1)) == 0;
}

} // namespace

BufferCounters GetBufferCounters() {
    const std::int64_t created = g_createdBuffers.load(std::memory_order_relaxed);
    const std::int64_t destroyed = g_destroyedBuffers.load(std::memory_order_relaxed);
    return {NotBelowZero(created - destroyed), created,
            static_cast<std::uint64_t>(NotBelowZero(g_allocatedBytes.load(std::memory_order_relaxed))),
            g_capacityGrowths.load(std::memory_order_relaxed)};
}

// --- CBuffer ---------------------------------------------------------------

CBuffer::CBuffer(std::uint32_t alignment, std::uint32_t alignmentOrigin)
    : alignment_(alignment)
    , alignmentOrigin_(alignmentOrigin) {
    g_createdBuffers.fetch_add(1, std::memory_order_relaxed);
}

CBuffer::~CBuffer() {
    g_destroyedBuffers.fetch_add(1, std::memory_order_relaxed);
}

void CBuffer::ReleaseArea() noexcept {
    try {
        Free(data_);
    } catch (...) {
        // A pool that refuses its own block has nothing we could repair here.
    }
    SubtractBytes(capacity_);
    data_ = nullptr;
    capacity_ = 0;
}

// The bytes an area needs beyond the data: the data offset and the slack
// for aligning the data's start.
static std::uint64_t AreaOverhead(std::uint32_t alignment, std::uint32_t dataOffset) {
    return std::uint64_t(dataOffset) + (alignment > 0 ? alignment - 1u : 0u);
}

std::uint64_t CBuffer::RequiredCapacity(std::uint64_t size, std::uint32_t alignment,
                                        std::uint32_t dataOffset) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t overhead = AreaOverhead(alignment, dataOffset);
    return size > kMax - overhead ? kMax : size + overhead;
}

void CBuffer::ResetForReuse(std::uint32_t alignment) {
    users_.store(0, std::memory_order_relaxed);
    releaseWhenUnlocked_.store(0, std::memory_order_relaxed);
    dataOffset_ = 0;
    alignment_ = alignment;
}

bool CBuffer::EnsureCapacity(std::uint64_t size) {
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    const std::uint64_t overhead = AreaOverhead(alignment_, dataOffset_);
    if (size > kMax - overhead)
        throw EMaxBufferSizeExceeded(size, kMax - overhead);
    const std::uint64_t need = size + overhead;
    if (need <= capacity_)
        return false;

    g_capacityGrowths.fetch_add(1, std::memory_order_relaxed);
    Free(data_);
    SubtractBytes(capacity_);
    data_ = nullptr;
    capacity_ = 0;

    std::uint64_t capacity = 0;
    unsigned char* data = Allocate(need, capacity);
    if (capacity < need) {
        // A heap that is out of memory answers with an empty area; reporting
        // success here would let the caller write through a null pointer.
        if (data)
            Free(data);
        throw ENoBufferAvailable();
    }
    data_ = data;
    capacity_ = capacity;
    AddBytes(capacity_);
    return true;
}

std::int32_t CBuffer::Lock() {
    return users_.fetch_add(1, std::memory_order_acq_rel) + 1;
}

bool CBuffer::Unlock() {
    std::int32_t users = users_.load(std::memory_order_acquire);
    while (users > 0 && !users_.compare_exchange_weak(users, users - 1, std::memory_order_acq_rel)) {
    }
    // users is now the count before this call; only the call that took the
    // last user (or a call on a buffer that had none) may delete it.
    const std::int32_t left = users > 0 ? users - 1 : 0;
    if (left == 0 && IsReleasedWhenUnlocked()) {
        if (recycler_)
            recycler_->Recycle(this);
        else
            delete this;
        return true;
    }
    return false;
}

// --- CPoolBuffer -----------------------------------------------------------

CPoolBuffer::CPoolBuffer(std::uint32_t alignment)
    : CBuffer(alignment, 0) {}

CPoolBuffer::~CPoolBuffer() {
    ReleaseArea();
}

void CPoolBuffer::SetReleaseWhenUnlocked(std::uint8_t release) {
    releaseWhenUnlocked_.store(release, std::memory_order_release);
}

unsigned char* CPoolBuffer::Allocate(std::uint64_t size, std::uint64_t& capacity) {
    capacity = 0;
    if (size > std::numeric_limits<std::size_t>::max())
        return nullptr;
    auto* data = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size)));
    if (data)
        capacity = size;
    return data;
}

void CPoolBuffer::Free(unsigned char* data) {
    std::free(data);
}

// --- CMemBlockBuffer -------------------------------------------------------

CMemBlockBuffer::CMemBlockBuffer(CMemPool* pool, std::uint32_t alignment, std::uint32_t alignmentOrigin,
                                 bool fromRingPool)
    : CBuffer(alignment, alignmentOrigin)
    , pool_(pool)
    , fromRingPool_(fromRingPool) {}

CMemBlockBuffer::~CMemBlockBuffer() {
    ReleaseArea();
}

void CMemBlockBuffer::SetReleaseWhenUnlocked(std::uint8_t release) {
    releaseWhenUnlocked_.store(release, std::memory_order_release);
}

unsigned char* CMemBlockBuffer::Allocate(std::uint64_t size, std::uint64_t& capacity) {
    capacity = 0;
    if (!pool_)
        throw ENoBufferAvailable();
    unsigned char* data = nullptr;
    pool_->Allocate(blockId_, size, capacity, data);
    held_ = true;
    return data;
}

void CMemBlockBuffer::Free(unsigned char*) {
    if (!held_)
        return;
    held_ = false;
    pool_->Free(blockId_);
}

// --- CUserSuppliedBuffer ---------------------------------------------------

CUserSuppliedBuffer::CUserSuppliedBuffer(void* data, std::uint64_t size)
    : CBuffer(0, 0)
    , userData_(static_cast<unsigned char*>(data))
    , userSize_(size) {}

CUserSuppliedBuffer::~CUserSuppliedBuffer() {
    ReleaseArea();
}

unsigned char* CUserSuppliedBuffer::Allocate(std::uint64_t size, std::uint64_t& capacity) {
    capacity = 0;
    if (size > userSize_)
        throw EMaxBufferSizeExceeded(size, userSize_);
    capacity = size;
    return userData_;
}

// --- CVirtualBuffer --------------------------------------------------------

CVirtualBuffer::CVirtualBuffer(std::uint32_t alignment)
    : CBuffer(alignment, 0) {}

CVirtualBuffer::~CVirtualBuffer() {
    ReleaseArea();
}

unsigned char* CVirtualBuffer::Allocate(std::uint64_t size, std::uint64_t& capacity) {
    capacity = size;
    return nullptr;
}

// --- alignment -------------------------------------------------------------

unsigned char* align(const CBuffer& buffer) {
    const std::uint64_t alignment = buffer.GetAlignment();
    if (alignment != 0 && !IsPowerOfTwo(alignment))
        throw std::invalid_argument("align: Invalid alignment");
    unsigned char* data = buffer.GetData();
    if (!data)
        return nullptr;
    const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(data) + buffer.GetDataOffset();
    if (alignment == 0)
        return data + buffer.GetDataOffset();
    // Rounding in unsigned arithmetic is exact modulo 2^N, so an origin above
    // p gives the right address too.
    const std::uintptr_t origin = buffer.GetAlignmentOrigin();
    const std::uintptr_t rounded = origin + ((p - origin + alignment - 1) & ~std::uintptr_t(alignment - 1));
    return data + (rounded - reinterpret_cast<std::uintptr_t>(data));
}

bool isAligned(std::uint64_t value, std::uint64_t alignment) {
    if (!IsPowerOfTwo(alignment))
        throw std::invalid_argument("isAligned: Invalid alignment");
    return (value & (alignment - 1)) == 0;
}

} // namespace zk
