// The feature tables of the virtual cameras and the layout of their memory.
#pragma once

#include "CameraIdentity.h"
#include "FeatureTable.h"

#include <cstdint>

namespace zksim {

// Camera memory. GigE Vision cameras also have the bootstrap block at 0.
constexpr uint64_t kBootstrapSize = 0x1000;
constexpr uint64_t kCameraFeatureBase = 0x00010000;
constexpr uint64_t kCameraDescriptionAddress = 0x00800000;
// Free memory of the maker's cameras (user data table, section lock word).
constexpr uint64_t kMakerUserMemoryBase = 0x01080000;
constexpr uint64_t kMakerUserMemorySize = 0x300;

// Bootstrap addresses (GigE Vision).
constexpr uint64_t kGevVersion = 0x0000;
constexpr uint64_t kGevDeviceMode = 0x0004;
constexpr uint64_t kGevMacHigh = 0x0008;
constexpr uint64_t kGevCurrentIp = 0x0024;
constexpr uint64_t kGevSubnet = 0x0034;
constexpr uint64_t kGevGateway = 0x0044;
constexpr uint64_t kGevManufacturer = 0x0048;
constexpr uint64_t kGevModel = 0x0068;
constexpr uint64_t kGevDeviceVersion = 0x0088;
constexpr uint64_t kGevManufacturerInfo = 0x00A8;
constexpr uint64_t kGevSerial = 0x00D8;
constexpr uint64_t kGevUserName = 0x00E8;
constexpr uint64_t kGevFirstUrl = 0x0200;
constexpr uint64_t kGevSecondUrl = 0x0400;
constexpr uint64_t kGevStreamChannels = 0x0904;
constexpr uint64_t kGevHeartbeat = 0x0938;
constexpr uint64_t kGevTimestampFrequency = 0x093C;
constexpr uint64_t kGevCcp = 0x0A00;
constexpr uint64_t kGevScp0 = 0x0D00;

// Chunk ids of the cameras' chunk data (GigE Vision chunk trailers).
enum ChunkId : uint32_t {
    kChunkImage = 0x00000001,
    kChunkTimestamp = 0x00000002,
    kChunkFrameID = 0x00000003,
    kChunkExposureTime = 0x00000004,
    kChunkGain = 0x00000005,
    kChunkWidth = 0x00000006,
    kChunkHeight = 0x00000007,
    kChunkOffsetX = 0x00000008,
    kChunkOffsetY = 0x00000009,
    kChunkPixelFormat = 0x0000000A,
    kChunkVideoChannel = 0x0000000B,
};

// Event ids of the cameras' own events (EVENT_REMOTE_DEVICE).
constexpr uint16_t kEventExposureEnd = 0x9001;
constexpr uint16_t kEventAcquisitionEnd = 0x9002;
// Bytes of chunk data a full trailer takes at most (every chunk enabled);
// PayloadSize reserves it when chunk mode is active.
constexpr uint32_t kMaxChunkTrailer = 256;

void BuildCameraTable(FeatureTable& table, const CameraIdentity& identity);

// The shapes of the X line camera's HDR and LUT features, one camera option
// each (the register map is then built anew, so set them before opening):
//   "HDRFamilies"          "Both" (start), "Standard", "Maker" or "None": which HDR
//                          families the description shows
//   "HDRParameterIndexMax" the maximum of HDRParameterIndex (start 1)
//   "LUTSelectorEntries"   LUTSelector's entries, "Luminance:0" (start) or e.g. "Red:0,Green:1,Blue:2"
//   "LUTIndexMax"          the maximum of LUTIndex (start 1023); LUTValueAll holds one
//                          4-byte big-endian entry per index
// False when `key` is none of these; a bad value throws zksim::Error.
bool ApplyXLineFeatureShape(FeatureTable& table, const std::string& key, const std::string& value);

} // namespace zksim
