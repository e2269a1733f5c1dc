/*
 * Builds a camera stack for tests from the bottom up: the producer library, a SimDevice that opens
 * the camera through the producer's functions, the driver object over it and an application on
 * top. Rig owns these layers and takes them down in reverse, since each one uses the layer below.
 * Images are requested through the application and their results read from its property lists,
 * while features are set directly in the remote device's node map. SimDevice holds the interface
 * and device handles between Open and Close.
 */
#include "AcquisitionTestSupport.h"

#include "discovery/DeviceTorvane.h"
#include "genapi/GenApi.h"
#include "propstore/PropClient.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenTLProducerAdapter.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

namespace acqtest {
namespace prop = zk::prop;
using drivertest::Named;

const CameraSpec kThirdParty{gentltest::kThirdProducer, "Custom0", gentltest::kThirdCamera};
const CameraSpec kMakerU3V{gentltest::kMakerProducer, "U3V0", "SC000001"};
// The same interface and serial as kThirdParty, reached through another producer library.
const CameraSpec kThirdPartyV13{"variants/v1_3/zkSimProducerV13.cti", "Custom0", gentltest::kThirdCamera};

namespace {

// Carries over the options the device list needs when it is built; camera options and the desired
// access are applied by Rig itself.
drivertest::DeviceOptions DeviceOptionsFor(const CameraSpec& camera, const RigOptions& options) {
    drivertest::DeviceOptions o;
    o.serial = camera.serial;
    o.interfaceLayout = 2;
    o.acquisitionStartStop = options.acquisitionStartStop;
    o.defaultRequestCount = options.requestCount;
    o.log = options.log;
    return o;
}

// `position` is the number under which the entry is looked up later, so it must be the
// DeviceTorvane constant that Open and GetDesiredAccess use.
void AccessEntry(prop::Handle list, const char* name, uint16_t position, int32_t value) {
    const prop::Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_INT32, 7, 1, "", position);
    // The numbers equal GenTL's device access flags, which lets Open cast the access value without
    // a table.
    for (const auto& [text, v] : std::vector<std::pair<const char*, int32_t>>{
             {"Unknown", 0}, {"None", 1}, {"Read", 2}, {"Control", 3}, {"Exclusive", 4}})
        prop::AddTranslation(h, text, v);
    prop::WriteInt(h, value, 0, prop::kDriver);
}

} // namespace

SimDevice::SimDevice(zk::GenTLProducerAdapter& adapter, zksim::SimControlClient& ctl,
                     const CameraSpec& camera, const drivertest::DeviceOptions& options)
    : TestDevice(options)
    , adapter_(adapter)
    , ctl_(ctl)
    , camera_(camera) {
    // Starts with Control desired and Unknown granted; Rig replaces the first with its option, and
    // a successful Open the second.
    AccessEntry(GetPropertyListHandle(), "DesiredAccess", zk::DeviceTorvane::kDesiredAccess, 3);
    AccessEntry(GetPropertyListHandle(), "GrantedAccess", zk::DeviceTorvane::kGrantedAccess, 0);
}

SimDevice::~SimDevice() {
    // Closing goes through adapter_, a reference, so the adapter must outlive this object.
    Close();
}

// Finds the camera by serial among the interface's devices and opens it with the given access.
// `opens` counts attempts, failed ones included. When the device cannot be opened, the interface
// handle stays held until Close.
int32_t SimDevice::Open(uint32_t access) {
    ++opens;
    if (adapter_.OpenInterface(camera_.interfaceId, &interface_) != 0)
        return GenTL::GC_ERR_NOT_AVAILABLE;
    uint32_t count = 0;
    adapter_.pIFGetNumDevices_(interface_, &count);
    std::string id;
    for (uint32_t i = 0; i < count && id.empty(); ++i) {
        char text[256] = {};
        size_t size = sizeof text;
        adapter_.pIFGetDeviceID_(interface_, i, text, &size);
        const std::string candidate(text);
        // The device ID only has to end in the serial: for an ID of 13 characters and a serial of
        // 8, the comparison starts at 5. The length check keeps that subtraction from wrapping on
        // shorter IDs.
        if (candidate.size() >= std::strlen(camera_.serial) &&
            candidate.compare(candidate.size() - std::strlen(camera_.serial), std::string::npos,
                              camera_.serial) == 0)
            id = candidate;
    }
    // With no matching device the producer is not asked, and the result is the same code as for a
    // missing interface.
    const GenTL::GC_ERROR rc =
        id.empty() ? GenTL::GC_ERR_NOT_AVAILABLE
                   : adapter_.pIFOpenDevice_(interface_, id.c_str(),
                                             static_cast<GenTL::DEVICE_ACCESS_FLAGS>(access), &device_);
    if (rc != 0)
        return rc;
    adapter_.pDevGetPort_(device_, &port_);
    prop::WriteInt(Entry(zk::DeviceTorvane::kGrantedAccess), access, 0, prop::kDriver);
    return 0;
}

// The device closes before the interface it was opened from. Handles are nulled, so a second call,
// such as the destructor's, does nothing; the port belongs to the device and has no close of its
// own.
void SimDevice::Close() {
    if (device_)
        adapter_.pDevClose_(device_);
    device_ = nullptr;
    port_ = nullptr;
    if (interface_)
        adapter_.pIFClose_(interface_);
    interface_ = nullptr;
}

int32_t SimDevice::GetDesiredAccess() const {
    return prop::ReadInt(Entry(zk::DeviceTorvane::kDesiredAccess));
}

// The description comes from the simulator's control client by serial, so it needs no open device.
// An empty one counts as failure, and failDescription fails without touching the outputs.
bool SimDevice::GetSelectedDeviceDescription(std::string& data, bool& zipped) {
    if (failDescription)
        return false;
    data = ctl_.Description(camera_.serial);
    zipped = false;
    return !data.empty();
}

// ---- the rig --------------------------------------------------------------------------------

Rig::Rig(const CameraSpec& spec, const RigOptions& options)
    : camera(spec)
    , producer(spec.producer) {
    // Camera options are set before the device exists, so the driver meets the camera already
    // configured.
    for (const auto& [key, value] : options.cameraOptions)
        producer.ctl.Call(producer.ctl.SetCameraOption, spec.serial, key.c_str(), value.c_str());
    adapter = &producer.Load();
    simDevice = std::make_unique<SimDevice>(*adapter, producer.ctl, spec, DeviceOptionsFor(spec, options));
    // Must precede OpenDriver, so that the driver finds this access and not the constructor's 3.
    prop::WriteInt(simDevice->Entry(zk::DeviceTorvane::kDesiredAccess), options.desiredAccess, 0,
                   prop::kDriver);
    if (options.openDriver)
        OpenDriver();
}

// To reopen, call CloseDriver first: assigning over a live driver builds the new one while the old
// still exists, then destroys the old one under its application.
void Rig::OpenDriver() {
    driver_ = std::make_unique<zk::CTorvane>(simDevice.get());
    app_ = std::make_unique<drivertest::Application>(*driver_);
}

Rig::~Rig() {
    app_.reset();
    driver_.reset();
    simDevice.reset();
}

zk::CGenICamFunc& Rig::device() {
    // Needs an open driver whose device function object is a CGenICamFunc; otherwise there is
    // nothing to dereference.
    return *dynamic_cast<zk::CGenICamFunc*>(driver_->GetDeviceFuncObj());
}

GenApi::CNodeMapRef& Rig::nodeMap() {
    return device().GetRemoteDeviceAdapter()->GetNodeMap();
}

void Rig::SetEnum(const char* feature, const char* entry) {
    // A node of another kind leaves the typed pointer empty, so the feature must be an
    // enumeration; the integer and boolean helpers work alike.
    GenApi::CEnumerationPtr node = nodeMap()._GetNode(feature);
    node->FromString(entry);
}

void Rig::SetInt(const char* feature, int64_t value) {
    GenApi::CIntegerPtr node = nodeMap()._GetNode(feature);
    node->SetValue(value);
}

void Rig::SetBool(const char* feature, bool value) {
    GenApi::CBooleanPtr node = nodeMap()._GetNode(feature);
    node->SetValue(value);
}

int64_t Rig::GetInt(const char* feature) {
    GenApi::CIntegerPtr node = nodeMap()._GetNode(feature);
    return node->GetValue();
}

int32_t Rig::Capture(int32_t timeout_ms) {
    // A negative status means that no request was made, so there is nothing to wait for.
    const int32_t rc = app().Single();
    if (rc < 0)
        return rc;
    return app().WaitFor(timeout_ms);
}

int32_t Rig::Result(int32_t request) {
    // The result is read by its position in the request's list, unlike the values below, which are
    // found by name.
    return prop::ReadInt(drivertest::Child(app().RequestList(request), 1));
}

int64_t Rig::Info(int32_t request, const char* name) {
    return prop::ReadInt64(Named(app().InfoList(request), name));
}

double Rig::InfoDouble(int32_t request, const char* name) {
    return prop::ReadDouble(Named(app().InfoList(request), name));
}

const unsigned char* Rig::Data(int32_t request) {
    return static_cast<const unsigned char*>(prop::ReadPointer(Named(app().ImageList(request), "Data")));
}

int32_t Rig::ImageInt(int32_t request, const char* name) {
    return prop::ReadInt(Named(app().ImageList(request), name));
}

// Recovers the addresses from the producer's call log, in call order; a buffer announced twice
// appears twice.
std::vector<uintptr_t> Rig::AnnouncedBuffers() {
    std::vector<uintptr_t> addresses;
    std::istringstream lines(producer.ctl.CallLog());
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("DSAnnounceBuffer(", 0) != 0)
            continue;
        unsigned long long stream = 0, buffer = 0;
        // A line starting "DSAnnounceBuffer(0x10, 0x2000" yields 0x2000. Both numbers must parse,
        // or the line is skipped.
        if (std::sscanf(line.c_str(), "DSAnnounceBuffer(0x%llx, 0x%llx", &stream, &buffer) == 2)
            addresses.push_back(static_cast<uintptr_t>(buffer));
    }
    return addresses;
}

int32_t Rig::CallMethod(const char* name) {
    return prop::CallInt(Named(driver_->GetMethodsList(), name));
}

// Rows start `pitch` bytes apart and padding beyond `width` is not examined. The offsets place the
// image within the full sensor pattern. An image without pixels matches.
bool MatchesMono8Pattern(const unsigned char* data, int width, int height, int pitch, int offsetX,
                         int offsetY) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y == 0 && x < 8)
                continue; // the frame ID
            // The value rises by 1 per column and 2 per row and wraps at 256: without offsets, x =
            // 250 and y = 5 give 260, stored as 4.
            const unsigned expected = static_cast<unsigned>((x + offsetX) + 2 * (y + offsetY)) & 0xFFu;
            if (data[y * pitch + x] != expected)
                return false;
        }
    return true;
}

} // namespace acqtest
