/*
 * Sets up, in the property store, the device and driver lists the tests work on. A TestDevice
 * fills its own list below the shared "Devices" list. TestDriver and ChainDriver link a chain of
 * function objects behind a device element and then create the default request, the base lists and
 * the setting "Base", in that order. Both wait for the worker to end in their destructors. The
 * readers at the end find entries by position arithmetic or by a search for the name.
 */
#include "DriverTestSupport.h"

#include "driver/ProcHead.h"
#include "driver/TreeUtilities.h"
#include "imageproc/ImageProcessingSteps.h"

#include <algorithm>

namespace drivertest {
namespace prop = zk::prop;

namespace {

// The list is created on the first call and its handle kept for the whole process, so all test
// devices share one parent list.
Handle DevicesList() {
    static const Handle devices = prop::CreateList(prop::kRoot, "Devices");
    return devices;
}

Handle TextEntry(Handle list, const char* name, const std::string& value, uint16_t position,
                 uint32_t flags = 5) {
    const Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_TEXT, flags, 1, "", position);
    prop::WriteString(h, value, 0, prop::kDriver);
    return h;
}

Handle IntEntry(Handle list, const char* name, int32_t value, uint16_t position,
                std::vector<std::pair<const char*, int32_t>> table = {}) {
    const Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_INT32, 7, 1, "", position);
    // The translations go in before the value is written; an empty table leaves a plain number
    // without texts.
    for (const auto& [text, v] : table)
        prop::AddTranslation(h, text, v);
    prop::WriteInt(h, value, 0, prop::kDriver);
    return h;
}

} // namespace

// The base starts with an invalid handle because the list is made only in this body.
// SetPropertyListHandle must follow at once: Entry and the destructor find the list through that
// handle.
TestDevice::TestDevice(const DeviceOptions& o)
    : DeviceBase(prop::kInvalid, o.log) {
    const Handle list = prop::CreateList(DevicesList(), o.serial);
    SetPropertyListHandle(list);
    TextEntry(list, "Family", o.family, DeviceBase::kFamily);
    TextEntry(list, "Product", o.product, DeviceBase::kProduct);
    TextEntry(list, "Serial", o.serial, DeviceBase::kSerial);
    IntEntry(list, "State", 1, DeviceBase::kState, {{"Absent", 0}, {"Present", 1}});
    TextEntry(list, "FirmwareVersion", o.firmwareVersion, DeviceBase::kFirmwareVersion);
    IntEntry(list, "LoadSettings", 0, DeviceBase::kLoadSettings, {{"Auto", 0}, {"NoLoad", 1}});
    IntEntry(list, "InterfaceLayout", o.interfaceLayout, DeviceBase::kInterfaceLayout,
             {{"DeviceSpecific", 1}, {"GenICam", 2}, {"Other", 3}});
    TextEntry(list, "DriverLib", "zkTestDriverLibrary", DeviceBase::kDriverLib, 21);
    IntEntry(list, "DefaultRequestCount", o.defaultRequestCount, DeviceBase::kDefaultRequestCount);
    IntEntry(list, "ResultQueueCount", o.resultQueueCount, DeviceBase::kResultQueueCount);
    IntEntry(list, "AcquisitionStartStopBehaviour", o.acquisitionStartStop,
             DeviceBase::kAcquisitionStartStopBehaviour, {{"Default", 0}, {"User", 1}});
    IntEntry(list, "UserControlledImageProcessingEnable", o.userControlledImageProcessing,
             DeviceBase::kUserControlledImageProcessingEnable, {{"No", 0}, {"Yes", 1}});
}

TestDevice::~TestDevice() {
    // A test may have removed the device's list already, so the removal runs only while the list
    // still exists.
    if (prop::Exists(GetPropertyListHandle()))
        zkPropLib_RemoveComponent(GetPropertyListHandle(), prop::kDriver);
}

void TestDevice::SetInUse(bool value) {
    // Every call counts, including one that repeats the current value.
    ++setInUseCalls;
    inUse = value;
    // While in use the device's settings are read-only, as a device object does.
    prop::ChangeFlags(Entry(kDefaultRequestCount), !value, ZKPROP_FLAG_WRITABLE);
}

Handle TestDevice::Entry(uint16_t position) const {
    // A handle carries its list in the upper 16 bits and the position in the lower 16: list
    // 0x00120000 and position 5 give 0x00120005.
    return (prop::ListId(GetPropertyListHandle()) & 0xFFFF0000u) | position;
}

// ---- the driver object ---------------------------------------------------------------

TestDriver::TestDriver(TestDevice& device, const DriverOptions& options)
    : zk::CDriver(&device)
    , supported_(options.supportedInfo) {
    // Without the completed opening there is no chain, no default request and no "Base", and Step
    // throws for every index because steps_ stays empty.
    if (!options.completeOpening)
        return;
    zk::CDeviceFuncObj* head = options.device ? options.device(this) : new zk::CDefaultDeviceFuncObj(this);
    AddFuncObj(0, head);
    zk::CFuncObj* previous = head;
    int32_t key = 1;
    // Each step is linked in both directions. With steps A and B the chain is head, A, B under the
    // keys 0, 1 and 2.
    for (const auto& [name, index] : options.steps) {
        auto* step = new RecordingStep(this, name);
        previous->SetNext(step);
        step->SetPrev(previous);
        step->SetChainIndex(index);
        AddFuncObj(key++, step);
        steps_.push_back(step);
        previous = step;
    }
    // Without extra steps the head is also the tail.
    SetLastFuncObj(previous);
    CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
    CreateDefBaseLists(4, prop::kInvalid);
    uint32_t base = prop::kInvalid;
    SetBaseSetting(CreateSettingBasedOn(base, "Base", ""));
}

TestDriver::~TestDriver() {
    // A worker that ran on past this body would find the overrides and the counters already gone.
    WaitForWorkerThreadEnd();
}

void TestDriver::UpdateDeviceStatistics(int32_t, zk::CProcHead*, bool reset) {
    ++(reset ? statisticsResets : statisticsUpdates);
}

bool TestDriver::IsRequestInfoSupported(uint16_t infoId) const {
    return std::find(supported_.begin(), supported_.end(), infoId) != supported_.end();
}

std::unique_ptr<zk::CProcHead> TestDriver::AddRequest(int n) {
    uint32_t list = prop::kInvalid;
    // The template is copied to position n, which is cut to 16 bits, so n must stay within 0 to
    // 65535. The caller owns the returned head.
    zk::CopyListIntoParent(GetRequestsList(), list, GetRequestTemplate(), "Entry " + std::to_string(n),
                           static_cast<uint16_t>(n));
    return std::unique_ptr<zk::CProcHead>(CreateProcHead(list));
}

// ---- a driver object with the real processing chain ------------------------------------

ChainDriver::ChainDriver(TestDevice& device, const ChainOptions& options)
    : zk::CDriver(&device)
    , options_(options) {
    // Built here rather than by the base, so that the chain asks this
    // object's overrides for its steps.
    zk::CDeviceFuncObj* head = options_.device ? options_.device(this) : new zk::CDefaultDeviceFuncObj(this);
    // This reaches CreateChainStep and GetCustomFuncObjects, which read options_, so options_ has
    // to be initialised before this call.
    SetupImageProcessing(head, 0);
    CreateDefRequest(GetSettingTemplate(), GetRequestTemplate());
    CreateDefBaseLists(4, prop::kInvalid);
    uint32_t base = prop::kInvalid;
    SetBaseSetting(CreateSettingBasedOn(base, "Base", ""));
    UpdateRequestArray();
    // The worker starts last, when the chain, the base lists and the request array are in place.
    if (options_.start)
        StartWorkerThread();
}

ChainDriver::~ChainDriver() {
    // The worker ends first, so that it cannot be running a step while the function objects are
    // closed.
    WaitForWorkerThreadEnd();
    CloseFuncObjects();
}

zk::CFuncObj* ChainDriver::CreateChainStep(int32_t key, int32_t bayerOption, zk::CFuncObj* bufferStep) {
    // A given factory replaces the build for every key: its null is returned as it is, without
    // falling back to the base, and it does not get bayerOption.
    if (options_.step)
        return options_.step(this, key, bufferStep);
    return CDriver::CreateChainStep(key, bayerOption, bufferStep);
}

std::vector<zk::CustomFuncObjRecord> ChainDriver::GetCustomFuncObjects() {
    return options_.custom ? options_.custom(this) : std::vector<zk::CustomFuncObjRecord>();
}

// ---- readers ------------------------------------------------------------------------

Handle Child(Handle list, uint16_t position) {
    // Pure arithmetic without a lookup: a position that has no entry still yields a handle.
    return (prop::ListId(list) & 0xFFFF0000u) | position;
}

// The first child with exactly this name wins; without a match the result is kInvalid.
Handle Named(Handle list, const std::string& name) {
    for (const Handle h : prop::Children(list))
        if (prop::Name(h) == name)
            return h;
    return prop::kInvalid;
}

uint32_t FlagsOf(Handle h) {
    return prop::Flags(h);
}

bool IsHidden(Handle h) {
    return (prop::Flags(h) & ZKPROP_FLAG_INVISIBLE) != 0;
}

std::string Doc(Handle h) {
    return prop::QueryText(h, ZKPROP_QUERY_DOC);
}

} // namespace drivertest
