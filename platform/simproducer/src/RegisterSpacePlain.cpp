// A register space that serves a given description file over plain memory.
#include "RegisterSpace.h"

#include "Sha1.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace zksim {
namespace {

// Plain memory is kept in pages created on their first write, so widely scattered addresses cost
// one page each and not the space between them.
constexpr uint64_t kPageSize = 4096;
// Far above the registers of the cameras we know, so the file and the
// features it describes do not overlap.
constexpr uint64_t kPlainDescriptionAddress = 0xF000000000ull;

} // namespace

// Switches port access to plain memory and drops whatever was written there before.
void RegisterSpace::ServeDescriptionFile(const std::string& fileName, std::vector<uint8_t> bytes) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    plainDescription_ = true;
    plainPages_.clear();
    DescriptionFile d;
    d.fileName = fileName;
    // The first two bytes decide whether this is an archive, not the file name. For an archive the
    // xml text stays empty.
    d.zipped = bytes.size() >= 2 && bytes[0] == 'P' && bytes[1] == 'K';
    if (!d.zipped)
        d.xml.assign(bytes.begin(), bytes.end());
    d.stored = std::move(bytes);
    d.address = kPlainDescriptionAddress;
    d.sha1 = Sha1(d.stored.data(), d.stored.size());
    char tail[48];
    std::snprintf(tail, sizeof tail, ";%" PRIX64 ";%zX", d.address, d.stored.size());
    d.url = "Local:" + d.fileName + tail;
    // The file is put in the same pages that port writes reach, so a client writing there changes
    // what it reads back but not description_.
    PlainWrite(d.address, d.stored.data(), d.stored.size());
    description_ = std::move(d);
    if (onDescription_)
        onDescription_(description_);
}

void RegisterSpace::PlainRead(uint64_t address, void* buffer, size_t size) const {
    auto* out = static_cast<uint8_t*>(buffer);
    while (size > 0) {
        const uint64_t page = address / kPageSize;
        const size_t offset = static_cast<size_t>(address % kPageSize);
        // Each pass stops at a page's end: 10 bytes from address 4090 are taken as 6 from page 0
        // and 4 from page 1.
        const size_t n = std::min<size_t>(size, kPageSize - offset);
        // A page never written reads as zeros and is not created by the read.
        const auto it = plainPages_.find(page);
        if (it == plainPages_.end())
            std::memset(out, 0, n);
        else
            std::memcpy(out, it->second.data() + offset, n);
        out += n;
        address += n;
        size -= n;
    }
}

void RegisterSpace::PlainWrite(uint64_t address, const void* buffer, size_t size) {
    const auto* in = static_cast<const uint8_t*>(buffer);
    while (size > 0) {
        const uint64_t page = address / kPageSize;
        const size_t offset = static_cast<size_t>(address % kPageSize);
        const size_t n = std::min<size_t>(size, kPageSize - offset);
        std::vector<uint8_t>& bytes = plainPages_[page];
        // A page just created by the lookup is empty and must get its full size, zeroed, before
        // bytes are copied into it.
        if (bytes.empty())
            bytes.resize(kPageSize, 0);
        std::memcpy(bytes.data() + offset, in, n);
        in += n;
        address += n;
        size -= n;
    }
}

} // namespace zksim
