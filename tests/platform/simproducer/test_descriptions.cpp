// The virtual cameras' description files: valid against the schema rules,
// consistent with the register map they describe, and following every edit
// a test makes to the feature table.
#include "GenApiSchemaCheck.h"
#include "SimFixture.h"

namespace zktest {
namespace {

using namespace GenTL;

// What a test needs to reach one camera: the producer module to load, the interface to open on it
// and the serial to look for there.
struct Camera {
    const char* producer;
    const char* interfaceId;
    const char* serial;
};

// Order matters: CamerasHaveTheStandardFeatures picks the first two entries by index. kThirdCamera
// may appear twice because the tests load a separate simulator for each entry.
const Camera kCameras[] = {
    {kMakerProducer, "GEV0", kMakerCamera},    // the maker's GigE camera, big endian, zipped
    {kMakerProducer, "U3V0", kMakerStdCamera}, // a standard camera, little endian
    {kThirdProducer, "Custom0", kThirdCamera},
    {"variants/third-gev/zkSimProducerGEV.cti", "GEV0", kThirdCamera}, // a standard GigE camera
};

// Returns null when the text does not parse. The failure is recorded here with the parser's
// message but does not stop the test, so callers check the pointer before they use it.
std::unique_ptr<XmlElement> Parsed(const std::string& xml) {
    std::string error;
    auto root = ParseXml(xml, &error);
    EXPECT_TRUE(root) << error;
    return root;
}

TEST(SimProducerDescriptions, CamerasFollowTheSchema) {
    // A new simulator for each entry keeps one camera's state from reaching the next.
    for (const Camera& cam : kCameras) {
        Sim sim(cam.producer);
        const DEV_HANDLE dev = sim.Device(sim.Interface(cam.interfaceId), cam.serial);
        const std::string xml = sim.gentl.ReadDescription(sim.Remote(dev));
        // Compares the two ways to the file: through the device's port as a consumer reads it, and
        // straight from the control interface. The schema check then needs to run on one of them.
        EXPECT_EQ(xml, sim.ctl.Description(cam.serial)) << "the port serves the file the camera generated";
        const auto problems = CheckGenApiDescription(xml);
        EXPECT_TRUE(problems.empty()) << cam.serial << ": " << ::testing::PrintToString(problems);
    }
}

// Every register the description names on the device port exists in the
// camera's memory with the length it gives; read-only ones refuse writes.
TEST(SimProducerDescriptions, RegistersMatchTheRegisterMap) {
    for (const Camera& cam : kCameras) {
        Sim sim(cam.producer);
        const PORT_HANDLE port = sim.Remote(sim.Device(sim.Interface(cam.interfaceId), cam.serial));
        // The list of registers to test comes from the camera's own description, so a new feature
        // is covered without a change here.
        auto root = Parsed(sim.gentl.ReadDescription(port));
        ASSERT_TRUE(root);
        size_t checked = 0;
        for (const RegisterNode& r : RegisterNodes(*root)) {
            if (r.port != "Device")
                continue; // chunk and event data live in buffers and events
            std::vector<uint8_t> bytes(r.length);
            // size goes in as the room and comes back as the bytes transferred, so it is set again
            // before the write below.
            size_t size = r.length;
            ASSERT_EQ(sim.gentl.GCReadPort(port, r.address, bytes.data(), &size), GC_ERR_SUCCESS)
                << cam.serial << " " << r.name << " at " << r.address;
            if (r.access == "RO") {
                size = r.length;
                // Writes back the bytes just read. The value is therefore one the register already
                // holds, and the refusal can come from the access mode alone.
                EXPECT_EQ(sim.gentl.GCWritePort(port, r.address, bytes.data(), &size), GC_ERR_ACCESS_DENIED)
                    << cam.serial << " " << r.name << " is read-only";
            }
            ++checked;
        }
        // Guards against a loop that checked nothing, for example because no register named the
        // port "Device". It is a lower bound, so adding features does not break it.
        EXPECT_GT(checked, 50u) << cam.serial;
    }
}

// The standard machine-vision feature set is there on both camera models.
TEST(SimProducerDescriptions, CamerasHaveTheStandardFeatures) {
    const char* required[] = {"DeviceControl",
                              "DeviceVendorName",
                              "DeviceModelName",
                              "DeviceReset",
                              "ImageFormatControl",
                              "Width",
                              "Height",
                              "OffsetX",
                              "OffsetY",
                              "PixelFormat",
                              "AcquisitionControl",
                              "AcquisitionMode",
                              "AcquisitionStart",
                              "AcquisitionStop",
                              "TriggerSelector",
                              "TriggerMode",
                              "TriggerSource",
                              "TriggerSoftware",
                              "ExposureTime",
                              "Gain",
                              "BlackLevel",
                              "ChunkDataControl",
                              "ChunkModeActive",
                              "ChunkSelector",
                              "ChunkEnable",
                              "ChunkTimestamp",
                              "EventControl",
                              "EventSelector",
                              "UserSetControl",
                              "UserSetSelector",
                              "UserSetLoad",
                              "UserSetSave",
                              "FileAccessControl",
                              "FileSelector",
                              "FileOperationExecute",
                              "FileAccessBuffer",
                              "TransportLayerControl",
                              "PayloadSize",
                              "TLParamsLocked"};
    // The first two entries of kCameras, the maker's camera and the standard one. The braces copy
    // them into a list for the loop.
    for (const Camera& cam : {kCameras[0], kCameras[1]}) {
        Sim sim(cam.producer);
        auto root = Parsed(sim.ctl.Description(cam.serial));
        ASSERT_TRUE(root);
        for (const char* name : required)
            EXPECT_TRUE(FindNode(*root, name)) << cam.serial << " lacks " << name;
        const XmlElement* mode = FindNode(*root, "AcquisitionMode");
        ASSERT_TRUE(mode);
        std::set<std::string> entries;
        for (const XmlElement* e : mode->Children("EnumEntry"))
            entries.insert(e->attributes.at("Name"));
        // Compares the whole set, so an additional mode fails the test just as a missing one does.
        EXPECT_EQ(entries, (std::set<std::string>{"Continuous", "SingleFrame", "MultiFrame"}));
        const XmlElement* payload = FindNode(*root, "PayloadSize");
        ASSERT_TRUE(payload);
        // An IntSwissKnife is GenApi's integer formula node. A plain register here could hold a
        // size that no longer fits after the width or pixel format has changed.
        EXPECT_EQ(payload->tag, "IntSwissKnife") << "PayloadSize follows the format through a formula";
    }
}

// The maker's camera has what its feature set reads (a sample of each group).
TEST(SimProducerDescriptions, MakerCameraHasItsFeatures) {
    // Looks for nodes by name alone. Whether their registers work is covered by
    // RegistersMatchTheRegisterMap, which includes this camera.
    Sim sim;
    auto root = Parsed(sim.ctl.Description(kMakerCamera));
    ASSERT_TRUE(root);
    for (const char* name : {"zkAcquisitionFrameRateEnable",
                             "zkDeviceSensorColorMode",
                             "zkDeviceFirmwareSource",
                             "SensorType",
                             "DeviceRegistersValid",
                             "BinningHorizontal",
                             "PixelColorFilter",
                             "zkGainAutoSpeed",
                             "SharpnessMode",
                             "LineSelector",
                             "LineSource",
                             "UserOutputValue",
                             "HDREnable",
                             "zkHDRPreset",
                             "LUTSelector",
                             "LUTValueAll",
                             "zkDefectivePixelSelector",
                             "zkDeviceStandbyTimeout",
                             "zkDeviceClockFrequency",
                             "GevSCPSPacketSize",
                             "GevSCDA",
                             "zkGevSCBW",
                             "GevTimestampTickFrequency",
                             "ChunkVideoChannel",
                             "DeviceSpecificParameters",
                             "AdvancedSettings"})
        EXPECT_TRUE(FindNode(*root, name)) << name;
    // LineSource keeps the value 3 for the internal VD signal.
    const XmlElement* source = FindNode(*root, "LineSource");
    ASSERT_TRUE(source);
    bool vd = false;
    // Name and value must match in the same entry. The name is tested first, so Value is looked up
    // for the entry called zkInternalVD and for no other.
    for (const XmlElement* e : source->Children("EnumEntry"))
        vd |= e->attributes.at("Name") == "zkInternalVD" && e->Child("Value")->text == "3";
    EXPECT_TRUE(vd);
}

// A missing child and an empty one both give an empty string, so a caller can compare the result
// without a null check.
std::string NodeText(const XmlElement& node, const char* child) {
    const XmlElement* c = node.Child(child);
    return c ? c->text : std::string();
}

// Edits a test makes: each leaves a valid file that shows the edit, and
// the device port serves the new file (new size and digest).
TEST(SimProducerDescriptions, FeatureEditsShowInTheFile) {
    Sim sim;
    const char* cam = kMakerCamera;
    // Kept for the comparison near the end: two equal files would prove little if the edits had
    // changed neither.
    const std::string before = sim.ctl.Description(cam);
    // The edits run in this order on one camera and add up: the last file checked contains the
    // effects of all five. The fault text says what a broken file would mean for that edit.
    struct Edit {
        const char* op;
        const char* feature;
        const char* value;
        const char* fault;
    } edits[] = {
        {"remove", "OffsetX", "",
         "a removed feature must leave no reference to it (Width's maximum uses it)"},
        {"rename", "ExposureTime", "ExposureTimeAbs", "a renamed feature keeps its register and category"},
        {"access", "Gain", "RO", "a read-only feature's register says RO"},
        {"add", "kind=Integer;name=zkTestValue;category=DeviceControl;min=0;max=10;value=3", "",
         "an added feature gets a register"},
        {"remove", "TriggerSelector", "", "selected features lose their index without the selector"},
    };
    for (const Edit& e : edits) {
        // Stops at the first edit that is refused, because the checks after the loop rely on the
        // edits having been made.
        ASSERT_EQ(sim.ctl.EditFeature(cam, e.op, e.feature, e.value), 0) << e.op << " " << e.feature;
        const std::string xml = sim.ctl.Description(cam);
        // Checked after each edit and not just at the end, so that a fault is reported with the
        // edit that caused it.
        const auto problems = CheckGenApiDescription(xml);
        EXPECT_TRUE(problems.empty()) << e.fault << ": " << ::testing::PrintToString(problems);
    }
    auto root = Parsed(sim.ctl.Description(cam));
    ASSERT_TRUE(root);
    EXPECT_FALSE(FindNode(*root, "OffsetX"));
    // Looks for the name as the full text of an element, which is how one node points to another.
    // The brackets keep longer names that contain OffsetX from matching.
    EXPECT_EQ(sim.ctl.Description(cam).find(">OffsetX<"), std::string::npos);
    EXPECT_FALSE(FindNode(*root, "ExposureTime"));
    ASSERT_TRUE(FindNode(*root, "ExposureTimeAbs"));
    ASSERT_TRUE(FindNode(*root, "GainReg"));
    // The access mode is read from the register node behind the feature, since that is where the
    // edit must show.
    EXPECT_EQ(NodeText(*FindNode(*root, "GainReg"), "AccessMode"), "RO");
    ASSERT_TRUE(FindNode(*root, "zkTestValue"));
    // pIndex tied the register's address to the selector. With TriggerSelector removed it would
    // point to a node that does not exist.
    EXPECT_EQ(FindNode(*root, "TriggerModeReg")->Child("pIndex"), nullptr);

    // The device port serves the edited file.
    const PORT_HANDLE port = sim.Remote(sim.Device(sim.Interface("GEV0"), cam));
    EXPECT_EQ(sim.gentl.ReadDescription(port), sim.ctl.Description(cam));
    EXPECT_NE(sim.ctl.Description(cam), before);
    // The added feature's register holds its value; the RO feature refuses writes.
    uint64_t value = 0;
    // The address is asked for by name, since the simulator chose it when the feature was added.
    // The expected 3 is the "value=3" of that edit.
    ASSERT_EQ(sim.ReadUInt(port, sim.Address(cam, "zkTestValue"), 4, value), GC_ERR_SUCCESS);
    EXPECT_EQ(value, 3u);
    // The edit to RO reaches the camera as well as the file: the register itself now turns the
    // write away.
    EXPECT_EQ(sim.WriteUInt(port, sim.Address(cam, "Gain"), 8, 0), GC_ERR_ACCESS_DENIED);
    // Restoring brings a removed feature back.
    ASSERT_EQ(sim.ctl.EditFeature(cam, "restore", "OffsetX", ""), 0);
    // The other edits stay in place; this one name is restored.
    EXPECT_TRUE(FindNode(*Parsed(sim.ctl.Description(cam)), "OffsetX"));
}

TEST(SimProducerDescriptions, BadEditsAreRefused) {
    Sim sim;
    // The codes separate the causes: a feature or category that is not found gives
    // GC_ERR_INVALID_ID, adding a name that exists gives GC_ERR_RESOURCE_IN_USE, and a bad value
    // or operation gives GC_ERR_INVALID_PARAMETER. Renaming to a taken name counts as a bad value.
    struct Row {
        const char* op;
        const char* feature;
        const char* value;
        int32_t expected;
    } rows[] = {
        {"remove", "NoSuchFeature", "", GC_ERR_INVALID_ID},
        {"rename", "Width", "Height", GC_ERR_INVALID_PARAMETER}, // a name already taken
        {"rename", "Width", "", GC_ERR_INVALID_PARAMETER},
        {"access", "Width", "XX", GC_ERR_INVALID_PARAMETER},
        {"add", "kind=Integer;name=Width", "", GC_ERR_RESOURCE_IN_USE},
        {"add", "kind=Enumeration;name=zkEmpty", "", GC_ERR_INVALID_PARAMETER}, // no entries
        {"add", "kind=Integer;name=zkX;category=NoSuchCategory", "", GC_ERR_INVALID_ID},
        {"add", "kind=Integer;name=zkY;min=abc", "", GC_ERR_INVALID_PARAMETER},
        {"explode", "Width", "", GC_ERR_INVALID_PARAMETER},
    };
    for (const Row& r : rows)
        EXPECT_EQ(sim.ctl.EditFeature(kMakerCamera, r.op, r.feature, r.value), r.expected)
            << r.op << " " << r.feature;
    // After all these refusals the file must still be valid, so a refused edit may not leave half
    // of its work behind.
    EXPECT_TRUE(CheckGenApiDescription(sim.ctl.Description(kMakerCamera)).empty());
}

// The schema check itself catches the faults it is there for.
TEST(SimProducerDescriptions, SchemaCheckCatchesFaults) {
    Sim sim;
    const std::string good = sim.ctl.Description(kMakerStdCamera);
    // The starting file has to pass first. If it had problems of its own, each row below would
    // seem to be caught without its fault being noticed.
    ASSERT_TRUE(CheckGenApiDescription(good).empty());
    // One replacement in the text makes one fault. The from strings must match the generated file
    // exactly, including the line break and the indentation in the second row.
    struct Row {
        std::string from, to;
        const char* fault;
    } rows[] = {
        {"<pValue>WidthReg</pValue>", "<pValue>NoSuchNode</pValue>", "a dangling pointer"},
        {"<Length>4</Length>\n    <AccessMode>RW</AccessMode>",
         "<AccessMode>RW</AccessMode>\n    <Length>4</Length>", "elements out of order"},
        {"Name=\"Height\"", "Name=\"Width\"", "two nodes with one name"},
        {"</RegisterDescription>", "", "not well-formed"},
        {"<Endianess>LittleEndian</Endianess>", "<Endianess>Middle</Endianess>", "a bad enumerated value"},
        {"<pVariable Name=\"CM\">ChunkModeActiveReg</pVariable>",
         "<pVariable Name=\"CM\">ChunkModeActive</pVariable>", "a formula variable over a Boolean"},
        {"<pVariable Name=\"W\">Width</pVariable>", "<pVariable Name=\"W\">ImageFormatControl</pVariable>",
         "a formula variable over a Category"},
        {"<pVariable Name=\"W\">Width</pVariable>", "<pVariable Name=\"W\">DeviceReset</pVariable>",
         "a formula variable over a Command"},
        {"<pVariable Name=\"W\">Width</pVariable>", "<pVariable Name=\"W\">DeviceVendorName</pVariable>",
         "a formula variable over a String"},
    };
    for (const Row& r : rows) {
        std::string bad = good;
        // Replaces the first match alone. When the generator's wording changes and nothing
        // matches, the assertion stops the test, so an unchanged file is not checked by mistake.
        const size_t at = bad.find(r.from);
        ASSERT_NE(at, std::string::npos) << r.fault;
        bad.replace(at, r.from.size(), r.to);
        // Asks for at least one problem and does not compare its text, so the wording of the
        // check's messages can change freely.
        EXPECT_FALSE(CheckGenApiDescription(bad).empty()) << r.fault;
    }
}

// The camera option "DescriptionFile": the port serves the given file
// byte for byte, and every other address is plain memory that keeps what is
// written, zero until then, with no feature semantics; a file that cannot be
// read is refused and changes nothing.
TEST(SimProducerDescriptions, AGivenDescriptionFileIsServedOverPlainMemory) {
    Sim sim(kThirdProducer);
    const std::string file = FixturesDirectory() + "/codegen/hostile.xml";
    // Both refusals, a path that does not exist and an empty one, come before the valid file and
    // before the device is opened. The same camera must accept the valid file afterwards.
    EXPECT_NE(sim.ctl.SetCameraOption(kThirdCamera, "DescriptionFile", (file + ".missing").c_str()), 0);
    EXPECT_NE(sim.ctl.SetCameraOption(kThirdCamera, "DescriptionFile", ""), 0);
    ASSERT_EQ(sim.ctl.SetCameraOption(kThirdCamera, "DescriptionFile", file.c_str()), 0);
    const PORT_HANDLE port = sim.Remote(sim.Device(sim.Interface("Custom0"), kThirdCamera));
    // Compared with the file on disk, not with a description made by the simulator, so any
    // reformatting on the way would show.
    EXPECT_EQ(sim.gentl.ReadDescription(port), ReadFile(file));

    // 0x100 is an ordinary address. Eight bytes from 0xFFC reach 0x1003 and so cross 0x1000, the
    // edge of a 4 KiB page. 0x123456789 needs more than 32 bits, so an address cut short would
    // show.
    for (const uint64_t address : {uint64_t(0x100), uint64_t(0xFFC), uint64_t(0x123456789)}) {
        // Filled with ones, so the zeros expected below must come from the read and not from the
        // buffer.
        uint8_t bytes[8] = {1, 1, 1, 1, 1, 1, 1, 1};
        size_t size = sizeof bytes;
        ASSERT_EQ(sim.gentl.GCReadPort(port, address, bytes, &size), GC_ERR_SUCCESS) << address;
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(8, 0)) << "zero until written";
        const uint8_t written[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        // size is both input and output in these port calls, so it is set to the full length again
        // before each of them.
        size = sizeof written;
        ASSERT_EQ(sim.gentl.GCWritePort(port, address, written, &size), GC_ERR_SUCCESS) << address;
        size = sizeof bytes;
        ASSERT_EQ(sim.gentl.GCReadPort(port, address, bytes, &size), GC_ERR_SUCCESS);
        EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 8), std::vector<uint8_t>(written, written + 8))
            << "across a page boundary too";
    }
}

} // namespace
} // namespace zktest
