// A device record's family code, the values derived from it and the firmware
// version read from the manufacturer's texts.
#include "discovery/TorvaneEnumerator.h"

#include "discovery/DeviceTorvane.h"
#include "discovery/MakerProductTables.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MACUtilities.h"
#include "foundation/StringUtilities.h"

#include <cstring>

namespace zk {
namespace {

constexpr const char* kParse = "zk::TorvaneEnumerator::ParseManufacturerSpecificInfo";

// Keeps empty pieces, which the length test in IsMakerProductCode relies on: "a--b" gives "a", ""
// and "b". A text without the separator, even an empty one, comes back as a single piece.
std::vector<std::string> SplitExactly(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        pieces.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return pieces;
        start = at + 1;
    }
}

// Accepts either form. "4-PX3UV" passes by its first digit and the code inside it;
// "123-456789-abcdef-P3U1" passes by its piece lengths 3, 6, 6 and 4 and the start of the last
// piece.
bool IsMakerProductCode(const std::string& text) {
    if (!text.empty() && text[0] == kMakerProductCodeDigit &&
        text.find(kMakerProductCode) != std::string::npos)
        return true;
    const std::vector<std::string> pieces = SplitExactly(text, '-');
    return pieces.size() == 4 && pieces[0].size() == 3 && pieces[1].size() == 6 && pieces[2].size() == 6 &&
           pieces[3].size() == 4 &&
           pieces[3].compare(0, std::strlen(kMakerProductCodePrefix), kMakerProductCodePrefix) == 0;
}

bool HasMakerUSBIdentifiers(const std::string& deviceID) {
    // The constants searched for are in lower case, so the device ID has to be lowered first. The
    // product id is required, and one of the vendor ids is enough.
    const std::string lower = MakeLowerCase(deviceID);
    if (lower.find(kMakerUSBProductID) == std::string::npos)
        return false;
    for (const char* vendor : kMakerUSBVendorIDs)
        if (lower.find(vendor) != std::string::npos)
            return true;
    return false;
}

bool InRange(uint32_t code, uint32_t first, uint32_t last) {
    return code >= first && code <= last;
}

// Returns 0 when no prefix fits, which the caller keeps as "family unknown". A key "GX1234" gives
// 0x10003.
uint32_t FamilyFromSerialPrefix(const std::string& key) {
    for (const MakerSerialPrefix& p : kMakerSerialPrefixes)
        if (key.compare(0, 2, p.prefix) == 0)
            return p.familyCode;
    return 0;
}

} // namespace

// Works in three steps that build on each other: find the family code, derive kind and request
// count from it, then read the firmware version in the text format of that family. A record with
// an unknown family keeps code 0 and the defaults, and its firmware fields are not touched.
void TorvaneEnumerator::ParseManufacturerSpecificInfo(EnumeratedDeviceInfo& r) const {
    LogMsgWriter* log = GetLogWriter();
    const bool makerVendor = DeviceTorvane::IsMakerVendor(r.vendor);
    uint32_t code = 0;
    // USB3 Vision records are judged by texts only and never reach the MAC tests. The vendor must
    // match, and then one of the three signs is enough.
    if (r.tlType == "U3V") {
        if (makerVendor && (MakeLowerCase(r.model).find("zkpellix3") != std::string::npos ||
                            IsMakerProductCode(r.manufacturerInfo) || HasMakerUSBIdentifiers(r.deviceID)))
            code = 0x20000;
    } else if (IsMakerMAC(r.macAddress) || makerVendor) {
        code = GetDeviceTypeFromMAC(r.model, r.manufacturerInfo, r.macAddress);
    } else if (!sLineMACs_.empty() && sLineMACs_.count(MACToString(r.macAddress)) != 0) {
        // A device listed in sLineMACs_ gets this family although neither its vendor nor its MAC
        // address marks it as the maker's.
        code = 0x10002;
    }
    // Last resort for the maker's devices of either kind, when the tests above gave no code. The
    // length test ensures that there are two characters to compare.
    if (code == 0 && r.deviceKey.size() >= 2 && makerVendor)
        code = FamilyFromSerialPrefix(r.deviceKey);
    r.familyCode = code;

    // Defaults first, then the exceptions by family. Code 0x30002 ends with kind 2 and 6 requests,
    // code 0x1000a with kind 1 and 25 requests.
    r.deviceKind = 1;
    r.defaultRequestCount = 10;
    if (code == 0x10009)
        r.deviceKind = 4;
    if (InRange(code, 0x30001, 0x30003) || code == 0x40000) {
        r.deviceKind = 2;
        r.defaultRequestCount = 6;
    }
    if (code == 0x1000a)
        r.defaultRequestCount = 25;
    if (code == 0x50000)
        r.defaultRequestCount = 32;

    std::vector<std::string> pieces;
    if (code == 0x10002) {
        // This family reports its versions in the version field, as name:value pairs parted by
        // spaces, such as "Firmware:1.2 FPGA:3". A malformed pair is logged and skipped, and the
        // others still count.
        Tokenize(r.version, " ", pieces);
        for (const std::string& piece : pieces) {
            std::vector<std::string> parts;
            if (Tokenize(piece, ":", parts) != 2) {
                log->writeError(
                    "%s: Invalid manufacturer specific string entry(%s) detected while processing "
                    "device %s. Skipped.\n",
                    kParse, piece.c_str(), r.deviceKey.c_str());
            } else if (parts[0] == "Firmware") {
                r.firmwareVersion = VersionStringToNumber(parts[1]);
                std::string text = parts[1];
                TrimLeft(text, "v0");
                r.firmwareVersionText = text;
            } else if (parts[0] != "FPGA") {
                log->writeWarning(
                    "%s: Unsupported manufacturer specific string entry(%s) detected while processing "
                    "device %s. Skipped.\n",
                    kParse, piece.c_str(), r.deviceKey.c_str());
            }
        }
        return;
    }
    // Both groups use "name=value" entries parted by ';' but write the FW value differently. Code
    // 0x10004 lies inside the range and is left out on purpose, so its texts are not parsed.
    const bool packed =
        code == 0x20000 || code == 0x50000 || (InRange(code, 0x10003, 0x1000a) && code != 0x10004);
    const bool plain = InRange(code, 0x30001, 0x30003) || code == 0x40000;
    if (!packed && !plain)
        return;
    Tokenize(r.manufacturerInfo, ";", pieces);
    for (size_t i = 0; i < pieces.size(); ++i) {
        std::vector<std::string> parts;
        if (Tokenize(pieces[i], "=", parts) != 2) {
            // The packed families end their text with a product code of their own.
            if (packed && i + 1 == pieces.size())
                continue;
            log->writeError(
                "%s: Invalid manufacturer specific string entry(%s) detected while processing device "
                "%s. Skipped.\n",
                kParse, pieces[i].c_str(), r.deviceKey.c_str());
        } else if (parts[0] == "FW") {
            // The four bit fields are 8, 8, 12 and 4 bits wide, 32 bits together.
            if (packed)
                ParseBitFieldVersion(r.firmwareVersion, parts[1], {8, 8, 12, 4});
            else
                r.firmwareVersion = VersionStringToNumber(parts[1]);
            r.firmwareVersionText = parts[1];
        } else if (packed || (parts[0] != "CPU" && parts[0] != "REV")) {
            // "CPU" and "REV" are passed over silently for the plain families only; in a packed
            // family's text they are reported here like any other unknown name.
            log->writeWarning(
                "%s: Unsupported manufacturer specific string entry(%s) detected while processing "
                "device %s. Skipped.\n",
                kParse, pieces[i].c_str(), r.deviceKey.c_str());
        }
    }
}

} // namespace zk
