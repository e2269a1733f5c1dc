// The driver object's memory initialisation: its copy of the "MemoryInit"
// settings, the loading of a pattern file and the fill of installed buffers.
//
// The copy is written by the change handler on an application thread and read
// by every buffer installation on the worker, acquisition and filter threads.
// It is swapped whole under memoryInitLock_; a fill works on a snapshot (the
// pattern is shared, so a new pattern never frees the one a fill is reading).
#include "driver/Buffer.h"
#include "driver/Driver.h"
#include "driver/ImageLayout.h"
#include "driver/MemoryInit.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace zk {
namespace {

constexpr int32_t kPatternLoadFailed = -2143;
// Bytes copied per step once the first period has been laid down: large
// enough to run at copy speed, small enough that the source stays in cache.
constexpr std::uint64_t kReplicateBlock = 256 * 1024;

uint32_t At(uint32_t h, uint16_t position) {
    return (h & 0xFFFF0000u) | position;
}

// The first `period` bytes at `d` hold one period; repeats it until `n`
// bytes are written, the last copy cut.
void Replicate(unsigned char* d, std::uint64_t n, std::uint64_t period) {
    std::uint64_t filled = period;
    // Doubling keeps `filled` a whole number of periods until the end.
    while (filled < n && filled < kReplicateBlock) {
        const std::uint64_t step = std::min(filled, n - filled);
        std::memcpy(d + filled, d, step);
        filled += step;
    }
    const std::uint64_t block = filled;
    while (filled < n) {
        const std::uint64_t step = std::min(block, n - filled);
        std::memcpy(d + filled, d, step);
        filled += step;
    }
}

void StoreWord(unsigned char* d, std::uint16_t word) {
    std::memcpy(d, &word, sizeof word);
}

// One ramp period from 0 to m - 1, bytes or (little-endian) words.
void RampPeriod(unsigned char* d, std::uint64_t n, std::uint32_t m, bool words) {
    if (!words) {
        const std::uint64_t count = std::min<std::uint64_t>(m, n);
        for (std::uint64_t i = 0; i < count; ++i)
            d[i] = static_cast<unsigned char>(i);
        Replicate(d, n, count);
        return;
    }
    const std::uint64_t wordCount = n / 2;
    const std::uint64_t count = std::min<std::uint64_t>(m, wordCount);
    for (std::uint64_t i = 0; i < count; ++i)
        StoreWord(d + 2 * i, static_cast<std::uint16_t>(i));
    Replicate(d, wordCount * 2, count * 2);
}

} // namespace

void FillBufferMemory(unsigned char* data, std::uint64_t size, int32_t mode, int32_t value,
                      const unsigned char* pattern, std::size_t patternSize) {
    if (!data || size == 0)
        return;
    // The property allows 0 to 65535; anything else is held to that range,
    // so a ramp never divides by zero.
    const std::uint32_t v = static_cast<std::uint32_t>(std::clamp<int32_t>(value, 0, 65535));
    switch (mode) {
    case mimRamp:
        RampPeriod(data, size, v + 1, v > 255);
        return;
    case mimPattern:
        if (!pattern || patternSize == 0)
            return;
        if (patternSize >= size) {
            std::memcpy(data, pattern, size);
            return;
        }
        std::memcpy(data, pattern, patternSize);
        Replicate(data, size, patternSize);
        return;
    default:
        if (v <= 255) {
            std::memset(data, static_cast<int>(v), size);
            return;
        }
        if (size < 2)
            return;
        StoreWord(data, static_cast<std::uint16_t>(v));
        Replicate(data, size / 2 * 2, 2);
        return;
    }
}

bool CDriver::IsMemoryInitEnabled() const {
    // Asked for every buffer installed; the other values are read under the
    // lock when the memory is actually filled.
    return memoryInitEnabled_.load(std::memory_order_acquire);
}

int32_t CDriver::GetMemoryInitMode() const {
    std::lock_guard<std::mutex> guard(memoryInitLock_);
    return memoryInitMode_;
}

int32_t CDriver::GetMemoryInitValue() const {
    std::lock_guard<std::mutex> guard(memoryInitLock_);
    return memoryInitValue_;
}

std::vector<unsigned char> CDriver::GetMemoryInitPattern() const {
    std::lock_guard<std::mutex> guard(memoryInitLock_);
    return memoryInitPattern_ ? *memoryInitPattern_ : std::vector<unsigned char>();
}

void CDriver::InitBufferMemory(CImageLayout* layout) const {
    if (!layout)
        return;
    const CBuffer* buffer = layout->GetBuffer();
    if (!buffer || buffer->GetCapacity() == 0)
        return;
    unsigned char* d = layout->GetBufferPointer();
    if (!d)
        return;
    // The layout's size, but never beyond the buffer's own area.
    const std::uint64_t start = static_cast<std::uint64_t>(d - buffer->GetData());
    const std::uint64_t room = buffer->GetCapacity() > start ? buffer->GetCapacity() - start : 0;
    const std::uint64_t n = std::min(layout->GetDataSize(), room);

    int32_t mode = 0;
    int32_t value = 0;
    std::shared_ptr<const std::vector<unsigned char>> pattern;
    {
        std::lock_guard<std::mutex> guard(memoryInitLock_);
        mode = memoryInitMode_;
        value = memoryInitValue_;
        pattern = memoryInitPattern_;
    }
    FillBufferMemory(d, n, mode, value, pattern ? pattern->data() : nullptr, pattern ? pattern->size() : 0);
}

int32_t CDriver::MemoryInitFeatureChanged(uint32_t handle) {
    try {
        const bool enabled = ReadIntProperty(At(handle, 0)) != 0;
        const int32_t mode = ReadIntProperty(At(handle, 1));
        const int32_t value = ReadIntProperty(At(handle, 2));
        const uint32_t patternProperty = At(handle, 3);
        const int64_t size = GetComponentParam36(patternProperty, 0);
        std::shared_ptr<std::vector<unsigned char>> pattern;
        if (size > 0) {
            pattern = std::make_shared<std::vector<unsigned char>>(static_cast<size_t>(size));
            const int32_t status =
                zkPropLib::ReadBinaryValue(patternProperty, pattern->data(), size, 0, ZKPROP_ACCESS_DRIVER);
            if (status != 0)
                ThrowComponentException(patternProperty, status);
        }
        {
            std::lock_guard<std::mutex> guard(memoryInitLock_);
            memoryInitEnabled_.store(enabled, std::memory_order_release);
            memoryInitMode_ = mode;
            memoryInitValue_ = value;
            memoryInitPattern_ = std::move(pattern);
        }
        const bool hidden[6] = {false,
                                !enabled,
                                !enabled || mode == mimPattern,
                                !enabled || mode != mimPattern,
                                !enabled || mode != mimPattern,
                                !enabled || mode != mimPattern};
        for (uint16_t i = 1; i < 6; ++i)
            ChangeComponentFlags(At(handle, i), hidden[i] ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
        return 0;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to load memory init pattern. Message: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::MemoryInitFeatureChanged", __LINE__,
                               text.c_str());
        zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
        return e.getErrorCode();
    }
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

// Reads the whole pattern file into `bytes`; when that fails `bytes` stays
// empty and the result is the tail of the failure message.
std::string ReadPatternFile(const std::string& name, std::vector<unsigned char>& bytes) {
    std::unique_ptr<std::FILE, FileCloser> file(name.empty() ? nullptr : std::fopen(name.c_str(), "rb"));
    if (!file)
        return name.empty() ? "(empty)" : "";
    struct stat info {};
    if (fstat(fileno(file.get()), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0)
        return ", fread failed";
    const std::uint64_t size = static_cast<std::uint64_t>(info.st_size);
    if (size > CDriver::kMaxMemoryInitPatternSize)
        return FormatString(", %llu bytes exceed the limit of %llu bytes",
                            static_cast<unsigned long long>(size),
                            static_cast<unsigned long long>(CDriver::kMaxMemoryInitPatternSize));
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), bytes.size(), 1, file.get()) != 1)
        return ", fread failed";
    return std::string();
}

} // namespace

int32_t CDriver::MemoryInitPatternLoad(const zkPropCallContext* call, zkPropValue*, int32_t, zkPropValue*) {
    try {
        const uint32_t handle = call->method;
        const std::string name = ReadStringValue(At(handle, 4));
        std::vector<unsigned char> bytes;
        const std::string failure = ReadPatternFile(name, bytes);
        if (!failure.empty() || bytes.empty()) {
            const std::string text = FormatString("Failed to load memory init pattern(file name: '%s'%s)",
                                                  name.c_str(), failure.c_str());
            logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::MemoryInitPatternLoad", __LINE__,
                                   text.c_str());
            zkPropLib::SetLastError(kPatternLoadFailed, text.c_str());
            return kPatternLoadFailed;
        }
        const uint32_t patternProperty = At(handle, 3);
        WriteStringPropertyEx(patternProperty, reinterpret_cast<const char*>(bytes.data()),
                              static_cast<int64_t>(bytes.size()));
        return 0;
    } catch (const Ezk& e) {
        const std::string text = FormatString("Failed to load memory init pattern. Message: %s(%d)",
                                              e.getMessage().c_str(), e.getErrorCode());
        logWriter_->writeError("%s(%d): %s.\n", "zk::CDriver::MemoryInitPatternLoad", __LINE__, text.c_str());
        zkPropLib::SetLastError(e.getErrorCode(), text.c_str());
        return e.getErrorCode();
    }
}

} // namespace zk
