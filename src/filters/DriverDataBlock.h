// Reads and writes one driver binary-data entry holding a correction block:
// a 4-byte tag and a 4-byte header length, then the payload. Entry 0 holds
// the defective-pixel list, 1 the flat-field and 2 the dark-current image.
//
// The entries can be written by the application, so every block is checked
// before its payload is handed out: a block that is too short for its own
// offsets or whose correction header disagrees with its size is refused with
// a log line and reads as no data.
#pragma once

#include <cstdint>
#include <memory>

namespace zk {

class CDriver;
class CImageLayout2D;

// The block tags.
constexpr uint32_t kCorrectionTagDAED = 0x44454144;   // "DAED": header length, then a correction header
constexpr uint32_t kCorrectionTagPlain = 0x00FF00FF;  // payload at the header length
constexpr uint32_t kCorrectionTagOffset = 0x12345678; // payload at 8 + the header length

// The binary-data entries.
constexpr uint16_t kDefectivePixelEntry = 0;
constexpr uint16_t kFlatFieldEntry = 1;
constexpr uint16_t kDarkCurrentEntry = 2;

// The header in front of the samples of a "DAED" payload (272 bytes,
// little-endian).
struct CorrectionDataHeader {
    static constexpr uint32_t kMaxAttributes = 32;
    static constexpr uint64_t kSize = 272;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t pixelFormat = 0;
    uint32_t attributeCount = 0;
    int32_t attributes[kMaxAttributes][2] = {};

    void WriteTo(unsigned char* destination) const;
    static CorrectionDataHeader ReadFrom(const unsigned char* source);
};

class CDriverDataBlock {
public:
    explicit CDriverDataBlock(CDriver* driver)
        : driver_(driver) {}
    CDriverDataBlock(const CDriverDataBlock&) = delete;
    CDriverDataBlock& operator=(const CDriverDataBlock&) = delete;

    // The payload of the entry and its size and tag, or null (payload size
    // 0) for an empty entry and a refused block (tag 0 for an unknown one).
    // The pointer stays valid until the next Read or the destructor. Errors
    // of the driver's binary-data functions pass on.
    const unsigned char* Read(uint16_t entry, uint64_t& payloadSize, uint32_t& tag);
    // Stores `block` behind the "DAED" prefix (tag, header length 8).
    void Write(uint16_t entry, const void* block, uint64_t size);

    // Loads a stored correction image into `layout` (Mono32, one value per
    // 16-bit sample, sign-extended when `signedSamples`). A "DAED" block sets
    // the geometry and attributes from its header; the other tags only size
    // the buffer, and the first use settles the geometry. Returns false, with
    // the layout unchanged, for an empty entry or a refused block.
    bool LoadCorrectionImage(uint16_t entry, CImageLayout2D& layout, bool signedSamples);

private:
    CDriver* driver_;
    uint64_t size_ = 0;
    std::unique_ptr<unsigned char[]> data_;
};

} // namespace zk
