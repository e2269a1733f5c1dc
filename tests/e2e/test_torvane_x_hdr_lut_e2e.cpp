// The X camera's hardware LUT and HDR through the exports, on the shapes of
// the simulated camera a real X camera comes in (LUTIndex range, LUTSelector
// names, HDR family): "Hardware" in "LUTOperations" puts the request's tables
// into the camera, where they are read back big-endian from LUTValueAll;
// "Camera/HDRControl" is filled from the camera when it opens and its
// changes reach the knee point registers in the camera's own order. Tables
// and HDR values are written only when they differ from what the camera
// really holds.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/SimControlClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace prop = zk::prop;

// The simulated X camera all tests here shape, open and look at; the simulator calls and the
// host's device selection both address it by this serial number.
constexpr const char* kSerial = "TX000001";
constexpr const char* kLUT = "ImagingSubsystem/Setting/Base/ImageProcessing/LUTOperations/";
constexpr const char* kHDR = "ImagingSubsystem/Setting/Base/Camera/HDRControl/";
// GenTL's GC_ERR_IO, the status an injected write failure returns to the driver.
constexpr int32_t kGcErrIo = -1010;

// The table the test puts into LUT n: distinct per LUT and per entry,
// within the 10 output bits of both hardware mappings.
uint32_t TableValue(int lut, uint32_t entry) {
    // Entry 0 is 1, 14, 27 and 40 for LUTs 0 to 3, so the first entry already tells which LUT a
    // table came from, and no table is all zero like camera memory that was never written. Larger
    // products wrap: entry 147 of LUT 0 is 1030 % 1024 = 6.
    return (entry * 7u * uint32_t(lut + 1) + 13u * uint32_t(lut) + 1u) % 1024u;
}

using Options = std::vector<std::pair<std::string, std::string>>;
using Registers = std::vector<std::pair<std::string, uint32_t>>;

// Drives one camera from two sides. Device(), Call() and Capture() go through the host and the
// driver, while Register(), WriteRegister(), DeviceTable() and Writes() ask the simulator
// directly, so a test can compare what the driver was told with what the camera really holds.
// Property changes are checked after a Capture(), because the request is what carries them to the
// camera.
class XCamera {
public:
    // Shapes the simulated X camera with `options`, then opens it.
    explicit XCamera(const Options& options = {}, const Registers& registers = {}) {
        // Reset comes first so that options, registers and logs of an earlier camera do not leak
        // into this one. Options and registers follow before the host exists, because the driver
        // takes its LUT choices and HDR values from the camera when it opens it.
        sim_.Call(sim_.Reset);
        for (const auto& [key, value] : options)
            sim_.Call(sim_.SetCameraOption, kSerial, key.c_str(), value.c_str());
        // Written after the options, since WriteRegister() looks up each address on the camera as
        // it is shaped by then.
        for (const auto& [feature, value] : registers)
            WriteRegister(feature, 0, value);
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
        device_ = host_->Open(host_->SelectDevice(kSerial));
    }
    ~XCamera() {
        // The device goes before the host that opened it. Injections are cleared last, so a
        // failure that was never used up cannot hit a later camera.
        device_.reset();
        host_.reset();
        sim_.ClearInjections();
    }

    zkhost::Device& Device() { return *device_; }

    // Returns only the method's integer result; Capture() takes a negative one as a failure or,
    // for AcquisitionStart, anything but 0.
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args = {}) {
        return device_->Call(method, args).value;
    }
    // One image through the request methods; false when it failed.
    bool Capture() {
        // The request is queued before the acquisition starts, so a buffer is waiting when the
        // first frame arrives.
        if (Call("ImageRequestSingle@ii", {0}) < 0)
            return false;
        // With the "User" behaviour the driver leaves starting and stopping to the application, so
        // both are done here around the wait.
        const bool user = device_->Get("AcquisitionStartStopBehaviour") == "User";
        if (user && Call("Methods/AcquisitionStart@i") != 0)
            return false;
        // The result is the number of the finished request; it names the "Requests/Entry n" list
        // below and is what gets unlocked. A negative number means that no request came back.
        const int32_t n = Call("ImageRequestWaitFor@iii", {10000, 0});
        // Stops before n is checked, so that a failed wait does not leave the acquisition running
        // for the next Capture().
        if (user)
            Call("Methods/AcquisitionStop@i");
        if (n < 0)
            return false;
        // Read while the request is still locked; after the unlock the driver may use the entry
        // again.
        const int32_t result =
            prop::ReadInt(device_->Resolve("Requests/Entry " + std::to_string(n) + "/Result"));
        Call("ImageRequestUnlock@ii", {n});
        return result == 0;
    }

    // Addresses are asked from the simulator by feature name, so the tests hold no register map of
    // their own.
    uint64_t Address(const std::string& feature) {
        uint64_t address = 0;
        sim_.Call(sim_.GetFeatureAddress, kSerial, feature.c_str(), &address);
        return address;
    }
    // A 4-byte big-endian register (element `element` of a selected feature).
    uint32_t Register(const std::string& feature, uint32_t element = 0) {
        // Zeroed first, so a read that delivers nothing gives 0. Elements lie 4 bytes apart:
        // element 1 of HDRVoltage_mV is read at its address + 4.
        unsigned char b[4] = {};
        sim_.Call(sim_.ReadRegister, kSerial, Address(feature) + 4u * element, static_cast<void*>(b),
                  size_t{4});
        // Shifting byte by byte gives the same value on any host byte order: 00 00 08 98 becomes
        // 0x898 = 2200.
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
    void WriteRegister(const std::string& feature, uint32_t element, uint32_t value) {
        // Most significant byte first, the reverse of Register(): 0x155 is stored as 00 00 01 55.
        // The write goes past the driver, which does not learn of it.
        const unsigned char b[4] = {
            static_cast<unsigned char>(value >> 24), static_cast<unsigned char>(value >> 16),
            static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value)};
        sim_.Call(sim_.WriteRegister, kSerial, Address(feature) + 4u * element, static_cast<const void*>(b),
                  size_t{4});
    }
    // The table LUTValueAll holds for one selector value, decoded big-endian.
    std::vector<uint32_t> DeviceTable(uint32_t selectorValue, size_t entries) {
        std::vector<unsigned char> bytes(entries * 4);
        // The tables of the selector values lie one after another, each entries * 4 bytes long:
        // with 1024 entries, selector value 2 starts at byte 8192. `entries` must therefore match
        // the camera's LUTIndexMax + 1, or the offset points into another table.
        sim_.Call(sim_.ReadRegister, kSerial, Address("LUTValueAll") + selectorValue * entries * 4,
                  static_cast<void*>(bytes.data()), bytes.size());
        std::vector<uint32_t> table(entries);
        for (size_t i = 0; i < entries; ++i)
            table[i] = uint32_t(bytes[4 * i]) << 24 | uint32_t(bytes[4 * i + 1]) << 16 |
                       uint32_t(bytes[4 * i + 2]) << 8 | bytes[4 * i + 3];
        return table;
    }

    // The camera's register writes that went through since the logs were cleared, as
    // (address, value of a 4-byte write; 0 for longer ones).
    std::vector<std::pair<uint64_t, uint32_t>> Writes() {
        // Parses one log line per write, keeping the camera's order, which the order checks of the
        // burst and HDR tests depend on. A line such as "0x1000 4 00000898 -> 0" yields (0x1000,
        // 2200).
        std::vector<std::pair<uint64_t, uint32_t>> writes;
        std::istringstream lines(sim_.WriteLog(kSerial));
        std::string line;
        while (std::getline(lines, line)) {
            unsigned long long at = 0;
            unsigned size = 0;
            char hex[16] = {};
            const size_t arrow = line.rfind(" -> ");
            // Address and size must parse, the data may be missing. "%8s" takes at most the first
            // 4 bytes as hex digits, which fits the buffer with its terminator. The status stands
            // 4 characters after the start of the last " -> ", and only 0 counts as a write that
            // went through.
            if (std::sscanf(line.c_str(), "0x%llx %u %8s", &at, &size, hex) < 2 ||
                arrow == std::string::npos || std::atoi(line.c_str() + arrow + 4) != 0)
                continue; // refused writes change nothing
            writes.emplace_back(at, size == 4 ? static_cast<uint32_t>(std::strtoul(hex, nullptr, 16)) : 0u);
        }
        return writes;
    }
    int WritesTo(const std::string& feature, size_t span = 4) {
        // Counts writes that start in [address, address + span); the comparison adds 0 or 1. The
        // default span is one register, while 4096 covers the 1024-entry table of selector value 0
        // and no table behind it.
        const uint64_t a = Address(feature);
        int n = 0;
        for (const auto& w : Writes())
            n += w.first >= a && w.first < a + span;
        return n;
    }
    void ClearLogs() { sim_.Call(sim_.ClearLogs); }
    void FailWritesTo(uint64_t address, int32_t count) {
        // Matches on argument 1 of GCWritePort, counted from 0, which is the register address. The
        // next `count` writes there fail and later ones pass again, which lets a test watch the
        // retry.
        sim_.Call(sim_.InjectErrorWhen, "GCWritePort", int32_t{1}, address, kGcErrIo, count);
    }

    // The hardware LUT with every LUT's table set directly.
    void UseHardwareTables(size_t entries) {
        // These settings only change properties on the host; the tables reach the camera with the
        // next Capture().
        device_->Set(std::string(kLUT) + "LUTEnable", "On");
        device_->Set(std::string(kLUT) + "LUTMode", "Direct");
        device_->Set(std::string(kLUT) + "LUTImplementation", "Hardware");
        // All four LUTs are filled whatever selector names the camera has, so a test can tell from
        // the values which LUT ended up under which selector.
        for (int n = 0; n < 4; ++n) {
            std::vector<uint32_t> table(entries);
            for (uint32_t v = 0; v < entries; ++v)
                table[v] = TableValue(n, v);
            SetTable(n, table);
        }
    }
    void SetTable(int n, const std::vector<uint32_t>& values) {
        // Writes the whole array in one call from index 0, with the application as the writer. The
        // values travel in the 64-bit member of each slot although the property holds 32-bit
        // integers.
        std::vector<zkPropSlot> slots(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            slots[i].i64 = values[i];
        prop::WriteSlots(
            device_->Resolve(std::string(kLUT) + "LUTs/LUT-" + std::to_string(n) + "/DirectValues"),
            ZKPROP_KIND_INT32, slots.data(), int64_t(slots.size()), 0, prop::kApplication);
    }

private:
    // The order of these members matters: both environment variables must be set before the host
    // is created in the constructor, data_ must exist before dataEnv_ uses it, and being destroyed
    // in reverse, the variables are restored only after the host and the simulator client are
    // gone.
    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    std::string data_ = zktest::MakeTempDirectory("e2e-torvane-x-hdr-lut");
    zktest::ScopedEnv dataEnv_{"HALVORA_ACQUIRE_DATA_DIR", data_};
    // Loads the producer from the same directory path_ gives the driver, so that both work on the
    // same simulated camera.
    zksim::SimControlClient sim_{zktest::ProducerDirectory() + "/zkGenTLProducer.cti"};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

// The table UseHardwareTables() puts into `lut`, built apart from the driver. Tests also use it as
// new contents, for example LUT 3's values for LUT 0.
std::vector<uint32_t> ExpectedTable(int lut, size_t entries) {
    std::vector<uint32_t> t(entries);
    for (uint32_t v = 0; v < entries; ++v)
        t[v] = TableValue(lut, v);
    return t;
}

// Text and value must match in the same entry; the right name with another number does not count.
bool HasEntry(const std::vector<std::pair<std::string, int64_t>>& table, const std::string& text,
              int64_t value) {
    for (const auto& [t, v] : table)
        if (t == text && v == value)
            return true;
    return false;
}

// ---- the hardware LUT ---------------------------------------------------------------------

TEST(XHardwareLUT, HardwareIsOfferedOnlyForTheRangesItHasAMappingFor) {
    struct Row {
        const char* fault;
        const char* lutIndexMax;
        const char* mapping; // nullptr: no hardware LUT
        int64_t value;
    };
    // The mapping value holds the input bits in the upper 16 bits and the output bits in the
    // lower: 10To10 is 10 << 16 | 10 = 0xA000A and 12To10 is 12 << 16 | 10 = 0xC000A. The input
    // bits follow from LUTIndexMax, as 1023 is the last index of 2^10 entries.
    const Row rows[] = {
        {"a 10-bit LUT gets 10To10", "1023", "10To10", 0xA000A},
        {"a 12-bit LUT gets 12To10", "4095", "12To10", 0xC000A},
        {"an 8-bit LUT has no hardware mapping and no Hardware choice", "255", nullptr, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        XCamera x(Options{{"LUTIndexMax", row.lutIndexMax}});
        const auto implementation =
            prop::TranslationTable(x.Device().Resolve(std::string(kLUT) + "LUTImplementation"));
        const auto mapping =
            prop::TranslationTable(x.Device().Resolve(std::string(kLUT) + "LUTMappingHardware"));
        // Software is offered for each of the ranges, as value 1; Hardware is value 0 and present
        // only together with a mapping.
        EXPECT_TRUE(HasEntry(implementation, "Software", 1));
        EXPECT_EQ(HasEntry(implementation, "Hardware", 0), row.mapping != nullptr);
        if (row.mapping) {
            // Exactly one mapping: a 12-bit camera must not offer 10To10 as well.
            ASSERT_EQ(mapping.size(), 1u);
            EXPECT_TRUE(HasEntry(mapping, row.mapping, row.value));
        } else {
            EXPECT_TRUE(mapping.empty());
            // Without the entry in its translation table the property refuses the text, so the
            // application cannot select a LUT the camera lacks.
            EXPECT_ANY_THROW(x.Device().Set(std::string(kLUT) + "LUTImplementation", "Hardware"));
        }
    }
}

// Captures once per selector shape and checks where each LUT's table landed. In LUT order the
// names are GreenRed, Red, GreenBlue and Blue, with Luminance for a camera that has a single LUT.
TEST(XHardwareLUT, TablesReadBackBigEndianUnderEachSelectorName) {
    struct Row {
        const char* fault;
        const char* entries;
        const char* lutIndexMax;
        std::map<uint32_t, int> expected; // selector value -> LUT whose table it holds
        std::vector<uint32_t> untouched;  // selector values that get no table
    };
    // In the Red/Green/Blue row, LUT 0 and LUT 2 both go to Green (selector value 1). LUT 2 is
    // written later, so its table is expected there, while Red (value 0) holds that of LUT 1 and
    // value 2 stays zero.
    const std::vector<Row> rows = {
        {"one LUT is written as Luminance", "Luminance:0", "1023", {{0, 0}}, {}},
        {"the 12To10 table has all 4096 entries", "Luminance:0", "4095", {{0, 0}}, {}},
        {"older firmware: Green falls back to GreenRed and GreenBlue",
         "GreenRed:0,Red:1,GreenBlue:2,Blue:3",
         "1023",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         {}},
        {"Red/Green/Blue: both green LUTs go to Green, the later one stays",
         "Red:0,Green:1,Blue:2",
         "1023",
         {{0, 1}, {1, 2}},
         {2}},
        {"a fifth selector entry is not written past the four tables",
         "GreenRed:0,Red:1,GreenBlue:2,Blue:3,Luminance:4",
         "1023",
         {{0, 0}, {1, 1}, {2, 2}, {3, 3}},
         {4}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        XCamera x(Options{{"LUTSelectorEntries", row.entries}, {"LUTIndexMax", row.lutIndexMax}});
        // The index range is inclusive: "1023" means 1024 entries and "4095" means 4096.
        const size_t entries = std::stoul(row.lutIndexMax) + 1;
        x.UseHardwareTables(entries);
        ASSERT_TRUE(x.Capture());
        for (const auto& [selector, lut] : row.expected) {
            EXPECT_EQ(x.DeviceTable(selector, entries), ExpectedTable(lut, entries))
                << "selector value " << selector;
            // LUTEnable also exists once per selector value, so it has to be switched on under
            // each one, not just under the last selected.
            EXPECT_EQ(x.Register("LUTEnable", selector), 1u) << "selector value " << selector;
        }
        // Zeros are what the camera holds after the reset, so any stray write of a test table
        // would show.
        for (uint32_t selector : row.untouched)
            EXPECT_EQ(x.DeviceTable(selector, entries), std::vector<uint32_t>(entries, 0u));
    }
}

TEST(XHardwareLUT, ASoftwareLUTThenHardwareWritesTheCurrentTable) {
    XCamera x;
    x.Device().Set(std::string(kLUT) + "LUTEnable", "On");
    x.Device().Set(std::string(kLUT) + "LUTMode", "Gamma");
    // The first capture runs with the LUT on but in software, so neither a table nor LUTEnable may
    // reach the camera.
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.DeviceTable(0, 1024), std::vector<uint32_t>(1024, 0u))
        << "the software LUT stays on the host";
    EXPECT_EQ(x.Register("LUTEnable"), 0u);

    // Switches to hardware on the same open device; the driver must notice that the camera has
    // never received the table.
    x.UseHardwareTables(1024);
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.DeviceTable(0, 1024), ExpectedTable(0, 1024));
    EXPECT_EQ(x.Register("LUTEnable"), 1u);
}

TEST(XHardwareLUT, ATableChangedWhileTheLUTWasOffIsWrittenWhenItComesBackOn) {
    XCamera x;
    x.UseHardwareTables(1024);
    ASSERT_TRUE(x.Capture());
    ASSERT_EQ(x.DeviceTable(0, 1024), ExpectedTable(0, 1024));

    x.Device().Set(std::string(kLUT) + "LUTEnable", "Off");
    // Entry 0 changes from 1 to 40, so the old and the new table cannot be confused. The driver
    // has to remember that this change is still to be written.
    x.SetTable(0, ExpectedTable(3, 1024));
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.Register("LUTEnable"), 0u);
    EXPECT_EQ(x.WritesTo("LUTValueAll", 4096), 0) << "switching the LUT off writes no table";
    // Still the table from the first capture: the new one waits until the LUT is used again.
    EXPECT_EQ(x.DeviceTable(0, 1024), ExpectedTable(0, 1024));

    x.Device().Set(std::string(kLUT) + "LUTEnable", "On");
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.Register("LUTEnable"), 1u);
    EXPECT_EQ(x.DeviceTable(0, 1024), ExpectedTable(3, 1024)) << "the camera must not keep the stale table";
}

TEST(XHardwareLUT, AnAllZeroTableIsWrittenToo) {
    XCamera x;
    // Done through the simulator after the camera was opened. A zero table must not be taken for
    // one that is already in the camera just because nothing was written yet.
    for (uint32_t i = 0; i < 4; ++i)
        x.WriteRegister("LUTValue", i, 0x155); // what an earlier application left in the camera
    x.UseHardwareTables(1024);
    x.SetTable(0, std::vector<uint32_t>(1024, 0u));
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.DeviceTable(0, 1024), std::vector<uint32_t>(1024, 0u));
}

TEST(XHardwareLUT, AFailedWriteIsTriedAgainWithTheNextRequest) {
    struct Row {
        const char* fault;
        const char* failing;
    };
    // Both failures must leave the table unwritten. If the selector is refused, writing the table
    // anyway could put it under whichever selector value was active before.
    for (const Row& row : {Row{"a refused LUTValueAll write", "LUTValueAll"},
                           Row{"a refused LUTSelector write", "LUTSelector"}}) {
        SCOPED_TRACE(row.fault);
        XCamera x;
        x.UseHardwareTables(1024);
        // Exactly one write fails, so the first capture meets the error and the second one finds a
        // working camera.
        x.FailWritesTo(x.Address(row.failing), 1);
        ASSERT_TRUE(x.Capture()) << "the request is captured all the same";
        EXPECT_EQ(x.DeviceTable(0, 1024), std::vector<uint32_t>(1024, 0u));
        x.ClearLogs();
        // No property is set between the two captures, so the table arrives only if the driver did
        // not record the failed write as done.
        ASSERT_TRUE(x.Capture());
        EXPECT_EQ(x.DeviceTable(0, 1024), ExpectedTable(0, 1024));
        // One write, because a complete table goes to LUTValueAll as one block and not entry by
        // entry.
        EXPECT_EQ(x.WritesTo("LUTValueAll", 4096), 1);
    }
}

TEST(XHardwareLUT, AnUnchangedSettingWithTablesWritesNothing) {
    XCamera x;
    x.UseHardwareTables(1024);
    x.Device().Set(kHDR + std::string("HDREnable"), "On");
    ASSERT_TRUE(x.Capture());
    ASSERT_EQ(x.DeviceTable(0, 1024), ExpectedTable(0, 1024));
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());
    // The selector and index registers are in the list too: even selecting is unwanted when no
    // value behind the selector has changed.
    for (const char* feature : {"LUTSelector", "LUTEnable", "HDREnable", "HDRMode", "HDRParameterIndex"})
        EXPECT_EQ(x.WritesTo(feature), 0) << feature;
    EXPECT_EQ(x.WritesTo("LUTValueAll", 4096), 0);

    x.Device().Set(std::string(kLUT) + "LUTEnable", "Off");
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.WritesTo("LUTEnable"), 1) << "LUTEnable 0 for the one LUT";
    EXPECT_EQ(x.WritesTo("LUTValueAll", 4096), 0);
}

TEST(XBurst, TheBurstFrameCountIsWrittenUnderItsTriggerSelector) {
    XCamera x;
    // The first capture brings the camera to the driver's settings, so that afterwards the log
    // shows the effect of the new count alone.
    ASSERT_TRUE(x.Capture());
    x.Device().Set("ImagingSubsystem/Setting/Base/Camera/AcquisitionBurstFrameCount", "5");
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());
    const uint64_t selector = x.Address("TriggerSelector"), count = x.Address("AcquisitionBurstFrameCount");
    std::vector<std::pair<uint64_t, uint32_t>> writes;
    // Keeps only the two registers of interest, in the order they were written; other writes of
    // the request do not matter here.
    for (const auto& w : x.Writes())
        if (w.first == selector || w.first == count)
            writes.push_back(w);
    // An ASSERT, because the checks below index the first two writes.
    ASSERT_GE(writes.size(), 2u);
    // The camera keeps a burst count per trigger selector, so the selector has to be set first or
    // the count would land under another trigger.
    EXPECT_EQ(writes[0], (std::pair<uint64_t, uint32_t>{selector, 2})) << "FrameBurstStart first";
    EXPECT_EQ(writes[1], (std::pair<uint64_t, uint32_t>{count, 5}));
    EXPECT_EQ(x.Register("AcquisitionBurstFrameCount"), 5u);
}

// ---- HDR ----------------------------------------------------------------------------------

std::string KneePoint(int i, const char* value) {
    // KneePoint(1, "HDRExposure_ppm") names the list HDRKneePoint-1. Knee points count from 0
    // here, also where the maker's registers count from 1.
    return std::string(kHDR) + "HDRKneePoints/HDRKneePoint-" + std::to_string(i) + "/" + value;
}

TEST(XHDR, TheStandardFamilyIsReadAtOpenAndWrittenKneePointByKneePoint) {
    // HDRMode Fixed2 = 2, knee point values per HDRParameterIndex element.
    XCamera x(Options{}, Registers{{"HDREnable", 1}, {"HDRMode", 2}});
    ASSERT_NE(x.Device().Find(std::string(kHDR) + "HDREnable"), prop::kInvalid);
    EXPECT_EQ(x.Device().Get(std::string(kHDR) + "HDREnable"), "On");
    EXPECT_EQ(x.Device().Get(std::string(kHDR) + "HDRMode"), "Fixed2");
    // ZKPROP_INDEX_MAX reads the upper limit of the property, not its current value: at most 2
    // knee points, 3300 mV and 1000000 ppm.
    EXPECT_EQ(prop::ReadInt(x.Device().Resolve(std::string(kHDR) + "HDRKneePointCount"), ZKPROP_INDEX_MAX),
              2);
    EXPECT_EQ(prop::ReadInt(x.Device().Resolve(KneePoint(1, "HDRControlVoltage_mV")), ZKPROP_INDEX_MAX),
              3300);
    EXPECT_EQ(prop::ReadInt(x.Device().Resolve(KneePoint(1, "HDRExposure_ppm")), ZKPROP_INDEX_MAX), 1000000);

    EXPECT_ANY_THROW(x.Device().Set(std::string(kHDR) + "HDRMode", "Fixed3")) << "the camera has Fixed0..2";
    x.Device().Set(std::string(kHDR) + "HDRMode", "User");
    x.Device().Set(std::string(kHDR) + "HDRKneePointCount", "2");
    x.Device().Set(KneePoint(0, "HDRExposure_ppm"), "250000");
    x.Device().Set(KneePoint(0, "HDRControlVoltage_mV"), "1100");
    x.Device().Set(KneePoint(1, "HDRExposure_ppm"), "500000");
    x.Device().Set(KneePoint(1, "HDRControlVoltage_mV"), "2200");
    // One above the limit of 3300 read earlier. The refused value must not replace the 2200 set
    // before, which the write check further down relies on.
    EXPECT_ANY_THROW(x.Device().Set(KneePoint(1, "HDRControlVoltage_mV"), "3301"))
        << "above the camera's limit";
    EXPECT_EQ(x.Device().Get(KneePoint(1, "HDRControlVoltage_mV")), "2200");
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());

    const uint64_t mode = x.Address("HDRMode"), index = x.Address("HDRParameterIndex");
    const uint64_t exposure = x.Address("HDRExposure_ppm"), voltage = x.Address("HDRVoltage_mV");
    std::vector<std::pair<uint64_t, uint32_t>> hdr;
    // The 8 bytes behind each address cover the elements of both knee points. Writes to other
    // registers, HDREnable among them, are left out.
    for (const auto& w : x.Writes())
        if (w.first == mode || w.first == index || (w.first >= exposure && w.first < exposure + 8) ||
            (w.first >= voltage && w.first < voltage + 8))
            hdr.push_back(w);
    // The mode comes first, then for each knee point its index before its values, since the index
    // decides which knee point the values belong to. Element 1 lies 4 bytes further on.
    const std::vector<std::pair<uint64_t, uint32_t>> expected = {
        {mode, 3},                                                // "User"
        {index, 0}, {exposure, 250000},     {voltage, 1100},      // knee point 0
        {index, 1}, {exposure + 4, 500000}, {voltage + 4, 2200}}; // knee point 1
    EXPECT_EQ(hdr, expected);
    EXPECT_EQ(x.Register("HDRVoltage_mV", 1), 2200u);
}

TEST(XHDR, AModeChangedWhileHDRWasOffIsWrittenWhenItIsSwitchedOn) {
    XCamera x(Options{}, Registers{{"HDRMode", 2}});
    // Only HDRMode was preset, so HDR opens switched off while the camera already holds mode 2.
    ASSERT_EQ(x.Device().Get(std::string(kHDR) + "HDREnable"), "Off");
    ASSERT_TRUE(x.Capture());
    x.Device().Set(std::string(kHDR) + "HDRMode", "Fixed1");
    ASSERT_TRUE(x.Capture());
    // The capture leaves Fixed1 (1) pending on the host and the camera at Fixed2 (2).
    EXPECT_EQ(x.Register("HDRMode"), 2u) << "nothing but HDREnable is written while HDR is off";
    x.Device().Set(std::string(kHDR) + "HDREnable", "On");
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.Register("HDREnable"), 1u);
    EXPECT_EQ(x.Register("HDRMode"), 1u) << "the camera must not keep the mode it had";
}

TEST(XHDR, EightKneePointsOfTheDeviceStillWriteAtMostFour) {
    // HDRParameterIndex runs from 0 to 7, which gives 8 knee points as the property's maximum.
    XCamera x(Options{{"HDRParameterIndexMax", "7"}});
    EXPECT_EQ(prop::ReadInt(x.Device().Resolve(std::string(kHDR) + "HDRKneePointCount"), ZKPROP_INDEX_MAX),
              8);
    x.Device().Set(std::string(kHDR) + "HDREnable", "On");
    x.Device().Set(std::string(kHDR) + "HDRMode", "User");
    x.Device().Set(std::string(kHDR) + "HDRKneePointCount", "8");
    for (int i = 0; i < 8; ++i)
        x.Device().Set(KneePoint(i, "HDRControlVoltage_mV"), std::to_string(100 * (i + 1)));
    ASSERT_TRUE(x.Capture());
    // Elements 0 to 3 hold 100, 200, 300 and 400; elements 4 to 7 stay 0 although the application
    // set 500 to 800 for them.
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(x.Register("HDRVoltage_mV", i), i < 4 ? 100 * (i + 1) : 0u) << "knee point " << i;
}

TEST(XHDR, TheMakerPresetsMapBothWaysAndItsKneePointsFollowTheSelector) {
    struct Open {
        const char* fault;
        uint32_t preset;
        const char* mode;
    };
    for (const Open& row :
         {Open{"preset 0 reads as Fixed0, not as User", 0, "Fixed0"},
          Open{"preset 2 reads as Fixed2", 2, "Fixed2"}, Open{"the user preset reads as User", 3, "User"}}) {
        SCOPED_TRACE(row.fault);
        // Registers zkHDR...1 and zkHDR...2 belong to knee points 0 and 1, so the 1500 in
        // zkHDRVoltage2 must show up in HDRKneePoint-1.
        XCamera x(Options{{"HDRFamilies", "Maker"}},
                  {{"zkHDREnable", 1}, {"zkHDRPreset", row.preset}, {"zkHDRVoltage2", 1500}});
        EXPECT_EQ(x.Device().Get(std::string(kHDR) + "HDREnable"), "On");
        EXPECT_EQ(x.Device().Get(std::string(kHDR) + "HDRMode"), row.mode);
        EXPECT_EQ(
            prop::ReadInt(x.Device().Resolve(std::string(kHDR) + "HDRKneePointCount"), ZKPROP_INDEX_MAX), 2);
        EXPECT_EQ(x.Device().Get(KneePoint(1, "HDRControlVoltage_mV")), "1500");
    }

    // Starts from preset 2, so that the 0 expected for Fixed0 proves a write and is not just the
    // value after a reset.
    XCamera x(Options{{"HDRFamilies", "Maker"}}, Registers{{"zkHDRPreset", 2}});
    x.Device().Set(std::string(kHDR) + "HDREnable", "On");
    x.Device().Set(std::string(kHDR) + "HDRMode", "Fixed0");
    ASSERT_TRUE(x.Capture());
    EXPECT_EQ(x.Register("zkHDREnable"), 1u);
    EXPECT_EQ(x.Register("zkHDRPreset"), 0u) << "Fixed0 selects zkDualKneePoint0";

    x.Device().Set(std::string(kHDR) + "HDRMode", "User");
    x.Device().Set(std::string(kHDR) + "HDRKneePointCount", "2");
    x.Device().Set(KneePoint(0, "HDRExposure_ppm"), "100000");
    x.Device().Set(KneePoint(0, "HDRControlVoltage_mV"), "900");
    x.Device().Set(KneePoint(1, "HDRExposure_ppm"), "300000");
    x.Device().Set(KneePoint(1, "HDRControlVoltage_mV"), "1800");
    x.ClearLogs();
    ASSERT_TRUE(x.Capture());
    // Unlike the standard family, each knee point has registers of its own here, so the selector
    // is written once, after the preset and ahead of all four values.
    const std::vector<std::string> order = {"zkHDRPreset",   "zkHDRSelector",  "zkHDRExposure1",
                                            "zkHDRVoltage1", "zkHDRExposure2", "zkHDRVoltage2"};
    // Turns addresses back into names, which keeps other writes out and makes a wrong order
    // readable in the failure message.
    std::map<uint64_t, std::string> names;
    for (const std::string& f : order)
        names[x.Address(f)] = f;
    std::vector<std::string> written;
    std::vector<uint32_t> values;
    for (const auto& w : x.Writes())
        if (names.count(w.first)) {
            written.push_back(names[w.first]);
            values.push_back(w.second);
        }
    EXPECT_EQ(written, order);
    // 3 is the user preset and 0 the selector value; the exposure and voltage of each knee point
    // follow in pairs.
    EXPECT_EQ(values, (std::vector<uint32_t>{3, 0, 100000, 900, 300000, 1800}));
}

TEST(XHDR, HDRControlFollowsWhicheverFamilyIsComplete) {
    struct Row {
        const char* fault;
        const char* families;
        bool hdrControl;
        int kneePoints;
    };
    // HDRParameterIndex 0..3: four standard knee points against the maker's two.
    for (const Row& row : {Row{"the standard family is used when both are there", "Both", true, 4},
                           Row{"the standard family alone", "Standard", true, 4},
                           Row{"the maker family alone", "Maker", true, 2},
                           Row{"no family: no HDRControl", "None", false, 0}}) {
        SCOPED_TRACE(row.fault);
        XCamera x(Options{{"HDRFamilies", row.families}, {"HDRParameterIndexMax", "3"}});
        // An ASSERT on presence in both directions: the list must be there for a complete family
        // and absent without one.
        ASSERT_EQ(x.Device().Find(std::string(kHDR) + "HDREnable") != prop::kInvalid, row.hdrControl);
        if (row.hdrControl) {
            EXPECT_EQ(
                prop::ReadInt(x.Device().Resolve(std::string(kHDR) + "HDRKneePointCount"), ZKPROP_INDEX_MAX),
                row.kneePoints);
        }
        // Checked for each row, so a camera without any HDR registers must still capture.
        EXPECT_TRUE(x.Capture());
    }
}

} // namespace
