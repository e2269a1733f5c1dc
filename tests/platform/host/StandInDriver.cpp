// A stand-in for the driver library, for the host's tests: the six exports,
// two devices published below the host's list the way the driver publishes
// them (a list per device named by its device key, the identity properties
// at their fixed positions) and, per open device, a small driver tree in the
// store's root ("DriverData" with "Methods", "Statistics", "Info" at their
// indexes and a few camera features below "ImagingSubsystem").
//
// Environment knobs the tests set:
//   ZKSTANDIN_DEVICE_COUNT  devices to publish (0 to 2, default 2)
//   ZKSTANDIN_FAIL_ENUM     DriverEnum fails
//   ZKSTANDIN_REFUSE_OPEN   the key of a device that DriverInit refuses
//   ZKSTANDIN_SAME_SERIAL   the second device reports the first one's serial
#include "host/DriverExports.h"

#include "propstore/PropClient.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

namespace prop = zk::prop;
using prop::Handle;
using zkhost::DriverParamValue;

constexpr int32_t kNotFound = -2100;     // no enumerator, unknown device
constexpr int32_t kBadParameter = -2108; // invalid parameter
constexpr int32_t kNoData = -2112;       // DriverSetParam without data
constexpr int32_t kUnsupported = -2120;  // unknown parameter number
constexpr int32_t kInternal = -2124;     // anything unexpected
constexpr int32_t kRefusedValue = -2038; // a value a validation refuses

struct Device {
    std::string key;
    std::string serial;
    std::string product;
    std::string manufacturer;
    int32_t id;
    Handle list = prop::kInvalid;
};

struct DriverObject {
    std::string key;
    Handle tree = prop::kInvalid;
    Handle invisible = prop::kInvalid;
    Handle driverData = prop::kInvalid;
    Handle triggerCount = prop::kInvalid;
    Handle frameCount = prop::kInvalid;
    uint32_t widthCheck = prop::kInvalid;
};

std::mutex g_mutex; // the globals below; method entries come from any thread
Handle g_customList = prop::kInvalid;
bool g_enumerated = false;
std::vector<Device> g_devices;
std::set<DriverObject*> g_live;

bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

DriverObject* Instance(const zkPropValue* params, int32_t count) {
    if (count < 1 || params[0].kind != ZKPROP_KIND_POINTER)
        return nullptr;
    auto* object = static_cast<DriverObject*>(params[0].v.p);
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live.count(object) ? object : nullptr;
}

// ---- method entries (no exception leaves them) ---------------------------------

int32_t GetInstance(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue* result) {
    result->v.p = Instance(params, count);
    return 0;
}

int32_t ResetStatistics(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    try {
        DriverObject* object = Instance(params, count);
        if (!object)
            return kInternal;
        prop::WriteInt(object->frameCount, 0, 0, prop::kDriver);
        return 0;
    } catch (...) {
        return kInternal;
    }
}

int32_t TriggerSoftware(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    try {
        DriverObject* object = Instance(params, count);
        if (!object)
            return kInternal;
        std::lock_guard<std::mutex> lock(g_mutex); // one increment at a time
        const int32_t n = prop::ReadInt(object->triggerCount, 0, prop::kDriver);
        prop::WriteInt(object->triggerCount, n + 1, 0, prop::kDriver);
        return n + 1;
    } catch (...) {
        return kInternal;
    }
}

// "Add@iii": the sum of its two arguments.
int32_t Add(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    if (!Instance(params, count) || count < 3)
        return kInternal;
    return static_cast<int32_t>(params[1].v.i64 + params[2].v.i64);
}

// "Echo@ss": its argument, from a buffer of the calling thread.
int32_t Echo(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue* result) {
    thread_local std::string echoed;
    if (!Instance(params, count) || count < 2)
        return kInternal;
    echoed = params[1].v.s ? params[1].v.s : "";
    result->v.s = echoed.c_str();
    return 0;
}

// The validation of "Width": multiples of 8 only.
int32_t CheckWidth(uint32_t, const zkPropValue*, int32_t, const zkPropValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        int64_t v = 0;
        if (values[i].kind == ZKPROP_KIND_TEXT)
            v = values[i].v.s ? std::strtoll(values[i].v.s, nullptr, 0) : 0;
        else if (values[i].kind == ZKPROP_KIND_DOUBLE)
            v = static_cast<int64_t>(values[i].v.d);
        else
            v = values[i].v.i64;
        if (v % 8 != 0) {
            zkPropLib_SetLastError(kRefusedValue, "Width must be a multiple of 8");
            return kRefusedValue;
        }
    }
    return 0;
}

// ---- the published lists -------------------------------------------------------

Handle Text(Handle list, const char* name, const std::string& value, uint32_t flags, uint32_t position) {
    const Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_TEXT, flags, 1, "", position);
    prop::WriteString(h, value, 0, prop::kDriver);
    return h;
}

Handle Int(Handle list, const char* name, int32_t value, uint32_t flags, uint32_t position,
           std::initializer_list<std::pair<const char*, int64_t>> choices = {}) {
    const Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_INT32, flags, 1, "", position);
    for (const auto& [text, v] : choices)
        prop::AddTranslation(h, text, v);
    prop::WriteInt(h, value, 0, prop::kDriver);
    return h;
}

void PublishDevice(Device& device, Handle hostHandle) {
    device.list = prop::CreateList(hostHandle, device.key);
    const Handle l = device.list;
    Int(l, "DeviceClass", 1, 5, prop::kAnyPosition, {{"Generic", 0}, {"Camera", 1}});
    Text(l, "Family", "zkSimulated", 5, prop::kAnyPosition);
    Text(l, "Product", device.product, 5, 2);
    Text(l, "Serial", device.serial, 5, 4);
    Int(l, "State", 1, 5, 5, {{"Absent", 0}, {"Present", 1}, {"Initializing", 2}, {"Unreachable", 3}});
    Int(l, "DeviceID", device.id, 5, 6);
    Text(l, "DriverLib", "zkStandInDriver", 21, 13);
    Text(l, "Manufacturer", device.manufacturer, 5, 21);
    Int(l, "DesiredAccess", 3, 7, 25, {{"Read", 2}, {"Control", 3}, {"Exclusive", 4}});
}

void BuildCameraFeatures(DriverObject& object, Handle driverData) {
    const Handle imaging = prop::CreateList(driverData, "ImagingSubsystem", 3, 0);
    const Handle setting = prop::CreateList(imaging, "Setting");
    const Handle base = prop::CreateList(setting, "Base");
    const Handle camera = prop::CreateList(base, "Camera");
    const Handle genicam = prop::CreateList(camera, "GenICam");

    const Handle exposure = prop::CreateProperty(genicam, "ExposureTime", ZKPROP_KIND_DOUBLE, 7, 1, "%.1f");
    prop::WriteDouble(exposure, 10.0, ZKPROP_INDEX_MIN, prop::kDriver);
    prop::WriteDouble(exposure, 1e6, ZKPROP_INDEX_MAX, prop::kDriver);
    prop::WriteDouble(exposure, 5000.0, 0, prop::kDriver);

    const Handle width = Int(genicam, "Width", 640, 7, prop::kAnyPosition);
    prop::WriteInt(width, 16, ZKPROP_INDEX_MIN, prop::kDriver);
    prop::WriteInt(width, 1280, ZKPROP_INDEX_MAX, prop::kDriver);
    const zkPropValue context = prop::Pointer(&object);
    prop::Check(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_VALIDATE, CheckWidth, &context, 1,
                                           &object.widthCheck, prop::kDriver));
    prop::Check(zkPropLib_AttachCallback(width, object.widthCheck, prop::kDriver));

    Int(genicam, "PixelFormat", 0x01080001, 7, prop::kAnyPosition,
        {{"Mono8", 0x01080001}, {"Mono16", 0x01100007}});
    Text(genicam, "DeviceModelName", "SimCam M", 5, prop::kAnyPosition);
    object.triggerCount = Int(genicam, "TriggerCount", 0, 5, prop::kAnyPosition);
    prop::CreateMethod(genicam, "TriggerSoftware@i", TriggerSoftware, &object);
}

void BuildDriverTree(DriverObject& object) {
    object.tree = prop::CreateList(prop::kRoot, object.key, 3, ZKPROP_APPEND_POSITION);
    object.invisible = prop::CreateList(prop::kRoot, object.key + "Invisible", 131, ZKPROP_APPEND_POSITION);
    const Handle settingTemplate = prop::CreateList(object.invisible, "Setting");
    Text(settingTemplate, "BasedOn", "Default", 5, 0);

    const Handle data = prop::CreateList(object.tree, "DriverData", 3, ZKPROP_APPEND_POSITION);
    object.driverData = data;
    BuildCameraFeatures(object, data);

    const Handle methods = prop::CreateList(data, "Methods", 129, 3);
    prop::CreateMethod(methods, "GetInstance@p", GetInstance, &object, 4);
    prop::CreateMethod(methods, "Add@iii", Add, &object, 18);
    prop::CreateMethod(methods, "Echo@ss", Echo, &object, 19);

    const Handle statistics = prop::CreateList(data, "Statistics", 129, 4);
    prop::CreateMethod(statistics, "ResetStatistics@i", ResetStatistics, &object, 0);
    const Handle fps = prop::CreateProperty(statistics, "FramesPerSecond", ZKPROP_KIND_DOUBLE, 5, 1, "", 1);
    prop::WriteDouble(fps, 0.0, 0, prop::kDriver);
    object.frameCount = Int(statistics, "FrameCount", 0, 5, 3);
    const Handle capture =
        prop::CreateProperty(statistics, "CaptureTime_s", ZKPROP_KIND_DOUBLE, 21, 1, "", 13);
    prop::WriteDouble(capture, 0.0, 0, prop::kDriver);

    const Handle info = prop::CreateList(data, "Info", 129, 6);
    Text(info, "DriverVersion", "1.0.0.0", 5, 0);
    Int(info, "State", 1, 5, 3, {{"Absent", 0}, {"Present", 1}, {"Initializing", 2}});
    Text(info, "LoadedSettings", "", 5, 4);
}

void DestroyDriverObject(DriverObject* object) {
    if (object->widthCheck != prop::kInvalid)
        zkPropLib_UnregisterCallback(object->widthCheck, prop::kDriver);
    if (object->tree != prop::kInvalid)
        zkPropLib_DeleteList(prop::ListId(object->tree), prop::kDriver);
    if (object->invisible != prop::kInvalid)
        zkPropLib_DeleteList(prop::ListId(object->invisible), prop::kDriver);
    delete object;
}

Device* FindDevice(Handle deviceList) {
    const std::string name = prop::Name(deviceList);
    for (Device& device : g_devices)
        if (device.key == name && device.list != prop::kInvalid)
            return &device;
    return nullptr;
}

bool IsOpen(const std::string& key) {
    for (const DriverObject* object : g_live)
        if (object->key == key)
            return true;
    return false;
}

uint32_t Enumerate(uint32_t hostHandle) {
    if (EnvSet("ZKSTANDIN_FAIL_ENUM")) {
        zkPropLib_SetLastError(kInternal, "the stand-in's enumeration failed on purpose");
        return 0;
    }
    if (!g_enumerated) {
        g_enumerated = true;
        if (g_customList != prop::kInvalid && prop::Exists(g_customList))
            prop::CreateList(g_customList, "Callbacks", 19);
        const std::string count = Env("ZKSTANDIN_DEVICE_COUNT");
        const size_t n = count.empty() ? 2 : std::strtoul(count.c_str(), nullptr, 10);
        const std::string secondSerial = EnvSet("ZKSTANDIN_SAME_SERIAL") ? "SIM0001" : "SIM0002";
        g_devices = {
            {"SIM0001", "SIM0001", "zkSimCam-M", "QUORVAL", 0},
            {"SIM0002(zkSimProducerThirdParty.cti)", secondSerial, "OtherCam-C", "Kestrom\x1b[2J", 1}};
        g_devices.resize(std::min<size_t>(n, 2));
        for (Device& device : g_devices)
            PublishDevice(device, hostHandle);
    }
    return static_cast<uint32_t>(g_devices.size());
}

} // namespace

STANDIN_EXPORT uint32_t DriverEnum(uint32_t hostHandle) {
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Enumerate(hostHandle);
    } catch (...) {
        zkPropLib_SetLastError(kInternal, "the stand-in's enumeration threw");
        return 0;
    }
}

STANDIN_EXPORT int32_t DriverEnumClose() {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The device lists stay in the host's list, as the driver leaves them.
    g_enumerated = false;
    g_devices.clear();
    return 0;
}

STANDIN_EXPORT int32_t DriverInit(uint32_t deviceId, uint32_t* outHandle) {
    if (!outHandle)
        return kBadParameter;
    auto* object = new DriverObject;
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        Device* device = g_enumerated ? FindDevice(deviceId) : nullptr;
        if (!device) {
            delete object;
            zkPropLib_SetLastError(kNotFound, "no such device");
            return kNotFound;
        }
        if (Env("ZKSTANDIN_REFUSE_OPEN") == device->key || IsOpen(device->key)) {
            delete object;
            zkPropLib_SetLastError(kNotFound, ("the device '" + device->key + "' cannot be opened").c_str());
            return kNotFound;
        }
        object->key = device->key;
        g_live.insert(object);
    } catch (...) {
        delete object;
        return kInternal;
    }
    try {
        BuildDriverTree(*object);
        *outHandle = object->driverData;
        return 0;
    } catch (const prop::Error& e) {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_live.erase(object);
        DestroyDriverObject(object);
        return e.code();
    }
}

STANDIN_EXPORT int32_t DriverClose(uint32_t driverHandle) {
    try {
        // The driver's own way back to its object: "GetInstance@p" at index 4
        // of the list at index 3 of the driver handle.
        const Handle methods = (prop::FirstChild(driverHandle) & 0xFFFF0000u) | 3;
        const Handle getInstance = (prop::FirstChild(methods) & 0xFFFF0000u) | 4;
        auto* object = static_cast<DriverObject*>(prop::Call(getInstance, {}, prop::kDriver).p);
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!object || !g_live.count(object))
            return kBadParameter;
        g_live.erase(object);
        DestroyDriverObject(object);
        return 0;
    } catch (...) {
        return kBadParameter;
    }
}

STANDIN_EXPORT int32_t DriverGetParam(uint32_t, uint32_t param, DriverParamValue* in, size_t inSize,
                                      DriverParamValue* out, size_t outSize) {
    try {
        if (param == 0 || param == 3) {
            if (!out || outSize == 0)
                return kBadParameter;
            *out = DriverParamValue{zkhost::kParamTypeBool, 0, 1};
            return 0;
        }
        if (param != zkhost::kParamDeviceInUse)
            return kUnsupported;
        if (!in || inSize == 0 || !out || outSize == 0)
            return kBadParameter;
        *out = DriverParamValue{zkhost::kParamTypeBool, 0, 0};
        if (in->type != zkhost::kParamTypeHandle)
            return kBadParameter;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_enumerated)
            return kNotFound;
        const Device* device = FindDevice(in->value);
        if (!device)
            return kNotFound;
        out->value = IsOpen(device->key) ? 1 : 0;
        return 0;
    } catch (...) {
        return kInternal;
    }
}

STANDIN_EXPORT int32_t DriverSetParam(uint32_t, uint32_t param, DriverParamValue* data, size_t size) {
    if (!data)
        return kNoData;
    if (param != zkhost::kParamCustomFeatureList)
        return kUnsupported;
    if (size < 1 || data->type != zkhost::kParamTypeHandle)
        return kBadParameter;
    std::lock_guard<std::mutex> lock(g_mutex);
    g_customList = data->value;
    return 0;
}
