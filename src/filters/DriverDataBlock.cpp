/*
 * Moves correction blocks between the driver's binary-data entries and image layouts. Read loads
 * an entry into a buffer the object owns, checks tag, offsets and header, and hands out a pointer
 * into that buffer. LoadCorrectionImage builds on Read and widens the 16-bit samples into a 32-bit
 * layout, while Write puts the tag and length in front of a caller's block. Numbers are stored low
 * byte first, whatever the host's byte order.
 */
#include "filters/DriverDataBlock.h"

#include "driver/Driver.h"
#include "driver/ImageLayout.h"
#include "foundation/LogMsgWriter.h"

#include <cstring>
#include <vector>

namespace zk {

namespace {

constexpr const char* kReadFunction = "zk::CDriverDataBlock::Read";

// Works byte by byte, so the source needs no alignment. The bytes 'D', 'A', 'E', 'D' give
// 0x44454144.
uint32_t Get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void Put32(unsigned char* p, uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

} // namespace

// Writes all 32 attribute pairs whatever attributeCount says, so the destination needs the full 16
// + 32 * 8 = 272 bytes.
void CorrectionDataHeader::WriteTo(unsigned char* destination) const {
    Put32(destination, width);
    Put32(destination + 4, height);
    Put32(destination + 8, pixelFormat);
    Put32(destination + 12, attributeCount);
    for (uint32_t i = 0; i < kMaxAttributes; ++i) {
        Put32(destination + 16 + 8 * i, static_cast<uint32_t>(attributes[i][0]));
        Put32(destination + 20 + 8 * i, static_cast<uint32_t>(attributes[i][1]));
    }
}

// Checks nothing itself: the source must hold 272 bytes, which Read ensures for a "DAED" payload
// before it calls this.
CorrectionDataHeader CorrectionDataHeader::ReadFrom(const unsigned char* source) {
    CorrectionDataHeader header;
    header.width = Get32(source);
    header.height = Get32(source + 4);
    header.pixelFormat = Get32(source + 8);
    header.attributeCount = Get32(source + 12);
    for (uint32_t i = 0; i < kMaxAttributes; ++i) {
        header.attributes[i][0] = static_cast<int32_t>(Get32(source + 16 + 8 * i));
        header.attributes[i][1] = static_cast<int32_t>(Get32(source + 20 + 8 * i));
    }
    return header;
}

const unsigned char* CDriverDataBlock::Read(uint16_t entry, uint64_t& payloadSize, uint32_t& tag) {
    payloadSize = 0;
    tag = 0;
    const uint64_t size = driver_->GetBinaryDataSize(entry);
    // An entry of unchanged size reuses the buffer, so the next load overwrites what an earlier
    // returned pointer shows. The size is zeroed before the allocation so that a throwing new
    // leaves an empty but consistent object.
    if (size != size_) {
        data_.reset();
        size_ = 0;
        if (size != 0)
            data_.reset(new unsigned char[size]);
        size_ = size;
    }
    if (size == 0)
        return nullptr;
    driver_->LoadBinaryData(entry, data_.get(), size);
    LogMsgWriter* log = driver_->GetLogWriter();
    if (size < 8) {
        log->writeError("%s: Binary data entry %u holds %llu bytes, too few for a correction block.\n",
                        kReadFunction, unsigned(entry), static_cast<unsigned long long>(size));
        return nullptr;
    }
    const uint32_t blockTag = Get32(data_.get());
    // Kept in 64 bits so that adding 8 to a length near 0xFFFFFFFF cannot wrap past the range
    // check below.
    const uint64_t headerLength = Get32(data_.get() + 4);
    uint64_t offset = 0;
    // The tag decides where the length counts from: a length of 8 puts the payload at byte 8 for
    // the first two tags, but at byte 16 for kCorrectionTagOffset.
    switch (blockTag) {
    case kCorrectionTagDAED:
    case kCorrectionTagPlain:
        offset = headerLength;
        break;
    case kCorrectionTagOffset:
        offset = 8 + headerLength;
        break;
    default:
        log->writeError("%s: Binary data entry %u starts with the unknown tag 0x%08x.\n", kReadFunction,
                        unsigned(entry), blockTag);
        // The size is non-zero here although the result is null, so a caller must test the
        // pointer, not the size.
        payloadSize = size;
        return nullptr;
    }
    // The tag and the header length must not overlap the payload.
    if (offset < 8 || offset > size) {
        log->writeError("%s: Binary data entry %u: payload offset %llu does not fit its %llu bytes.\n",
                        kReadFunction, unsigned(entry), static_cast<unsigned long long>(offset),
                        static_cast<unsigned long long>(size));
        return nullptr;
    }
    const uint64_t payload = size - offset;
    if (blockTag == kCorrectionTagDAED) {
        if (payload < CorrectionDataHeader::kSize) {
            log->writeError("%s: Binary data entry %u: the payload of %llu bytes is too short for the "
                            "correction header.\n",
                            kReadFunction, unsigned(entry), static_cast<unsigned long long>(payload));
            return nullptr;
        }
        const CorrectionDataHeader header = CorrectionDataHeader::ReadFrom(data_.get() + offset);
        // W x H fits 64 bits; twice that may not, so compare against half the room.
        const uint64_t samples = uint64_t(header.width) * header.height;
        // The header names Mono32, the format of the loaded image, while the stored samples take 2
        // bytes each: 640 x 480 needs 272 + 614400 payload bytes. The attribute limit keeps later
        // loops inside the 32-entry array.
        if (header.attributeCount > CorrectionDataHeader::kMaxAttributes ||
            header.pixelFormat != ibpfMono32 || samples > (payload - CorrectionDataHeader::kSize) / 2) {
            log->writeError("%s: Binary data entry %u: inconsistent correction header (%ux%u, format %u, "
                            "%u attributes, %llu payload bytes).\n",
                            kReadFunction, unsigned(entry), header.width, header.height, header.pixelFormat,
                            header.attributeCount, static_cast<unsigned long long>(payload));
            return nullptr;
        }
    }
    payloadSize = payload;
    tag = blockTag;
    return data_.get() + offset;
}

// The block must already begin with a correction header, because Read accepts no other payload
// behind this tag. A size of 0 skips the copy, so the block may then be null.
void CDriverDataBlock::Write(uint16_t entry, const void* block, uint64_t size) {
    std::unique_ptr<unsigned char[]> data(new unsigned char[size + 8]);
    Put32(data.get(), kCorrectionTagDAED);
    Put32(data.get() + 4, 8);
    if (size != 0)
        std::memcpy(data.get() + 8, block, size);
    driver_->SaveBinaryData(entry, data.get(), size + 8);
}

bool CDriverDataBlock::LoadCorrectionImage(uint16_t entry, CImageLayout2D& layout, bool signedSamples) {
    uint64_t payloadSize = 0;
    uint32_t tag = 0;
    const unsigned char* payload = Read(entry, payloadSize, tag);
    if (!payload)
        return false;
    const unsigned char* samples = payload;
    // Without a header the sample count comes from the payload size alone; an odd last byte is
    // dropped.
    uint64_t count = payloadSize / 2;
    CorrectionDataHeader header;
    if (tag == kCorrectionTagDAED) {
        header = CorrectionDataHeader::ReadFrom(payload);
        samples = payload + CorrectionDataHeader::kSize;
        count = uint64_t(header.width) * header.height;
    }
    // Geometry first: a geometry the layout cannot take leaves it as it was.
    CImageLayout2D probe(ibpfMono32);
    // The probe takes the geometry on trial, so that a refusal is caught and logged before the
    // caller's layout is touched.
    try {
        if (tag == kCorrectionTagDAED)
            probe.Allocate(ibpfMono32, static_cast<int>(header.width), static_cast<int>(header.height));
        // The count limit keeps the 4 bytes per loaded sample within 32 bits: 0x3FFFFFFF * 4 =
        // 0xFFFFFFFC.
        if (header.width > 0x7FFFFFFFu || header.height > 0x7FFFFFFFu || count > 0x3FFFFFFFull)
            throw EImageLayout("correction image too large");
    } catch (const Ezk& e) {
        driver_->GetLogWriter()->writeError("%s: Binary data entry %u: %s.\n", kReadFunction, unsigned(entry),
                                            e.getMessage().c_str());
        return false;
    }
    if (tag == kCorrectionTagDAED) {
        driver_->InstallLayoutBuffer(&layout, ibpfMono32, static_cast<int>(header.width),
                                     static_cast<int>(header.height), 0, 0, 0, 0, false);
        // Collects the header's pairs in a scratch layout, because CopyAttributes takes its
        // attributes from another layout.
        CImageLayout2D attributes(ibpfMono32);
        for (uint32_t i = 0; i < header.attributeCount; ++i)
            attributes.SetAttribute(header.attributes[i][0], header.attributes[i][1]);
        layout.CopyAttributes(attributes);
    } else {
        layout.SetPixelFormat(ibpfMono32);
        layout.SetWidth(0);
        layout.SetHeight(0);
        driver_->InstallSizedBuffer(&layout, 4 * count, 0, 0, 0, 0);
    }
    auto* out = reinterpret_cast<uint32_t*>(layout.GetBufferPointer());
    if (!out)
        return count == 0;
    for (uint64_t i = 0; i < count; ++i) {
        const uint16_t s = static_cast<uint16_t>(samples[2 * i] | samples[2 * i + 1] << 8);
        // The stored sample 0xFFFE becomes 0xFFFFFFFE (-2) when signed and 0x0000FFFE (65534) when
        // not.
        out[i] = signedSamples ? static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(s))) : s;
    }
    return true;
}

} // namespace zk
