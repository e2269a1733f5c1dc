// A device record's family code, the values that follow from it and the
// firmware version read from the manufacturer's texts.
#include "DiscoveryTestSupport.h"

#include "discovery/MakerProductTables.h"
#include "foundation/MACUtilities.h"
#include "foundation/MakerOUI.h"

namespace disctest {
namespace {

class ManufacturerInfo : public DiscoveryTest {
protected:
    ManufacturerInfo() {
        SetSearchPath({});
        Create();
    }
    zk::EnumeratedDeviceInfo Parse(zk::EnumeratedDeviceInfo record) {
        log = capture.Capture([&] { enumerator->ParseManufacturerSpecificInfo(record); });
        return record;
    }
    static zk::EnumeratedDeviceInfo Record(const std::string& tlType, const std::string& vendor,
                                           const std::string& model, const std::string& info,
                                           uint64_t mac = 0) {
        zk::EnumeratedDeviceInfo r;
        r.tlType = tlType;
        r.vendor = vendor;
        r.model = model;
        r.manufacturerInfo = info;
        r.macAddress = mac;
        r.deviceKey = "XX123456";
        r.deviceID = "device";
        return r;
    }
};

TEST_F(ManufacturerInfo, FamiliesComeFromVendorModelInformationAndMAC) {
    struct Row {
        zk::EnumeratedDeviceInfo record;
        uint32_t family;
        const char* guards;
    };
    zk::EnumeratedDeviceInfo prefixed = Record("GEV", "QUORVAL", "Unknown model", "");
    prefixed.deviceKey = std::string(zk::kMakerSerialPrefixes[0].prefix) + "000001";
    zk::EnumeratedDeviceInfo usbIds = Record("U3V", "Kestrom", "model", "");
    usbIds.deviceID = std::string("USB\\") + zk::kMakerUSBVendorIDs[1] + "&" + zk::kMakerUSBProductID + "\\1";
    const Row rows[] = {
        {Record("GEV", "QUORVAL", "zkTorvane-X1936C", "FW=1.2.51.4;RT7X1936"), 0x10003,
         "the maker's vendor: the type from model and information"},
        {Record("GEV", "Sim Vision", "zkTorvane-X1936C", "FW=1.2.51.4;RT7X1936"), 0,
         "another vendor without the maker's MAC is no family of the maker"},
        {Record("GEV", "Sim Vision", "model", "", zk::kMakerOUIKind1 | 0x500010), 0x10002,
         "the maker's MAC alone names the family"},
        {Record("U3V", "QUORVAL", "zkPellix3-U", ""), 0x20000, "a USB3 Vision model of the maker's line"},
        {Record("U3V", "QUORVAL", "model",
                std::string(1, zk::kMakerProductCodeDigit) + "xx" + zk::kMakerProductCode),
         0x20000, "the product code's first form"},
        {Record("U3V", "QUORVAL", "model",
                std::string("abc-123456-abcdef-") + zk::kMakerProductCodePrefix + "9"),
         0x20000, "the product code's second form"},
        {Record("U3V", "QUORVAL", "model",
                std::string("abc-123456-abcdef-") + zk::kMakerProductCodePrefix + "99"),
         0, "a fourth piece of five characters is no product code"},
        {usbIds, 0x20000, "the maker's USB ids in the device ID"},
        {Record("U3V", "Sim Vision", "zkPellix3-U", ""), 0, "USB3 Vision needs the maker's vendor"},
        {prefixed, zk::kMakerSerialPrefixes[0].familyCode, "the serial prefix when nothing else tells"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.guards);
        EXPECT_EQ(Parse(row.record).familyCode, row.family);
    }
}

TEST_F(ManufacturerInfo, TheSLineMACsMakeAnotherVendorsDeviceOneOfTheMakers) {
    enumerator.reset();
    FeaturesFile features(
        [](Handle section) { AddTexts(section, "MACsToTreatAszkTorvane-S", {"02:AA:00:00:00:01"}); });
    Create();
    EXPECT_EQ(Parse(Record("GEV", "Sim Vision", "model", "", 0x02AA00000001ull)).familyCode, 0x10002u)
        << "the set holds lower-cased texts";
    EXPECT_EQ(Parse(Record("GEV", "Sim Vision", "model", "", 0x02AA00000002ull)).familyCode, 0u);
}

TEST_F(ManufacturerInfo, FamiliesSetTheDeviceKindAndTheRequestCount) {
    struct Row {
        const char* model;
        uint32_t kind;
        uint16_t requests;
    };
    // Model names and MAC blocks that select the family.
    const std::pair<zk::EnumeratedDeviceInfo, Row> rows[] = {
        {Record("GEV", "QUORVAL", "zkScallon", "", zk::kMakerOUIKind1 | 1), {"zkScallon", 4, 10}},
        {Record("GEV", "QUORVAL", "zkFerrow 2", ""), {"zkFerrow", 2, 6}},
        {Record("GEV", "QUORVAL", "zkDrumlin", ""), {"zkDrumlin", 1, 32}},
        {Record("GEV", "QUORVAL", "cam", "", zk::kMakerOUIKind1 | 0x640000), {"0x1000a", 1, 25}},
        {Record("GEV", "QUORVAL", "cam", "", zk::kMakerOUIKind1 | 0x910000), {"0x30001", 2, 6}},
    };
    for (const auto& [record, row] : rows) {
        SCOPED_TRACE(row.model);
        const zk::EnumeratedDeviceInfo r = Parse(record);
        EXPECT_EQ(r.deviceKind, row.kind);
        EXPECT_EQ(r.defaultRequestCount, row.requests);
    }
}

TEST_F(ManufacturerInfo, FirmwareVersionsAreReadAsEachFamilyWritesThem) {
    zk::EnumeratedDeviceInfo s = Record("GEV", "QUORVAL", "cam", "", zk::kMakerOUIKind1 | 0x500010);
    s.version = "Firmware:v02.01.3.4 FPGA:7 Odd:1 broken";
    zk::EnumeratedDeviceInfo r = Parse(s);
    EXPECT_EQ(r.firmwareVersion, 0x02010304u);
    EXPECT_EQ(r.firmwareVersionText, "2.01.3.4") << "leading 'v' and '0' go";
    EXPECT_EQ(Lines("Unsupported manufacturer specific string entry(Odd:1) detected while processing device "
                    "XX123456. Skipped."),
              1u)
        << log;
    EXPECT_EQ(Lines("Invalid manufacturer specific string entry(broken)"), 1u) << log;
    EXPECT_EQ(Lines("(FPGA:7)"), 0u);

    r = Parse(Record("GEV", "QUORVAL", "zkTorvane-X1936C", "FW=1.2.51.4;RT7X1936"));
    EXPECT_EQ(r.firmwareVersion, 0x01020334u);
    EXPECT_EQ(r.firmwareVersionText, "1.2.51.4");
    EXPECT_EQ(Lines("Invalid"), 0u) << "the last piece of the packed families is their product code";

    r = Parse(Record("GEV", "QUORVAL", "zkTorvane-X1936C", "RT7X1936;FW=1.2.51.4"));
    EXPECT_EQ(Lines("Invalid manufacturer specific string entry(RT7X1936)"), 1u) << "elsewhere it is invalid";

    r = Parse(Record("GEV", "QUORVAL", "zkFerrow", "FW=1.2.3.4;CPU=x;REV=2;ZB1"));
    EXPECT_EQ(r.firmwareVersion, 0x01020304u);
    EXPECT_EQ(Lines("Invalid manufacturer specific string entry(ZB1)"), 1u) << log;
    EXPECT_EQ(Lines("Unsupported"), 0u);

    r = Parse(Record("GEV", "Sim Vision", "cam", "FW=9.9.9.9"));
    EXPECT_EQ(r.firmwareVersion, 0u);
    EXPECT_EQ(r.firmwareVersionText, "Unknown");
}

} // namespace
} // namespace disctest
