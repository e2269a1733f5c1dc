/*
 * Opens a simulated camera behind a driver object and turns the camera's raw register writes into
 * feature names that tests can compare. FeatureRig sets the camera's options and node edits, runs
 * the test's own preparation, then creates the driver object and keeps the writes made at open.
 * WriteLog learns the register addresses from the camera's XML description and decodes the log
 * with them. The factory handed to the rig decides whether TestTorvaneFunc, fed through Want(), or
 * TestStandardFunc, with its property lists, does the work. Reading the writes also clears the
 * log, so the order of captures and reads matters.
 */
#include "FeatureTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "foundation/PropertyAccess.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamFunc.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace cftest {
namespace prop = zk::prop;

// The last value is what FamilyDevice reports to the driver object as the family code. The null
// model makes the rig skip AddCamera, while options and edits still go to the camera by its
// serial.
const CameraModel kCameraX{"XLine", nullptr, gentltest::kMakerCamera, 0x10003};
const CameraModel kCameraS{"SLine", "maker-s", "TS000001", 0x10002};

std::string PrintCamera(const ::testing::TestParamInfo<CameraModel>& info) {
    return info.param.name;
}

// ---- the test model line ----------------------------------------------------------------

TestTorvaneFunc::TestTorvaneFunc(zk::CDriver* driver)
    : CTorvaneFunc(driver) {
    InitAcquisitionEngine();
}

TestTorvaneFunc::~TestTorvaneFunc() {
    // Stops the engine while the mutex, the wanted setting and the hooks still exist. Left to the
    // base class destructor, the request thread could still be using members that are already
    // gone.
    StopAcquisitionEngine();
}

// Setting and timeout change under one lock, so a request cannot pair the new setting with the old
// timeout.
void TestTorvaneFunc::Want(const CAppliedSetting& setting, uint32_t timeout_ms) {
    std::lock_guard<std::mutex> lock(lock_);
    wanted_ = setting;
    timeout_ms_ = timeout_ms;
}

zk::CTorvaneFunc::CAppliedSetting TestTorvaneFunc::Wanted() {
    std::lock_guard<std::mutex> lock(lock_);
    return wanted_;
}

// Copies the wanted setting into the request's data under the lock that Want() takes. The AOI is
// stored twice, in the setting and in the data's own fields, and both come from wanted_. The raw
// format follows the device's current pixel format, not the wanted setting.
void TestTorvaneFunc::ReadSettingValues(CTorvaneData& data, zk::CProcHead*) {
    std::lock_guard<std::mutex> lock(lock_);
    data.setting = wanted_;
    data.requestTimeout_ms = timeout_ms_;
    data.rawFormat = static_cast<int32_t>(GetRawFormatFromCurrentPixelFormat());
    data.bayerParity = -1;
    data.offsetX = wanted_.camera.offsetX;
    data.offsetY = wanted_.camera.offsetY;
    data.width = wanted_.camera.width;
    data.height = wanted_.camera.height;
}

// Reports the wanted exposure mode as applied without touching the device. The counter lets a test
// see how often this step ran.
void TestTorvaneFunc::UpdateSensorCustom(const CAppliedSetting& setting, CAppliedSetting& applied) {
    ++customUpdates_;
    applied.exposureMode = setting.exposureMode;
}

// ---- the test model line over the Standard layer ------------------------------------------

TestStandardFunc::TestStandardFunc(zk::CDriver* driver, const StandardOptions& options)
    : CTorvaneStandardFunc(driver)
    , options_(options) {
    // Called in this constructor's body, where options_ is set and virtual calls reach this
    // class's overrides. From a base class constructor they would not get here.
    Construct();
}

TestStandardFunc::~TestStandardFunc() {
    StopAcquisitionEngine();
}

void TestStandardFunc::CreateBaseCustom() {
    const uint32_t camera = GetCameraList();
    const uint32_t first = zk::GetFirstChild(camera);
    // A handle holds the list in its upper 16 bits and the position in the lower 16: a first child
    // of 0x00120000 gives 0x00120002 for position 2. In the "Camera" list that is
    // "AutoControlMode", which gains the choice "DeviceSpecific" here.
    const uint32_t mode = (first & 0xFFFF0000u) | 2;
    zk::AddTranslationEntry(mode, "DeviceSpecific", 1);
    uint32_t h = zk::kInvalidHandle;
    RegisterOffset_pcProperty(h, camera);
    RegisterSharpnessProperty(h, camera);
    RegisterPartialScanModeProperty(h, camera);
    const zk::CSensorNodeSet& n = GetSensorNodes();
    // A device without a readable pixel clock gets no entry at position 11, since neither the
    // table nor the start value below could be read from the node.
    if (GenApi::IsReadable(n.pixelClock)) {
        zk::CreateProperty(camera, h, "PixelClock_KHz", ZKPROP_KIND_INT32, 7, 1, "", 11);
        zk::CGenTLFunc::SetTranslationDictFromEnumeration(h, n.pixelClock.operator->());
        zk::WriteIntProperty(h, static_cast<int32_t>(n.pixelClock->GetIntValue()));
    }
    RegisterTriggerFeatures(h, camera, options_.activationTable);
    RegisterAcquisitionFrameRateProperty(h, camera);
}

// Builds the two classic trigger sources as entries of an invisible list. Each entry carries a
// pointer to a record with the line's name, so choosing "GP-IN1" leads to a record with the text
// "Line2", which ApplyTriggerSource() writes.
void TestStandardFunc::CreateIOSubSystem() {
    uint32_t list = zk::kInvalidHandle;
    zk::CreateList(GetDriver()->GetInvisibleList(), list, "TestTriggerSources", 0, 3, ZKPROP_ANY_POSITION);
    SetTriggerSourceList(list);
    const std::pair<const char*, const char*> sources[] = {{"GP-IN0", "Line1"}, {"GP-IN1", "Line2"}};
    for (const auto& [name, line] : sources) {
        uint32_t entry = zk::kInvalidHandle;
        zk::CreateProperty(list, entry, name, ZKPROP_KIND_INT32, 5, 1, "", ZKPROP_ANY_POSITION);
        zk::SetComponentPointerAttribute(entry, AddTriggerSourceRecord(0, line));
    }
}

void TestStandardFunc::ApplyTriggerSource(uint32_t property, const CTriggerSourceRecord& record) {
    zk::TryWriteStringProperty(property, record.text);
}

zk::CDeviceFuncObj* StandardFuncObjects::CreateGenICamFunc(zk::CDriver* driver) const {
    return new zk::CGenICamFunc(driver);
}
// Both model lines get the same class, so a difference between the two cameras in a test stems
// from the device and not from the feature object.
zk::CDeviceFuncObj* StandardFuncObjects::CreateTorvaneSFunc(zk::CDriver* driver) const {
    return new TestStandardFunc(driver, options_);
}
zk::CDeviceFuncObj* StandardFuncObjects::CreateTorvaneXFunc(zk::CDriver* driver) const {
    return new TestStandardFunc(driver, options_);
}

namespace {

class TestFuncObjects : public zk::CTorvaneDeviceFuncObjects {
public:
    zk::CDeviceFuncObj* CreateGenICamFunc(zk::CDriver* driver) const override {
        return new zk::CGenICamFunc(driver);
    }
    zk::CDeviceFuncObj* CreateTorvaneSFunc(zk::CDriver* driver) const override {
        return new TestTorvaneFunc(driver);
    }
    zk::CDeviceFuncObj* CreateTorvaneXFunc(zk::CDriver* driver) const override {
        return new TestTorvaneFunc(driver);
    }
};

// Used when the rig gets no factory of its own; FeatureRig::func() works with this one.
const TestFuncObjects kFuncObjects;

class FamilyDevice : public acqtest::SimDevice {
public:
    FamilyDevice(zk::GenTLProducerAdapter& adapter, zksim::SimControlClient& ctl,
                 const acqtest::CameraSpec& spec, const drivertest::DeviceOptions& options, uint32_t family)
        : SimDevice(adapter, ctl, spec, options)
        , family_(family) {}
    uint32_t GetFamilyCode() const override { return family_; }

private:
    uint32_t family_;
};

} // namespace

// ---- the write log -----------------------------------------------------------------------

namespace {

// The text between `open` and `close` inside `body`, or empty.
std::string Between(const std::string& body, const std::string& open, const std::string& close) {
    const size_t a = body.find(open);
    if (a == std::string::npos)
        return {};
    // The search starts behind `open`. With `<pIndex Offset="` as the opening text and a quote as
    // the closing one, the quote inside the opening text is not taken for the end.
    const size_t b = body.find(close, a + open.size());
    return b == std::string::npos ? std::string() : body.substr(a + open.size(), b - a - open.size());
}

} // namespace

// Scans the description as text and keeps the registers whose name ends in "Reg" and whose address
// is a literal hexadecimal number. "WidthReg" is stored as "Width", the name tests use; other
// registers later show up by address.
WriteLog::WriteLog(const std::string& xml) {
    for (const std::string tag : {"IntReg", "MaskedIntReg", "FloatReg", "Register", "StringReg"}) {
        // The leading "<" keeps the tags apart: "<IntReg" does not match inside "<MaskedIntReg",
        // so no register is stored twice.
        const std::string open = "<" + tag + " Name=\"";
        for (size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const size_t nameEnd = xml.find('"', at + open.size());
            const size_t end = xml.find("</" + tag + ">", at);
            if (nameEnd == std::string::npos || end == std::string::npos)
                break;
            std::string name = xml.substr(at + open.size(), nameEnd - at - open.size());
            // At least four characters, so that something is left once "Reg" is cut off.
            if (name.size() < 4 || name.compare(name.size() - 3, 3, "Reg") != 0)
                continue;
            // Ends at this element's closing tag, so a missing address or length is not borrowed
            // from the next register.
            const std::string body = xml.substr(nameEnd, end - nameEnd);
            const std::string address = Between(body, "<Address>0x", "</Address>");
            if (address.empty())
                continue;
            Register r;
            r.name = name.substr(0, name.size() - 3);
            r.address = std::stoull(address, nullptr, 16);
            r.isFloat = tag == "FloatReg";
            const std::string stride = Between(body, "<pIndex Offset=\"", "\"");
            if (!stride.empty())
                r.stride = std::stoull(stride);
            const std::string length = Between(body, "<Length>", "</Length>");
            if (!length.empty())
                r.length = static_cast<uint32_t>(std::stoul(length));
            registers_.push_back(r);
        }
    }
}

// Expects lines of address, size and hex bytes, skips the others, and returns one text per write
// in the order of the log. A write to a selected register carries its index: with base 0x1000 and
// stride 4, address 0x100C becomes "Name[3]=value".
std::vector<std::string> WriteLog::Parse(const std::string& log) const {
    std::vector<std::string> writes;
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        unsigned long long addr = 0;
        unsigned size = 0;
        char hex[2100] = {};
        // Address and size are enough; without bytes the value is 0. The width of 2099 leaves room
        // for the terminator in the 2100 characters.
        if (std::sscanf(line.c_str(), "0x%llx %u %2099s", &addr, &size, hex) < 2)
            continue;
        std::vector<uint8_t> bytes;
        for (size_t i = 0; hex[i] && hex[i + 1] && bytes.size() < size; i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(hex + i, 2), nullptr, 16)));
        std::string name;
        const Register* found = nullptr;
        // An exact address wins, so the first register of a selected feature appears without an
        // index: "TriggerSource=1", not "TriggerSource[0]=1".
        for (const Register& r : registers_) {
            if (addr == r.address) {
                name = r.name;
                found = &r;
                break;
            }
        }
        // Selected registers: the nearest base below the address whose
        // stride reaches it.
        for (const Register& r : registers_) {
            if (found || !r.stride || addr <= r.address || (addr - r.address) % r.stride != 0 ||
                (addr - r.address) / r.stride >= 64)
                continue;
            bool closer = false;
            // Another base between this one and the address rules this one out. With bases 0x1000
            // and 0x1100 and a stride of 8, address 0x1108 could be index 33 of the first or index
            // 1 of the second; the second is taken.
            for (const Register& other : registers_)
                closer = closer || (other.address > r.address && other.address <= addr);
            if (closer)
                continue;
            name = r.name + "[" + std::to_string((addr - r.address) / r.stride) + "]";
            found = &r;
        }
        char text[64];
        if (!found) {
            std::snprintf(text, sizeof text, "0x%llx", addr);
            writes.push_back(text);
            continue;
        }
        // Big-endian registers (GigE Vision).
        uint64_t value = 0;
        // The first byte is the most significant: 00 00 02 80 becomes 640.
        for (uint8_t b : bytes)
            value = (value << 8) | b;
        // The assembled number holds the bit pattern of the float, so it is copied bit by bit and
        // not converted. "%g" prints six significant digits; values that differ further down look
        // the same in a test.
        if (found->isFloat && bytes.size() == 8) {
            double d;
            std::memcpy(&d, &value, 8);
            std::snprintf(text, sizeof text, "%g", d);
        } else if (found->isFloat && bytes.size() == 4) {
            uint32_t v32 = static_cast<uint32_t>(value);
            float f;
            std::memcpy(&f, &v32, 4);
            std::snprintf(text, sizeof text, "%g", static_cast<double>(f));
        } else {
            std::snprintf(text, sizeof text, "%" PRIu64, value);
        }
        writes.push_back(name + "=" + text);
    }
    return writes;
}

uint64_t WriteLog::Address(const std::string& feature) const {
    for (const Register& r : registers_)
        if (r.name == feature)
            return r.address;
    return 0;
}

uint64_t WriteLog::Stride(const std::string& feature) const {
    for (const Register& r : registers_)
        if (r.name == feature)
            return r.stride;
    return 0;
}

std::vector<std::string> WriteLog::Only(const std::vector<std::string>& writes,
                                        const std::vector<std::string>& features) {
    std::vector<std::string> kept;
    for (const std::string& w : writes) {
        // Cuts at "=" or "[", whichever comes first, so "TriggerSource[1]=1" is found under
        // "TriggerSource". The result keeps the order of the writes, not that of the features
        // asked for.
        const std::string name = w.substr(0, w.find_first_of("=["));
        for (const std::string& f : features)
            if (name == f)
                kept.push_back(w);
    }
    return kept;
}

// ---- the rig ---------------------------------------------------------------------------------

FeatureRig::FeatureRig(const CameraModel& model, int requestCount,
                       const std::vector<std::pair<std::string, std::string>>& edits,
                       const zk::CTorvaneDeviceFuncObjects* objects,
                       const std::vector<std::pair<std::string, std::string>>& cameraOptions,
                       zk::LogMsgWriter* logWriter, const std::function<void(FeatureRig&)>& beforeOpen)
    : camera(model)
    , producer(gentltest::kMakerProducer) {
    if (model.model)
        producer.ctl.Call(producer.ctl.AddCamera, "GEV0", model.model, model.serial);
    producer.ctl.Call(producer.ctl.SetCameraOption, model.serial, "Unlimited", "1");
    for (const auto& [key, value] : cameraOptions)
        producer.ctl.Call(producer.ctl.SetCameraOption, model.serial, key.c_str(), value.c_str());
    for (const auto& [operation, text] : edits) {
        // Splits at the first space: "TriggerSelector RO" gives the feature "TriggerSelector" and
        // the value "RO". Without a space the whole text is the feature and the value is empty, as
        // for "remove" with "Width".
        const size_t space = text.find(' ');
        const std::string feature = text.substr(0, space);
        const std::string value = space == std::string::npos ? "" : text.substr(space + 1);
        producer.ctl.Call(producer.ctl.EditFeature, model.serial, operation.c_str(), feature.c_str(),
                          value.c_str());
    }
    zk::GenTLProducerAdapter& adapter = producer.Load();
    drivertest::DeviceOptions options;
    options.serial = model.serial;
    options.interfaceLayout = 1; // "DeviceSpecific"
    options.defaultRequestCount = requestCount;
    options.log = logWriter;
    const acqtest::CameraSpec spec{gentltest::kMakerProducer, "GEV0", model.serial};
    device = std::make_unique<FamilyDevice>(adapter, producer.ctl, spec, options, model.family);
    prop::WriteInt(device->Entry(zk::DeviceTorvane::kDesiredAccess), 3, 0, prop::kDriver);
    // Built from the description after the edits, so that added features are known by name. It has
    // to exist before beforeOpen runs, because the Poke functions look up their addresses in it.
    log_ = std::make_unique<WriteLog>(producer.ctl.Description(model.serial));
    if (beforeOpen)
        beforeOpen(*this);
    // Drops what beforeOpen wrote, so openWrites holds the writes of the driver object alone.
    producer.ctl.Call(producer.ctl.ClearLogs);
    driver_ = std::make_unique<zk::CTorvane>(device.get(), objects ? *objects : kFuncObjects);
    app_ = std::make_unique<drivertest::Application>(*driver_);
    openWrites = Writes();
}

FeatureRig::~FeatureRig() {
    CloseDriver();
    device.reset();
}

// The application works on a reference to the driver object and has to go first. Calling this
// twice does no harm, so a test may close early and leave the rest to the destructor, which
// releases the device after the driver object.
void FeatureRig::CloseDriver() {
    app_.reset();
    driver_.reset();
}

TestTorvaneFunc& FeatureRig::func() {
    return *dynamic_cast<TestTorvaneFunc*>(driver_->GetDeviceFuncObj());
}

// Lays the value out with its most significant byte first: 640 in four bytes is 00 00 02 80. The
// length may be at most 8, the size of the buffer.
void FeatureRig::PokeInteger(const std::string& feature, uint64_t value, uint32_t length) {
    uint8_t bytes[8] = {};
    for (uint32_t i = 0; i < length && i < 8; ++i)
        bytes[length - 1 - i] = static_cast<uint8_t>(value >> (8 * i));
    producer.ctl.Call(producer.ctl.WriteRegister, camera.serial, log_->Address(feature),
                      static_cast<const void*>(bytes), static_cast<size_t>(length));
}

void FeatureRig::PokeFloat(const std::string& feature, double value) {
    // Takes the double's bits as an integer, so that PokeInteger() puts them in the register's
    // byte order. Eight bytes are written whatever the feature, so its register has to be that
    // long.
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    PokeInteger(feature, bits, 8);
}

// Needs a rig opened with StandardFuncObjects, and a driver object that is still open; under the
// default factory the cast finds no such object.
TestStandardFunc& FeatureRig::standard() {
    return *dynamic_cast<TestStandardFunc*>(driver_->GetDeviceFuncObj());
}

uint32_t FeatureRig::Camera(uint16_t position) {
    const uint32_t setting = zk::GetFirstChild(driver_->GetBaseSetting());
    // "Camera" stands at position 1 of the setting. Its own children are then reached in the same
    // way, so Camera(6) is "Gain_dB" and CameraChild(0, 2) is the width in "Aoi".
    const uint32_t camera = (setting & 0xFFFF0000u) | 1;
    return (zk::GetFirstChild(camera) & 0xFFFF0000u) | position;
}

uint32_t FeatureRig::CameraChild(uint16_t listPosition, uint16_t position) {
    return (zk::GetFirstChild(Camera(listPosition)) & 0xFFFF0000u) | position;
}

GenApi::CNodeMapRef& FeatureRig::nodeMap() {
    auto* gentl = dynamic_cast<zk::CGenTLFunc*>(driver_->GetDeviceFuncObj());
    return gentl->GetRemoteDeviceAdapter()->GetNodeMap();
}

int32_t FeatureRig::Capture(int32_t timeout_ms) {
    const int32_t rc = app().Single();
    // A request that could not be started is reported at once instead of waiting for a picture
    // that will not come. Otherwise the wait's result is returned, which tests hand on to
    // Unlock().
    if (rc < 0)
        return rc;
    return app().WaitFor(timeout_ms);
}

std::vector<std::string> FeatureRig::Writes() {
    const std::string text = producer.ctl.WriteLog(camera.serial);
    producer.ctl.Call(producer.ctl.ClearLogs);
    return log_->Parse(text);
}

zk::CTorvaneFunc::CAppliedSetting BaseSetting() {
    zk::CTorvaneFunc::CAppliedSetting s;
    // Reset() has to come first, or it would wipe the values set below.
    s.Reset();
    s.camera.offsetX = 0;
    s.camera.offsetY = 0;
    s.camera.width = 640;
    s.camera.height = 480;
    s.camera.gain_dB[0] = 6.0;
    s.Set<double>(zk::CTorvaneFunc::ParameterLayout::kOffset_pc, -100.0);
    s.exposureMode = 0;
    s.exposureTime_us = 20000;
    return s;
}

} // namespace cftest
