// The maker's product identification that the enumerator uses where neither
// the transport layer nor the MAC address tells a device's family:
// configuration data, kept here and nowhere else.
//
// The values are placeholders; replace them with the maker's own. Tests build
// their cases from these constants.
#pragma once

#include <cstdint>

namespace zk {

// Product-code test of a USB3 Vision device's manufacturer information: it
// begins with this digit and contains the five-character code, or it splits
// at '-' into four pieces of 3, 6, 6 and 4 characters of which the fourth
// begins with the three-letter code.
inline constexpr char kMakerProductCodeDigit = '4';
inline constexpr char kMakerProductCode[] = "PX3UV";
inline constexpr char kMakerProductCodePrefix[] = "P3U";

// USB vendor-id and product-id texts as they appear in the lower-cased
// device ID of the maker's USB3 Vision devices.
inline constexpr const char* kMakerUSBVendorIDs[] = {"vid_2a0c", "vid_2a0d"};
inline constexpr char kMakerUSBProductID[] = "pid_3e00";

// Families by the first two characters of the serial number.
struct MakerSerialPrefix {
    const char* prefix;
    uint32_t familyCode;
};
inline constexpr MakerSerialPrefix kMakerSerialPrefixes[] = {
    {"GS", 0x10002}, {"GX", 0x10003}, {"GF", 0x10005}, {"BP", 0x20000},
    {"NB", 0x30001}, {"FR", 0x40000}, {"DR", 0x50000},
};

} // namespace zk
