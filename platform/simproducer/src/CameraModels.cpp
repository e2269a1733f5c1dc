/*
 * Fills a FeatureTable with the features a virtual camera shows, one function per feature
 * category, and adapts that table to options afterwards. BuildCameraTable derives a maker flag
 * from the camera's model and passes it down, so the standard and the maker's cameras share most
 * rows and differ in names, entries, ranges and extra groups. Rows refer to each other by name, as
 * selectors, limits, formula inputs or ports, so a renamed feature must be renamed in those
 * strings too. ApplyXLineFeatureShape changes rows that MakerControls created and therefore needs
 * a table already built for a maker's camera.
 */
#include "CameraModels.h"

#include "Jpeg.h"
#include "TableBuilder.h"

#include "Error.h"

#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <stdexcept>

namespace zksim {
namespace {

// Values are the PFNC or GigE Vision codes themselves, not running numbers, because PayloadSize
// takes the bits per pixel out of bits 16 to 23: Mono12p, 0x010C0047, has 0x0C there, so 12 bits.
// The PixelFormat feature and the ChunkPixelFormat row both use this list.
const std::initializer_list<std::pair<const char*, int64_t>> kPixelFormats = {
    {"Mono8", 0x01080001},
    {"Mono10", 0x01100003},
    {"Mono12", 0x01100005},
    {"Mono16", 0x01100007},
    {"Mono10Packed", 0x010C0004},
    {"Mono12Packed", 0x010C0006},
    {"Mono10p", 0x010A0046},
    {"Mono12p", 0x010C0047},
    {"BayerGR8", 0x01080008},
    {"BayerRG8", 0x01080009},
    {"BayerGB8", 0x0108000A},
    {"BayerBG8", 0x0108000B},
    {"BayerRG12", 0x01100011},
    {"BayerRG12p", 0x010C0059},
    {"RGB8", 0x02180014},
    {"BGR8", 0x02180015},
    {"YUV422_8", 0x02100032},
    {"YUV422_8_UYVY", 0x0210001F},
    {"YUV411_8_UYYVYY", 0x020C001E},
};

// Eight upper-case hex digits without a 0x prefix, padded with zeros: 0x1A becomes "0000001A". The
// buffer holds the digits and the terminator with room to spare.
std::string HexId(uint32_t id) {
    char text[16];
    std::snprintf(text, sizeof text, "%08" PRIX32, id);
    return text;
}

// The identity strings are fixed text on every camera, but on a GigE Vision camera they are also
// tied to the bootstrap register that holds the same string. The lengths given (32, 48 and 16
// bytes) are the sizes of those registers, so they must not be changed freely.
void DeviceControl(FeatureTable& t, const CameraIdentity& id, bool maker) {
    const bool gev = id.IsGigE();
    Cat(t, "DeviceControl", "Root").Display("Device Control");
    auto text = [&](const char* fid, uint32_t len, uint64_t gevAddress, const std::string& value) {
        Row r = Str(t, fid, "DeviceControl", len).RO().Text(value);
        if (gev)
            r.At(gevAddress);
        return r;
    };
    text("DeviceVendorName", 32, kGevManufacturer, id.vendor).Tip("Name of the manufacturer of the device.");
    text("DeviceModelName", 32, kGevModel, id.modelName).Tip("Model of the device.");
    text("DeviceManufacturerInfo", 48, kGevManufacturerInfo, id.manufacturerInfo);
    text("DeviceVersion", 32, kGevDeviceVersion, id.version);
    // Has no address even on GigE Vision, since the bootstrap registers have no field for a
    // firmware version of its own.
    Str(t, "DeviceFirmwareVersion", "DeviceControl", 32).RO().Text(id.firmwareVersion);
    text("DeviceSerialNumber", 16, kGevSerial, id.serial);
    {
        // The one identity string a consumer may write; it therefore lacks RO() and is marked as
        // streamable, so it belongs to the settings that are saved and restored.
        Row r = Str(t, "DeviceUserID", "DeviceControl", 16).Text(id.userName).Stream();
        if (gev)
            r.At(kGevUserName);
    }
    Enum(t, "DeviceScanType", "DeviceControl").RO().Entries({{"Areascan", 0}});
    if (maker) {
        Enum(t, "SensorType", "DeviceControl").RO().Entries({{"CMOS", 0}, {"CCD", 1}});
        Bool(t, "DeviceRegistersValid", "DeviceControl").RO().Def(1).Expert();
        Int(t, "DeviceSensorRevision", "DeviceControl").RO().Def(2).Expert();
        Enum(t, "zkDeviceSensorColorMode", "DeviceControl")
            .RO()
            .Entries({{"Grey", 0}, {"BayerMosaic", 1}, {"zkBayerMosaicRGBW", 2}})
            .Def(1);
        Enum(t, "zkDeviceFirmwareSource", "DeviceControl")
            .RO()
            .Entries({{"ProgramSection", 0}, {"BootSection", 1}});
        Enum(t, "zkDeviceSensorName", "DeviceControl").RO().Entries({{"zkSensorA", 0}, {"zkSensorB", 1}});
    }
    // Write-only, as cameras declare it: the camera is gone before it could
    // answer whether the reset is done.
    Cmd(t, "DeviceReset", "DeviceControl").WO().Guru().Tip("Resets the device; it is gone for a moment.");
    Cmd(t, "TimestampLatch", "DeviceControl").Expert();
    Cmd(t, "TimestampReset", "DeviceControl").Expert();
    // Changes when TimestampLatch runs, not when it is written itself, so a cached value would be
    // stale. Eight bytes, since a 32-bit nanosecond counter would wrap after about 4.3 seconds.
    Int(t, "TimestampLatchValue", "DeviceControl").RO().Len(8).NoCache().Expert();
}

// Width and OffsetX limit each other through the helper formulas below, and Height and OffsetY do
// the same, so that the region of interest stays on the sensor. Because of this the order of
// writes matters: at full width the largest OffsetX is 0, so a consumer has to reduce Width before
// it can move the region.
void ImageFormatControl(FeatureTable& t, bool maker) {
    Cat(t, "ImageFormatControl", "Root").Display("Image Format Control");
    // Both widths are multiples of 16 and both heights multiples of 2, so the full sensor size is
    // itself a valid step of Width and Height.
    const int64_t sw = maker ? 1936 : 2448, sh = maker ? 1216 : 2048;
    Int(t, "SensorWidth", "ImageFormatControl").RO().Def(sw);
    Int(t, "SensorHeight", "ImageFormatControl").RO().Def(sh);
    Int(t, "WidthMax", "ImageFormatControl").RO().Def(sw);
    Int(t, "HeightMax", "ImageFormatControl").RO().Def(sh);
    Int(t, "Width", "ImageFormatControl")
        .Range(16, sw, 16)
        .PMax("WidthAvailable")
        .Def(maker ? sw : 640)
        .Stream()
        .Locked()
        .Unit("px");
    Int(t, "Height", "ImageFormatControl")
        .Range(2, sh, 2)
        .PMax("HeightAvailable")
        .Def(maker ? sh : 480)
        .Stream()
        .Locked()
        .Unit("px");
    // The fixed upper limit leaves room for the smallest width: 2448 - 16 = 2432. The limit in
    // force is OffsetXMax, which follows the current Width. Unlike Width, the offsets do not
    // affect the payload size and are not marked Locked.
    Int(t, "OffsetX", "ImageFormatControl").Range(0, sw - 16, 16).PMax("OffsetXMax").Stream().Unit("px");
    Int(t, "OffsetY", "ImageFormatControl").Range(0, sh - 2, 2).PMax("OffsetYMax").Stream().Unit("px");
    // With OffsetX at 160 on the standard camera, WidthAvailable is 2448 - 160 = 2288.
    Knife(t, "WidthAvailable", "", "WM - OX", {{"WM", "WidthMax"}, {"OX", "OffsetX"}}).Invisible();
    Knife(t, "HeightAvailable", "", "HM - OY", {{"HM", "HeightMax"}, {"OY", "OffsetY"}}).Invisible();
    // The opposite direction: a Width of 640 on the standard camera leaves offsets up to 2448 -
    // 640 = 1808, again a multiple of 16.
    Knife(t, "OffsetXMax", "", "WM - W", {{"WM", "WidthMax"}, {"W", "Width"}}).Invisible();
    Knife(t, "OffsetYMax", "", "HM - H", {{"HM", "HeightMax"}, {"H", "Height"}}).Invisible();
    // Multi-part buffers: a Mono8 copy of the image and a JPEG part besides it.
    Bool(t, "zkComponentSecondImageEnable", "ImageFormatControl").Stream().Locked().Expert();
    Bool(t, "zkComponentJpegEnable", "ImageFormatControl").Stream().Locked().Expert();
    Row pf = Enum(t, "PixelFormat", "ImageFormatControl").Entries(kPixelFormats).Stream().Locked();
    // BayerRG8 for the maker's cameras, in agreement with the PixelColorFilter default (BayerRG)
    // and the colour mode in DeviceControl; Mono8 for the standard camera.
    pf.Def(maker ? 0x01080009 : 0x01080001);
    if (maker) {
        pf.Entries({{"Mono8s", 0x01080002}});
        Enum(t, "PixelColorFilter", "ImageFormatControl")
            .RO()
            .Entries({{"None", 0}, {"BayerRG", 1}, {"BayerGB", 2}, {"BayerGR", 3}, {"BayerBG", 4}})
            .Def(1);
        Int(t, "BinningHorizontal", "ImageFormatControl").Range(1, 4).Def(1).Stream().Locked();
        Int(t, "BinningVertical", "ImageFormatControl").Range(1, 4).Def(1).Stream().Locked();
        Enum(t, "SensorTaps", "ImageFormatControl").Entries({{"One", 0}, {"Two", 1}}).Stream();
        Enum(t, "PartialScanMode", "ImageFormatControl").Entries({{"Off", 0}, {"On", 1}}).Stream();
        Enum(t, "TestImageSelector", "ImageFormatControl")
            .Entries({{"Off", 0}, {"TestImage1", 1}, {"TestImage2", 2}})
            .Stream();
    }
}

void AcquisitionControl(FeatureTable& t, bool maker) {
    Cat(t, "AcquisitionControl", "Root").Display("Acquisition Control");
    Enum(t, "AcquisitionMode", "AcquisitionControl")
        .Entries({{"Continuous", 0}, {"SingleFrame", 1}, {"MultiFrame", 2}})
        .Stream()
        .Locked();
    Cmd(t, "AcquisitionStart", "AcquisitionControl");
    Cmd(t, "AcquisitionStop", "AcquisitionControl");
    Int(t, "AcquisitionFrameCount", "AcquisitionControl").Range(1, 65535).Def(1).Stream();
    if (maker) {
        Int(t, "AcquisitionBurstFrameCount", "AcquisitionControl").Range(1, 255).Def(1).Stream();
        // The enable switch has a different name on each kind of camera while AcquisitionFrameRate
        // itself is common to both, so a consumer has to look for either name.
        Bool(t, "zkAcquisitionFrameRateEnable", "AcquisitionControl").Stream();
    } else {
        Bool(t, "AcquisitionFrameRateEnable", "AcquisitionControl").Stream();
    }
    Flt(t, "AcquisitionFrameRate", "AcquisitionControl").FRange(1, 1000).FDef(30).Unit("Hz").Stream();

    // The trigger features below name TriggerSelector as their selector, so what they read and
    // write belongs to the trigger currently selected. The maker's third entry, FrameBurstStart,
    // goes with AcquisitionBurstFrameCount, which the standard camera does not have either.
    Row sel = Enum(t, "TriggerSelector", "AcquisitionControl").Stream();
    if (maker)
        sel.Entries({{"FrameStart", 0}, {"AcquisitionStart", 1}, {"FrameBurstStart", 2}});
    else
        sel.Entries({{"FrameStart", 0}, {"AcquisitionStart", 1}});
    Enum(t, "TriggerMode", "AcquisitionControl")
        .Entries({{"Off", 0}, {"On", 1}})
        .Sel({"TriggerSelector"})
        .Stream();
    // Software takes the value 0, so each line's value is its number plus one: Line0 is 1 and
    // Line3 is 4. LineSelector in DigitalIOControl numbers its lines from 0, so the two values
    // must not be mixed.
    Row src = Enum(t, "TriggerSource", "AcquisitionControl").Sel({"TriggerSelector"}).Stream();
    if (maker)
        src.Entries({{"Software", 0}, {"Line0", 1}, {"Line1", 2}, {"Line2", 3}, {"Line3", 4}});
    else
        src.Entries({{"Software", 0}, {"Line0", 1}, {"Line1", 2}});
    Enum(t, "TriggerActivation", "AcquisitionControl")
        .Entries({{"RisingEdge", 0}, {"FallingEdge", 1}, {"AnyEdge", 2}, {"LevelHigh", 3}, {"LevelLow", 4}})
        .Sel({"TriggerSelector"})
        .Stream();
    Cmd(t, "TriggerSoftware", "AcquisitionControl").Sel({"TriggerSelector"});
    Flt(t, "TriggerDelay", "AcquisitionControl").FRange(0, 1e6).Unit("us").Sel({"TriggerSelector"}).Stream();
    // The default 1 is Timed in both lists below; an entry inserted ahead of it would have to
    // leave that value alone.
    Row mode = Enum(t, "ExposureMode", "AcquisitionControl").Stream().Def(1);
    if (maker)
        mode.Entries({{"Off", 0}, {"Timed", 1}, {"TriggerWidth", 2}, {"zkOverlapped", 3}});
    else
        mode.Entries({{"Off", 0}, {"Timed", 1}, {"TriggerWidth", 2}});
    // From 10 us to 10 s. The default of 10 ms fits well within the 33 ms frame period of the
    // default rate of 30 Hz.
    Flt(t, "ExposureTime", "AcquisitionControl").FRange(10, 1e7).FDef(10000).Unit("us").Stream();
    Enum(t, "ExposureAuto", "AcquisitionControl")
        .Entries({{"Off", 0}, {"Once", 1}, {"Continuous", 2}})
        .Stream();
}

void AnalogControl(FeatureTable& t, bool maker) {
    Cat(t, "AnalogControl", "Root").Display("Analog Control");
    // Entry 0 is called AnalogAll on the maker's cameras and All on the standard one, so a
    // consumer that selects by name must know both.
    Row gainSelector =
        Enum(t, "GainSelector", "AnalogControl").Entries({{maker ? "AnalogAll" : "All", 0}}).Stream();
    if (maker)
        gainSelector.Entries({{"DigitalAll", 1}}); // a Gain of its own per entry
    Flt(t, "Gain", "AnalogControl").FRange(0, 24, maker ? 0.1 : 0).Unit("dB").Sel({"GainSelector"}).Stream();
    Enum(t, "GainAuto", "AnalogControl").Entries({{"Off", 0}, {"Once", 1}, {"Continuous", 2}}).Stream();
    Flt(t, "BlackLevel", "AnalogControl").FRange(0, 255).FDef(16).Stream();
    if (!maker)
        return;
    Enum(t, "BalanceWhiteAuto", "AnalogControl")
        .Entries({{"Off", 0}, {"Once", 1}, {"Continuous", 2}})
        .Stream();
    // A category inside AnalogControl, not under Root. MakerExtraControls adds its light control
    // rows to it later.
    Cat(t, "zkAutoControlParameters", "AnalogControl").Expert();
    const char* cat = "zkAutoControlParameters";
    Int(t, "zkGainAutoDelayImages", cat).Range(0, 10).Stream();
    Int(t, "zkExposureAutoDelayImages", cat).Range(0, 10).Stream();
    Enum(t, "zkGainAutoSpeed", cat).Entries({{"Slow", 0}, {"Medium", 1}, {"Fast", 2}}).Def(1).Stream();
    Enum(t, "zkExposureAutoSpeed", cat).Entries({{"Slow", 0}, {"Medium", 1}, {"Fast", 2}}).Def(1).Stream();
    Int(t, "zkExposureAutoAverageGrey", cat).Range(0, 100).Def(50).Unit("%").Stream();
    // These limits span the same ranges as Gain and ExposureTime. By default gain may use its
    // whole range, 0 to 24 dB, while exposure is held to 100 ms of the possible 10 s.
    Flt(t, "zkGainAutoLowerLimit", cat).FRange(0, 24).Unit("dB").Stream();
    Flt(t, "zkGainAutoUpperLimit", cat).FRange(0, 24).FDef(24).Unit("dB").Stream();
    Flt(t, "zkExposureAutoLowerLimit", cat).FRange(10, 1e7).FDef(10).Unit("us").Stream();
    Flt(t, "zkExposureAutoUpperLimit", cat).FRange(10, 1e7).FDef(100000).Unit("us").Stream();
    Enum(t, "SharpnessMode", "AnalogControl").Entries({{"Off", 0}, {"On", 1}}).Stream();
    Int(t, "SharpnessRaw", "AnalogControl").Range(0, 255).Stream();
    // The firmware takes only some of the levels its range shows.
    Int(t, "zkNoiseReductionLevel", "AnalogControl").Range(0, 7).Refuses({5, 7}).Stream();
}

// The S line's three lines: inputs Line1 and Line3, output Line2. Its line
// sources have the values the feature set writes literally (3: internal VD).
void DigitalIOControlS(FeatureTable& t) {
    Cat(t, "DigitalIOControl", "Root").Display("Digital I/O Control");
    const char* cat = "DigitalIOControl";
    // Values equal the line numbers and begin at 1. The explicit default is needed because 0 is no
    // entry here, while in DigitalIOControl it is Line0.
    Enum(t, "LineSelector", cat).Entries({{"Line1", 1}, {"Line2", 2}, {"Line3", 3}}).Def(1);
    Enum(t, "LineMode", cat).Entries({{"Input", 0}, {"Output", 1}}).Sel({"LineSelector"}).Stream();
    Bool(t, "LineInverter", cat).Sel({"LineSelector"}).Stream();
    Bool(t, "LineStatus", cat).RO().NoCache().Sel({"LineSelector"});
    // Value 2 is left out so that the remaining sources keep the numbers they have in
    // DigitalIOControl.
    Enum(t, "LineSource", cat)
        .Entries({{"Off", 0}, {"ExposureActive", 1}, {"zkInternalVD", 3}, {"UserOutput0", 4}})
        .Sel({"LineSelector"})
        .Stream();
    Enum(t, "LineFormat", cat).RO().Entries({{"TTL", 0}, {"OptoCoupled", 1}}).Sel({"LineSelector"});
    Enum(t, "UserOutputSelector", cat).Entries({{"UserOutput0", 0}});
    Bool(t, "UserOutputValue", cat).Sel({"UserOutputSelector"}).Stream();
}

// Nodes both maker lines have beside the standard ones: the light control
// adjustment, the line update and threshold, and the on-camera sequencer.
void MakerExtraControls(FeatureTable& t) {
    // Hangs its rows under zkAutoControlParameters and DigitalIOControl, two categories that exist
    // on the maker's cameras only, so it must not be called for a standard camera.
    Enum(t, "ALCAdjustMode", "zkAutoControlParameters").Entries({{"Off", 0}, {"On", 1}}).Stream();
    Int(t, "ALCAdjustRaw", "zkAutoControlParameters").Range(0, 255).Def(128).Stream();
    Cmd(t, "LineUpdate", "DigitalIOControl");
    Int(t, "LineThreshold", "DigitalIOControl").Range(0, 4095).Def(2048).Stream();
    Cat(t, "HRTCControl", "Root").Guru();
    Int(t, "HRTCSelector", "HRTCControl").Range(0, 1);
    Int(t, "HRTCProgramSizeMax", "HRTCControl").RO().Def(256);
    Int(t, "HRTCWaitClocksMax", "HRTCControl").RO().Def(65535);
    Int(t, "HRTCClockFrequency", "HRTCControl").RO().Def(1000000);
    Int(t, "HRTCActive", "HRTCControl").Range(0, 1);
    Int(t, "HRTCVersion", "HRTCControl").RO().Def(1);
    // Its 256 bytes agree with the size HRTCProgramSizeMax reports; change both together.
    Reg(t, "HRTCProgram", "HRTCControl", 256);
}

void DigitalIOControl(FeatureTable& t) {
    Cat(t, "DigitalIOControl", "Root").Display("Digital I/O Control");
    const char* cat = "DigitalIOControl";
    Enum(t, "LineSelector", cat).Entries({{"Line0", 0}, {"Line1", 1}, {"Line2", 2}, {"Line3", 3}});
    Enum(t, "LineMode", cat).Entries({{"Input", 0}, {"Output", 1}}).Sel({"LineSelector"}).Stream();
    Bool(t, "LineInverter", cat).Sel({"LineSelector"}).Stream();
    // Reflects the state of an input or output that can change at any time, so it is read afresh
    // on each access.
    Bool(t, "LineStatus", cat).RO().NoCache().Sel({"LineSelector"});
    Enum(t, "LineSource", cat)
        .Entries({{"Off", 0},
                  {"ExposureActive", 1},
                  {"zkExposureAndAcquisitionActive", 2},
                  {"zkInternalVD", 3},
                  {"UserOutput0", 4},
                  {"UserOutput1", 5},
                  {"zkTemperatureOutOfRange", 6}})
        .Sel({"LineSelector"})
        .Stream();
    Enum(t, "LineFormat", cat).RO().Entries({{"TTL", 0}, {"OptoCoupled", 1}}).Sel({"LineSelector"});
    Enum(t, "UserOutputSelector", cat).Entries({{"UserOutput0", 0}, {"UserOutput1", 1}});
    Bool(t, "UserOutputValue", cat).Sel({"UserOutputSelector"}).Stream();
}

// Gives each chunk two rows: a port that carries the chunk ID, and a feature that reads from
// offset 0 of that port. A consumer attaches the chunk data of a buffer to the ports and then
// reads the features like ordinary ones. ChunkSelector also offers Image, which is the picture
// itself and so has no feature here.
void ChunkControl(FeatureTable& t, const CameraIdentity& id, bool maker) {
    Cat(t, "ChunkDataControl", "Root").Display("Chunk Data Control").Expert();
    Bool(t, "ChunkModeActive", "ChunkDataControl").Stream().Locked();
    Row sel = Enum(t, "ChunkSelector", "ChunkDataControl")
                  .Entries({{"Image", 0},
                            {"Timestamp", 1},
                            {"FrameID", 2},
                            {"ExposureTime", 3},
                            {"Gain", 4},
                            {"Width", 5},
                            {"Height", 6},
                            {"OffsetX", 7},
                            {"OffsetY", 8},
                            {"PixelFormat", 9}});
    if (maker)
        sel.Entries({{"VideoChannel", 10}});
    // One switch per ChunkSelector entry, on by default, so turning on ChunkModeActive is enough
    // to have the chunks enabled.
    Bool(t, "ChunkEnable", "ChunkDataControl").Sel({"ChunkSelector"}).Stream().Locked().Def(1);

    Cat(t, "ChunkData", "Root").Display("Chunk Data").Expert();
    struct Chunk {
        const char* feature;
        const char* port;
        uint32_t chunkId;
        Kind kind;
        uint32_t length;
    };
    // Kind and length describe the bytes in the chunk, so they have to match what is written into
    // the trailer. Timestamp and frame ID take 8 bytes; sizes, offsets and the pixel format take
    // 4. With a further chunk, kMaxChunkTrailer must still cover the whole trailer, since
    // PayloadSize adds just that constant.
    std::vector<Chunk> chunks = {
        {"ChunkTimestamp", "ChunkTimestampPort", kChunkTimestamp, Kind::Integer, 8},
        {"ChunkFrameID", "ChunkFrameIDPort", kChunkFrameID, Kind::Integer, 8},
        {"ChunkExposureTime", "ChunkExposureTimePort", kChunkExposureTime, Kind::Float, 8},
        {"ChunkGain", "ChunkGainPort", kChunkGain, Kind::Float, 8},
        {"ChunkWidth", "ChunkWidthPort", kChunkWidth, Kind::Integer, 4},
        {"ChunkHeight", "ChunkHeightPort", kChunkHeight, Kind::Integer, 4},
        {"ChunkOffsetX", "ChunkOffsetXPort", kChunkOffsetX, Kind::Integer, 4},
        {"ChunkOffsetY", "ChunkOffsetYPort", kChunkOffsetY, Kind::Integer, 4},
        {"ChunkPixelFormat", "ChunkPixelFormatPort", kChunkPixelFormat, Kind::Enumeration, 4},
    };
    if (maker)
        chunks.push_back(
            {"ChunkVideoChannel", "ChunkVideoChannelPort", kChunkVideoChannel, Kind::Integer, 4});
    for (const Chunk& c : chunks) {
        PortRow(t, c.port).Invisible().d.chunkId = HexId(c.chunkId);
        // Not cached, because the value changes with each buffer although no feature was written.
        Row r = Add(t, c.kind, c.feature, "ChunkData").Len(c.length).OnPort(c.port, 0).NoCache();
        if (c.kind == Kind::Enumeration)
            r.Entries(kPixelFormats);
        // One range serves both float chunks; its upper end is the largest ExposureTime, 1e7 us,
        // and far above the largest Gain.
        if (c.kind == Kind::Float)
            r.FRange(0, 1e7);
    }
    (void)id;
}

void EventControl(FeatureTable& t) {
    Cat(t, "EventControl", "Root").Display("Event Control").Expert();
    Enum(t, "EventSelector", "EventControl").Entries({{"ExposureEnd", 0}, {"AcquisitionEnd", 1}});
    Enum(t, "EventNotification", "EventControl")
        .Entries({{"Off", 0}, {"On", 1}})
        .Sel({"EventSelector"})
        .Stream();
    struct Event {
        const char* name;
        uint16_t id;
    };
    // All names are derived from the event's name: ExposureEnd gives the category
    // EventExposureEndData, the port EventExposureEndPort and the features EventExposureEnd,
    // EventExposureEndFrameID and EventExposureEndTimestamp.
    for (const Event& e :
         {Event{"ExposureEnd", kEventExposureEnd}, Event{"AcquisitionEnd", kEventAcquisitionEnd}}) {
        const std::string n = e.name;
        const std::string cat = "Event" + n + "Data";
        const std::string port = "Event" + n + "Port";
        Cat(t, cat, "EventControl");
        char hex[8];
        // The event ID goes on the port as four hex digits, so that an arriving event can be
        // matched to the port its data belongs to.
        std::snprintf(hex, sizeof hex, "%04X", e.id);
        PortRow(t, port).Invisible().d.eventId = hex;
        // The event data is the GigE Vision event record: event id at 2,
        // block (frame) id at 6, timestamp at 8.
        Int(t, "Event" + n, cat).Len(2).OnPort(port, 2).NoCache();
        // Only 16 bits wide, as the block ID in that record is, while ChunkFrameID has 64. The two
        // cannot be equal for frame numbers above 65535.
        Int(t, "Event" + n + "FrameID", cat).Len(2).OnPort(port, 6).NoCache();
        Int(t, "Event" + n + "Timestamp", cat).Len(8).OnPort(port, 8).NoCache();
    }
}

void UserSetControl(FeatureTable& t) {
    Cat(t, "UserSetControl", "Root").Display("User Set Control");
    // The selector and UserSetDefault share one list, so a set's number means the same in both.
    const std::initializer_list<std::pair<const char*, int64_t>> sets = {
        {"Default", 0}, {"UserSet1", 1}, {"UserSet2", 2}};
    Enum(t, "UserSetSelector", "UserSetControl").Entries(sets);
    Cmd(t, "UserSetLoad", "UserSetControl");
    Cmd(t, "UserSetSave", "UserSetControl");
    Enum(t, "UserSetDefault", "UserSetControl").Entries(sets);
}

void FileAccessControl(FeatureTable& t, bool maker) {
    Cat(t, "FileAccessControl", "Root").Display("File Access Control").Guru();
    const char* cat = "FileAccessControl";
    // UserFile is 1 on the maker's cameras but 0 on the standard one, where it is the only file.
    // Select files by name rather than by number.
    Row files = Enum(t, "FileSelector", cat);
    if (maker)
        files.Entries({{"DeviceFirmware", 0}, {"UserFile", 1}});
    else
        files.Entries({{"UserFile", 0}});
    Row ops = Enum(t, "FileOperationSelector", cat)
                  .Entries({{"Open", 0}, {"Close", 1}, {"Read", 2}, {"Write", 3}, {"Delete", 4}});
    if (maker)
        ops.Entries({{"ZkFlashWrite", 5}});
    Enum(t, "FileOpenMode", cat).Entries({{"Read", 0}, {"Write", 1}, {"ReadWrite", 2}});
    Reg(t, "FileAccessBuffer", cat, 512).NoCache(); // a read operation fills it
    // Offset, length and buffer together move a file in pieces: 1300 bytes take three operations,
    // at offsets 0, 512 and 1024, the last with a length of 276. The offset may go up to 16 MiB.
    Int(t, "FileAccessOffset", cat).Range(0, 16 * 1024 * 1024);
    // The limit is the size of FileAccessBuffer; the two must change together.
    Int(t, "FileAccessLength", cat).Range(0, 512);
    Cmd(t, "FileOperationExecute", cat);
    Enum(t, "FileOperationStatus", cat).RO().NoCache().Entries({{"Success", 0}, {"Failure", 1}});
    Int(t, "FileOperationResult", cat).RO().NoCache();
    Int(t, "FileSize", cat).RO().NoCache();
}

// PayloadSize and TLParamsLocked exist for every transport layer; everything after the IsGigE
// check describes GigE Vision registers and is left out for other cameras. For the standard
// camera's defaults, 640 x 480 in Mono8 without chunks, the formula gives (2457600 + 7) / 8, which
// is 307200 whole bytes. Its four inputs are all marked Locked, since a change during acquisition
// would alter the size of buffers already allocated.
void TransportLayerControl(FeatureTable& t, const CameraIdentity& id, bool maker) {
    Cat(t, "TransportLayerControl", "Root").Display("Transport Layer Control");
    const char* cat = "TransportLayerControl";
    // PayloadSize follows the format: bits per pixel are bits 16 to 23 of a
    // PFNC code; chunk mode reserves room for the chunk trailer.
    Knife(t, "PayloadSize", cat,
          "(W * H * ((PF >> 16) & 255) + 7) / 8 + CM * " + std::to_string(kMaxChunkTrailer),
          {{"W", "Width"}, {"H", "Height"}, {"PF", "PixelFormat"}, {"CM", "ChunkModeActive"}})
        .Unit("B");
    Int(t, "TLParamsLocked", cat).Range(0, 1).Invisible();
    if (!id.IsGigE())
        return;
    // Eight bytes from the high register take in the low one that follows it, giving the six
    // address bytes in the low 48 bits.
    Int(t, "GevMACAddress", cat).RO().At(kGevMacHigh).Len(8).Repr("MACAddress");
    Int(t, "GevCurrentIPAddress", cat).RO().At(kGevCurrentIp).Repr("IPV4Address");
    Int(t, "GevCurrentSubnetMask", cat).RO().At(kGevSubnet).Repr("IPV4Address");
    Int(t, "GevCurrentDefaultGateway", cat).RO().At(kGevGateway).Repr("IPV4Address");
    Int(t, "GevHeartbeatTimeout", cat).At(kGevHeartbeat).Range(500, 60000).Def(3000).Unit("ms").Expert();
    Int(t, "GevTimestampTickFrequency", cat)
        .RO()
        .At(kGevTimestampFrequency)
        .Len(8)
        .Def(int64_t(id.timestampFrequency));
    // Not cached, because the control privilege is taken and given up through the register and not
    // through this feature.
    Enum(t, "GevCCP", cat)
        .RO()
        .At(kGevCcp)
        .NoCache()
        .Entries({{"OpenAccess", 0}, {"ExclusiveAccess", 1}, {"ControlAccess", 2}})
        .Guru();
    // The rows from here to GevSCDA lie in the register block of stream channel 0. Port and
    // interface index share its first register, in bits 0 to 15 and 16 to 19, with bit 0 as the
    // lowest, so writing one must leave the other's bits as they are.
    Int(t, "GevSCPHostPort", cat).At(kGevScp0).Masked(0, 15).Range(0, 65535).Expert();
    Int(t, "GevSCPInterfaceIndex", cat).At(kGevScp0).Masked(16, 19).Range(0, 3).Expert();
    // Shares its register with the three flags below, which occupy bits 29 to 31. Sizes run in
    // steps of 4 from 576; the default 1500 is step 231.
    Int(t, "GevSCPSPacketSize", cat)
        .At(kGevScp0 + 4)
        .Masked(0, 15)
        .Range(576, 9000, 4)
        .Def(1500)
        .Expert()
        .Locked();
    Bool(t, "GevSCPSBigEndian", cat).At(kGevScp0 + 4).Bit(29).Guru();
    Bool(t, "GevSCPSDoNotFragment", cat).At(kGevScp0 + 4).Bit(30).Guru();
    Bool(t, "GevSCPSFireTestPacket", cat).At(kGevScp0 + 4).Bit(31).Guru();
    Int(t, "GevSCPD", cat).At(kGevScp0 + 8).Range(0, 100000).Expert();
    Int(t, "GevSCDA", cat).At(kGevScp0 + 0x18).Repr("IPV4Address").Expert();
    if (maker) {
        // 125000 KBps equals 1 Gbit/s, so by default the limit is the full rate of a Gigabit link.
        Int(t, "zkGevSCBW", cat).Range(1000, 125000).Def(125000).Unit("KBps").Expert();
        Enum(t, "zkGevSCBWControl", cat)
            .Entries({{"zkMaximumThroughput", 0}, {"zkLimitedThroughput", 1}})
            .Expert();
    }
}

// The maker's camera-specific groups: HDR, LUT, device-specific parameters.
// The S line names its pixel clock the standard way, in AcquisitionControl.
void MakerControls(FeatureTable& t, bool sLine) {
    Cat(t, "HDRControl", "Root").Expert();
    Bool(t, "HDREnable", "HDRControl").Stream();
    Enum(t, "HDRMode", "HDRControl")
        .Entries({{"Fixed0", 0}, {"Fixed1", 1}, {"Fixed2", 2}, {"User", 3}})
        .Stream();
    // The first HDR family reaches its two knee points through an index, 0 or 1. The second, with
    // the zk names, has a feature of its own for each point (zkHDRVoltage1 and zkHDRVoltage2) with
    // the same ranges. ApplyXLineFeatureShape can show either family, both or none.
    Int(t, "HDRParameterIndex", "HDRControl").Range(0, 1);
    Int(t, "HDRVoltage_mV", "HDRControl").Range(0, 3300).Sel({"HDRParameterIndex"}).Stream();
    Int(t, "HDRExposure_ppm", "HDRControl").Range(0, 1000000).Sel({"HDRParameterIndex"}).Stream();
    Bool(t, "zkHDREnable", "HDRControl").Stream();
    Enum(t, "zkHDRPreset", "HDRControl")
        .Entries({{"zkDualKneePoint0", 0},
                  {"zkDualKneePoint1", 1},
                  {"zkDualKneePoint2", 2},
                  {"zkDualKneePointUser", 3}})
        .Stream();
    Enum(t, "zkHDRSelector", "HDRControl").Entries({{"zkDualKneePointUser", 0}});
    for (const char* n : {"zkHDRVoltage1", "zkHDRVoltage2"})
        Int(t, n, "HDRControl").Range(0, 3300).Sel({"zkHDRSelector"}).Stream();
    for (const char* n : {"zkHDRExposure1", "zkHDRExposure2"})
        Int(t, n, "HDRControl").Range(0, 1000000).Sel({"zkHDRSelector"}).Stream();

    Cat(t, "LUTControl", "Root").Expert();
    Enum(t, "LUTSelector", "LUTControl").Entries({{"Luminance", 0}});
    Bool(t, "LUTEnable", "LUTControl").Sel({"LUTSelector"}).Stream();
    // 1024 inputs map to 12-bit outputs, 0 to 4095. The top index also fixes the length of
    // LUTValueAll, 4 * 1024 = 4096 bytes, so ApplyXLineFeatureShape sets both in one go.
    Int(t, "LUTIndex", "LUTControl").Range(0, 1023);
    Int(t, "LUTValue", "LUTControl").Range(0, 4095).Sel({"LUTSelector", "LUTIndex"});
    // The whole table at once: 1024 big-endian entries of 4 bytes over LUTValue.
    Reg(t, "LUTValueAll", "LUTControl", 4096).Sel({"LUTSelector"}).Shares("LUTValue");

    Cat(t, "DeviceSpecificParameters", "Root").Expert();
    const char* dsp = "DeviceSpecificParameters";
    Int(t, "zkDeviceStandbyTimeout", dsp).Range(0, 3600).Def(0).Unit("s").NoCache();
    // A count from 0 to 256, whereas the selector after it is an index from 0 to 255. With 3
    // pixels in the list, selectors 0 to 2 address them.
    Int(t, "zkDefectivePixelCount", dsp).Range(0, 256).NoCache();
    Int(t, "zkDefectivePixelSelector", dsp).Range(0, 255);
    // An entry that holds no pixel reads -1 (the list's end is cleared when
    // the count is written).
    Int(t, "zkDefectivePixelOffsetX", dsp).Range(-1, 4095).Def(-1).Signed().Sel({"zkDefectivePixelSelector"});
    Int(t, "zkDefectivePixelOffsetY", dsp).Range(-1, 4095).Def(-1).Signed().Sel({"zkDefectivePixelSelector"});
    Bool(t, "zkDefectivePixelEnable", dsp).Stream();
    Cat(t, "AdvancedSettings", "Root").Guru();
    // Only the name and the category depend on the line; entries and default are the same. The
    // values are the clock in kHz, so the default has to be 66000 and not the position of the
    // entry.
    Enum(t, sLine ? "AcquisitionPixelClock" : "zkDeviceClockFrequency",
         sLine ? "AcquisitionControl" : "AdvancedSettings")
        .Entries({{"kHz_40000", 40000}, {"kHz_66000", 66000}})
        .Def(66000)
        .Stream();
    Enum(t, "TapCalibrationMode", "AdvancedSettings").Entries({{"Auto", 0}, {"Off", 1}});
}

} // namespace

// Root comes first as the parent of the other categories. A standard camera gets no digital I/O
// group, and the S line gets its own three-line version. MakerExtraControls runs last, after the
// categories it adds to have been made by AnalogControl and the digital I/O functions.
void BuildCameraTable(FeatureTable& t, const CameraIdentity& id) {
    const bool maker = IsMakerModel(id.model);
    Cat(t, "Root", "");
    DeviceControl(t, id, maker);
    ImageFormatControl(t, maker);
    AcquisitionControl(t, maker);
    AnalogControl(t, maker);
    if (id.model == CameraModel::MakerS)
        DigitalIOControlS(t);
    else if (maker)
        DigitalIOControl(t);
    ChunkControl(t, id, maker);
    EventControl(t);
    UserSetControl(t);
    FileAccessControl(t, maker);
    TransportLayerControl(t, id, maker);
    if (maker) {
        MakerControls(t, id.model == CameraModel::MakerS);
        MakerExtraControls(t);
    }
}

namespace {

// Base 0 lets std::stoll take decimal, hex and octal, so "0x10" is 16 and "010" is 8. Comparing
// the characters used with the text's length refuses trailing text such as "12x". Empty or
// overflowing text makes stoll throw; that is caught and ends in the same error as a number out of
// range.
int64_t ShapeNumber(const std::string& key, const std::string& text, int64_t lo, int64_t hi) {
    try {
        size_t used = 0;
        const long long v = std::stoll(text, &used, 0);
        if (used == text.size() && v >= lo && v <= hi)
            return v;
    } catch (const std::exception&) {
    }
    // Stands outside the try block so that the handler above cannot swallow the error it throws.
    Fail(GenTL::GC_ERR_INVALID_PARAMETER,
         key + ": " + text + " is no number from " + std::to_string(lo) + " to " + std::to_string(hi));
}

} // namespace

// Applies one key=value option to a built table. It returns false for a key it does not know,
// leaving the table untouched, so the caller can tell an unknown key from a bad value, which
// throws. Values are checked before any row is changed, so a refused option leaves the rows as
// they were.
bool ApplyXLineFeatureShape(FeatureTable& t, const std::string& key, const std::string& value) {
    static const char* const kStandard[] = {"HDREnable", "HDRMode", "HDRParameterIndex", "HDRVoltage_mV",
                                            "HDRExposure_ppm"};
    static const char* const kMaker[] = {"zkHDREnable",   "zkHDRPreset",    "zkHDRSelector", "zkHDRVoltage1",
                                         "zkHDRVoltage2", "zkHDRExposure1", "zkHDRExposure2"};
    if (key != "HDRFamilies" && key != "HDRParameterIndexMax" && key != "LUTSelectorEntries" &&
        key != "LUTIndexMax")
        return false;
    // MakerControls creates both of these rows, so their presence shows that the table belongs to
    // a maker's camera without needing its identity.
    if (!t.Find("LUTValueAll") || !t.Find("zkHDRPreset"))
        Fail(GenTL::GC_ERR_INVALID_PARAMETER, key + " is an option of the maker's cameras only");
    if (key == "HDRFamilies") {
        // Both sets the two flags together. None sets neither, and so needs its own test below to
        // be told apart from an unknown word.
        const bool standard = value == "Both" || value == "Standard";
        const bool maker = value == "Both" || value == "Maker";
        if (!standard && !maker && value != "None")
            Fail(GenTL::GC_ERR_INVALID_PARAMETER, "HDRFamilies is Both, Standard, Maker or None");
        // The rows stay in the table and are only marked, so a later option can bring them back.
        for (const char* id : kStandard)
            t.Get(id).present = standard;
        for (const char* id : kMaker)
            t.Get(id).present = maker;
    } else if (key == "HDRParameterIndexMax") {
        t.Get("HDRParameterIndex").maximum = ShapeNumber(key, value, 0, 15);
    } else if (key == "LUTSelectorEntries") {
        std::vector<EnumEntryDef> entries;
        std::istringstream in(value);
        // "Luminance:0,Red:1" gives two entries. An empty piece between two commas has no colon
        // and is refused, while a single comma at the end adds nothing and passes.
        for (std::string entry; std::getline(in, entry, ',');) {
            const size_t colon = entry.find(':');
            if (colon == std::string::npos || colon == 0)
                Fail(GenTL::GC_ERR_INVALID_PARAMETER, "LUTSelectorEntries: no name:value in " + entry);
            entries.push_back(
                EnumEntryDef{entry.substr(0, colon), ShapeNumber(key, entry.substr(colon + 1), 0, 15)});
        }
        // Reached with an empty list when the value is empty, since the loop then never runs.
        if (entries.empty())
            Fail(GenTL::GC_ERR_INVALID_PARAMETER, "LUTSelectorEntries: no entries");
        t.Get("LUTSelector").entries = std::move(entries);
    } else {
        const int64_t top = ShapeNumber(key, value, 1, 65535);
        t.Get("LUTIndex").maximum = top;
        // Keeps the register at one 4-byte entry per index: a top index of 255 gives 1024 bytes.
        // The largest allowed, 65535, gives 262144, which fits the 32-bit length easily.
        t.Get("LUTValueAll").length = static_cast<uint32_t>(4 * (top + 1));
    }
    // Reached only by an option that was accepted, once its rows have their new values.
    t.Touch();
    return true;
}

} // namespace zksim
