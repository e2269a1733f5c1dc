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
//
// Image requests: "Methods" holds ImageRequestSingle@ii, ImageRequestWaitFor@iii
// and ImageRequestUnlock@ii over four requests ("Requests/Entry N" with
// "Result", "Image" and "Info/FrameNr"). A request is filled at once
// with the image of StandInPattern.h and put into the one result queue.
//   ZKSTANDIN_PIXEL_FORMAT  Mono8 (default), Mono16, RGB888Packed (blue, green,
//                           red in memory), BGR888Packed (red, green, blue) or
//                           YUV422Packed (which no PNG holds)
//   ZKSTANDIN_DELIVER       frames delivered before the device falls silent
//   ZKSTANDIN_FAIL_FRAME    the frame whose request ends "Frame incomplete"
//   ZKSTANDIN_REFUSE_REQUEST  ImageRequestSingle refuses every request
//   ZKSTANDIN_BAD_PITCH     the published line pitch claims more data than there is
//   ZKSTANDIN_NO_DATA       requests end OK without image data
#include "StandInPattern.h"
#include "host/DriverExports.h"

#include "propstore/PropClient.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// C linkage keeps the plain function name and default visibility keeps it exported even in a build
// that hides symbols, so a host can look the entry up by name.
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

// A device as it is published. The key names its list and is what FindDevice compares; list stays
// invalid until PublishDevice has created it.
struct Device {
    std::string key;
    std::string serial;
    std::string product;
    std::string manufacturer;
    int32_t id;
    Handle list = prop::kInvalid;
};

// One request: its properties and the buffer its image lies in.
struct Request {
    Handle result = prop::kInvalid;
    Handle frameNumber = prop::kInvalid;
    Handle data = prop::kInvalid;
    Handle size = prop::kInvalid;
    Handle width = prop::kInvalid;
    Handle height = prop::kInvalid;
    Handle pixelFormat = prop::kInvalid;
    Handle linePitch = prop::kInvalid;
    // A request goes from 0 to 3 in Capture and back to 0 in ImageRequestUnlock. From 2 no code
    // leads back, so a request left capturing stays taken as long as the device is open.
    int32_t stateValue = 0; // 0 Idle, 2 Capturing, 3 Ready
    // The "Data" property points into this vector, so the image stays valid until Render fills the
    // same request again or the object is deleted.
    std::vector<uint8_t> buffer;
};

// The state of one open device. Its address is registered with each method and comes back as the
// first parameter of a call, where Instance checks it.
struct DriverObject {
    std::string key;
    // Entries take this after Instance has released g_mutex, so the two locks are not held
    // together and no lock order has to be kept.
    std::mutex requestMutex; // the requests, the result queue and the frame counter
    Request requests[standin::kRequestCount];
    std::deque<int32_t> results;
    int64_t frames = 0;
    Handle errorCount = prop::kInvalid;
    Handle framesPerSecond = prop::kInvalid;
    Handle tree = prop::kInvalid;
    Handle invisible = prop::kInvalid;
    Handle driverData = prop::kInvalid;
    Handle triggerCount = prop::kInvalid;
    Handle frameCount = prop::kInvalid;
    uint32_t widthCheck = prop::kInvalid;
};

std::mutex g_mutex; // the globals below; method entries come from any thread
// Set through DriverSetParam and used by the next Enumerate that publishes.
Handle g_customList = prop::kInvalid;
bool g_enumerated = false;
std::vector<Device> g_devices;
// The open objects. A pointer that comes in from a call counts as an object only if it is in this
// set.
std::set<DriverObject*> g_live;

// A variable that is set but empty counts as not set, while any text switches the knob on, even
// "0".
bool EnvSet(const char* name) {
    const char* v = std::getenv(name);
    return v && *v;
}

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Turns the first parameter of a call into the object. The pointer is compared with g_live before
// anything reads through it, so the address of a closed device gives null. The lock is released on
// return, so a caller can take g_mutex itself afterwards.
DriverObject* Instance(const zkPropValue* params, int32_t count) {
    if (count < 1 || params[0].kind != ZKPROP_KIND_POINTER)
        return nullptr;
    auto* object = static_cast<DriverObject*>(params[0].v.p);
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_live.count(object) ? object : nullptr;
}

// ---- method entries (no exception leaves them) ---------------------------------

int32_t GetInstance(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue* result) {
    // An unknown object gives a null pointer with return code 0, so a caller has to test the
    // pointer and not the code.
    result->v.p = Instance(params, count);
    return 0;
}

// Sets FrameCount alone back to 0; ErrorCount, FramesPerSecond and the internal frame number go on
// as they were.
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
        // Read, add and write are three steps that two threads could interleave. The lock must
        // come after Instance, which takes the same non-recursive mutex and would otherwise
        // deadlock.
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
    // Parameter 0 is the object, so two arguments need a count of 3. The sum is made in 64 bits
    // and cut to 32 for the return value.
    if (!Instance(params, count) || count < 3)
        return kInternal;
    return static_cast<int32_t>(params[1].v.i64 + params[2].v.i64);
}

// "Echo@ss": its argument, from a buffer of the calling thread.
int32_t Echo(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue* result) {
    // The caller gets a pointer into this string. Being thread_local it survives the return, and
    // calls on other threads leave it alone; the next Echo on the same thread overwrites it.
    thread_local std::string echoed;
    if (!Instance(params, count) || count < 2)
        return kInternal;
    echoed = params[1].v.s ? params[1].v.s : "";
    result->v.s = echoed.c_str();
    return 0;
}

// ---- image requests -----------------------------------------------------------

constexpr int32_t kNoFreeRequest = -2118;
constexpr int32_t kTimedOut = -2119;
constexpr int32_t kAlreadyUnlocked = -2115;
constexpr int32_t kInvalidRequest = -2116;
constexpr int32_t kInvalidQueue = -2144;
// A value of the "Result" property, not a return code; it matches the 4 that BuildRequests
// translates as "Frame incomplete".
constexpr int32_t kFrameIncomplete = 4;

struct StandInFormat {
    const char* name;
    int32_t code; // the driver's image buffer pixel format
    int32_t bytesPerPixel;
};
const StandInFormat kFormats[] = {
    {"Mono8", 1, 1},         {"Mono16", 2, 2},       {"RGB888Packed", 9, 3},
    {"BGR888Packed", 22, 3}, {"YUV422Packed", 4, 2},
};

// Reads the knob anew for every frame, so a test can switch formats between two requests. An
// unknown or missing name falls back to the first row, Mono8.
const StandInFormat& FormatInUse() {
    const std::string wanted = Env("ZKSTANDIN_PIXEL_FORMAT");
    for (const StandInFormat& f : kFormats)
        if (wanted == f.name)
            return f;
    return kFormats[0];
}

// Draws frame `frame` into the request's buffer in the format `f`.
void Render(Request& request, const StandInFormat& f, int64_t frame) {
    // Each line is longer than its pixels by kLinePadding. A reader that steps by width instead of
    // pitch drifts further with every line and picks up padding as image data.
    const size_t pitch = size_t(standin::kImageWidth * f.bytesPerPixel + standin::kLinePadding);
    // Fills the padding too. The loops below write pixels only, so kPaddingByte remains at the end
    // of each line.
    request.buffer.assign(pitch * standin::kImageHeight, standin::kPaddingByte);
    for (uint32_t y = 0; y < uint32_t(standin::kImageHeight); ++y) {
        uint8_t* line = request.buffer.data() + y * pitch;
        for (uint32_t x = 0; x < uint32_t(standin::kImageWidth); ++x) {
            uint8_t* pixel = line + x * uint32_t(f.bytesPerPixel);
            // One 16-bit sample per pixel. It is copied with memcpy because the pitch need not be
            // even, so the address may not be aligned for uint16_t.
            if (f.code == 2) {
                const uint16_t v = standin::Sample16(frame, x, y);
                std::memcpy(pixel, &v, 2); // the host's byte order
            } else if (f.code == 9) {
                // Channel order reversed: c = 0, 1, 2 takes samples 2, 1, 0, so blue comes first
                // in memory.
                for (uint32_t c = 0; c < 3; ++c)
                    pixel[c] = standin::Sample8(frame, x, y, 2 - c);
            } else {
                // Covers the remaining formats: one sample for Mono8, samples 0, 1, 2 in order for
                // BGR888Packed, and for YUV422Packed just two pattern bytes per pixel with no
                // colour conversion.
                for (uint32_t c = 0; c < uint32_t(f.bytesPerPixel); ++c)
                    pixel[c] = standin::Sample8(frame, x, y, c);
            }
        }
    }
    // Just the published number is multiplied by 4. The buffer and the published size stay true,
    // so a host can detect the contradiction by comparing pitch times height with the size.
    const int32_t pitchShown = int32_t(pitch) * (EnvSet("ZKSTANDIN_BAD_PITCH") ? 4 : 1);
    // Written after assign, which may have moved the buffer; a pointer published earlier could be
    // stale.
    prop::WritePointer(request.data, request.buffer.data(), 0, prop::kDriver);
    prop::WriteInt(request.size, int32_t(request.buffer.size()), 0, prop::kDriver);
    prop::WriteInt(request.width, standin::kImageWidth, 0, prop::kDriver);
    prop::WriteInt(request.height, standin::kImageHeight, 0, prop::kDriver);
    prop::WriteInt(request.pixelFormat, f.code, 0, prop::kDriver);
    prop::WriteInt(request.linePitch, pitchShown, 0, prop::kDriver);
    prop::WriteInt64(request.frameNumber, frame, 0, prop::kDriver);
}

// Unset and empty both give the fallback. Text that does not start with a number gives 0, as
// strtoll does.
int64_t EnvNumber(const char* name, int64_t otherwise) {
    const std::string text = Env(name);
    return text.empty() ? otherwise : std::strtoll(text.c_str(), nullptr, 10);
}

// Fills the request at once, or leaves it capturing for ever once the
// device has fallen silent.
void Capture(DriverObject& object, int32_t number) {
    Request& request = object.requests[number];
    // Counts the request even if it is not served. With ZKSTANDIN_DELIVER at 2, frames 0 and 1 are
    // filled, and frame 2 and all later ones find 2 or more and stay silent.
    const int64_t frame = object.frames++;
    if (frame >= EnvNumber("ZKSTANDIN_DELIVER", INT64_MAX)) {
        // Nothing is put into the result queue, so ImageRequestWaitFor reports a timeout once
        // earlier results are used up. The request is not idle either, and when all are in this
        // state ImageRequestSingle finds none free.
        request.stateValue = 2;
        return;
    }
    Render(request, FormatInUse(), frame);
    // Runs after Render so that its values are replaced. Size, pixel format and pitch keep what
    // Render wrote, and the result can still be OK.
    if (EnvSet("ZKSTANDIN_NO_DATA")) { // as a driver without an acquisition engine answers
        prop::WritePointer(request.data, nullptr, 0, prop::kDriver);
        prop::WriteInt(request.width, 0, 0, prop::kDriver);
        prop::WriteInt(request.height, 0, 0, prop::kDriver);
    }
    // Frame numbers start at 0, so the fallback of -1 matches none.
    const bool failed = frame == EnvNumber("ZKSTANDIN_FAIL_FRAME", -1);
    prop::WriteInt(request.result, failed ? kFrameIncomplete : 0, 0, prop::kDriver);
    request.stateValue = 3;
    // A frame that failed counts here as well and is queued like the others, with its image;
    // ErrorCount rises in addition.
    prop::WriteInt(object.frameCount, prop::ReadInt(object.frameCount, 0, prop::kDriver) + 1, 0,
                   prop::kDriver);
    if (failed)
        prop::WriteInt(object.errorCount, prop::ReadInt(object.errorCount, 0, prop::kDriver) + 1, 0,
                       prop::kDriver);
    prop::WriteDouble(object.framesPerSecond, 25.0, 0, prop::kDriver);
    // Comes last, when properties and state are complete, and under requestMutex, so a waiting
    // thread cannot fetch a half-filled request.
    object.results.push_back(number);
}

// Takes the lowest idle request and returns its number. Numbers are 0 or above and errors below 0,
// so one return value carries both. Capture runs under the lock, which keeps frame numbers in the
// order of the requests.
int32_t ImageRequestSingle(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    try {
        DriverObject* object = Instance(params, count);
        if (!object || count < 2)
            return kInternal;
        // Refused before a request is taken, so neither the frame number nor a request is used up.
        if (EnvSet("ZKSTANDIN_REFUSE_REQUEST")) {
            zkPropLib_SetLastError(kInternal, "the stand-in refuses requests on purpose");
            return kInternal;
        }
        std::lock_guard<std::mutex> lock(object->requestMutex);
        for (int32_t n = 0; n < standin::kRequestCount; ++n) {
            if (object->requests[n].stateValue == 0) {
                Capture(*object, n);
                return n;
            }
        }
        zkPropLib_SetLastError(kNoFreeRequest, "There is currently no free request available");
        return kNoFreeRequest;
    } catch (...) {
        return kInternal;
    }
}

// Never waits: the stand-in's requests are either done already or never.
int32_t ImageRequestWaitFor(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    try {
        DriverObject* object = Instance(params, count);
        if (!object || count < 3)
            return kInternal;
        // There is a single result queue, number 0. The parameter before it is accepted but not
        // read.
        if (params[2].v.i64 != 0)
            return kInvalidQueue;
        std::lock_guard<std::mutex> lock(object->requestMutex);
        if (object->results.empty())
            return kTimedOut;
        // Results come out in the order they were captured. The request keeps state 3 after this,
        // so its buffer cannot be filled again until the caller unlocks it.
        const int32_t number = object->results.front();
        object->results.pop_front();
        return number;
    } catch (...) {
        return kInternal;
    }
}

int32_t ImageRequestUnlock(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    try {
        DriverObject* object = Instance(params, count);
        if (!object || count < 2)
            return kInternal;
        const int64_t number = params[1].v.i64;
        // Checked in 64 bits before the number is used as an index, so a large value cannot wrap
        // into the valid range.
        if (number < 0 || number >= standin::kRequestCount)
            return kInvalidRequest;
        std::lock_guard<std::mutex> lock(object->requestMutex);
        Request& request = object->requests[number];
        // Idle and capturing requests are both turned away; the code is the same for the two.
        if (request.stateValue != 3)
            return kAlreadyUnlocked;
        request.stateValue = 0;
        return 0;
    } catch (...) {
        return kInternal;
    }
}

// The validation of "Width": multiples of 8 only.
int32_t CheckWidth(uint32_t, const zkPropValue*, int32_t, const zkPropValue* values, int32_t count) {
    // A write may carry several values, and the first bad one refuses the whole write.
    for (int32_t i = 0; i < count; ++i) {
        int64_t v = 0;
        // Base 0 accepts "0x280" as well as "640". Text that is no number reads as 0 and passes,
        // as does a null text.
        if (values[i].kind == ZKPROP_KIND_TEXT)
            v = values[i].v.s ? std::strtoll(values[i].v.s, nullptr, 0) : 0;
        else if (values[i].kind == ZKPROP_KIND_DOUBLE)
            v = static_cast<int64_t>(values[i].v.d);
        else
            v = values[i].v.i64;
        // 640 passes, 641 leaves 1 and is refused. A double has lost its fraction by now, so 640.5
        // passes too.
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

// Creates an integer property with optional names for its numbers; with the choices of "State",
// for instance, the value 1 also has the text "Present". The returned handle matters just for
// properties that are written again later.
Handle Int(Handle list, const char* name, int32_t value, uint32_t flags, uint32_t position,
           std::initializer_list<std::pair<const char*, int64_t>> choices = {}) {
    const Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_INT32, flags, 1, "", position);
    for (const auto& [text, v] : choices)
        prop::AddTranslation(h, text, v);
    prop::WriteInt(h, value, 0, prop::kDriver);
    return h;
}

// Creates the list that stands for one device. Its name must be the key, because FindDevice gets
// back from a list handle to the Device by that name.
void PublishDevice(Device& device, Handle hostHandle) {
    device.list = prop::CreateList(hostHandle, device.key);
    const Handle l = device.list;
    Int(l, "DeviceClass", 1, 5, prop::kAnyPosition, {{"Generic", 0}, {"Camera", 1}});
    Text(l, "Family", "zkSimulated", 5, prop::kAnyPosition);
    Text(l, "Product", device.product, 5, 2);
    Text(l, "Serial", device.serial, 5, 4);
    // The numbers are value, flags and position in that order: value 1, flags 5, position 5. They
    // are easy to swap, and a wrong position breaks readers that address the property by index.
    Int(l, "State", 1, 5, 5, {{"Absent", 0}, {"Present", 1}, {"Initializing", 2}, {"Unreachable", 3}});
    Int(l, "DeviceID", device.id, 5, 6);
    Text(l, "DriverLib", "zkStandInDriver", 21, 13);
    Text(l, "Manufacturer", device.manufacturer, 5, 21);
    Int(l, "DesiredAccess", 3, 7, 25, {{"Read", 2}, {"Control", 3}, {"Exclusive", 4}});
}

// Creates one list per request and keeps the handles in the Request, so Render and Capture can
// write without looking names up. Entry n belongs to requests[n], which lets the number returned
// by a method serve as the index in the tree.
void BuildRequests(DriverObject& object, Handle imaging) {
    const Handle requests = prop::CreateList(imaging, "Requests", 129, 2);
    for (int32_t n = 0; n < standin::kRequestCount; ++n) {
        Request& r = object.requests[n];
        const Handle entry = prop::CreateList(requests, "Entry " + std::to_string(n), 3, uint32_t(n));
        // No "State" property: the tests find the driver's "Info/State" by its name alone.
        r.result = Int(entry, "Result", 0, 5, 1, {{"OK", 0}, {"Timeout", 1}, {"Frame incomplete", 4}});
        const Handle image = prop::CreateList(entry, "Image", 1, 3);
        r.data = prop::CreateProperty(image, "Data", ZKPROP_KIND_POINTER, 5, 1, "", 1);
        r.size = Int(image, "Size", 0, 5, 2);
        r.width = Int(image, "Width", 0, 5, 7);
        r.height = Int(image, "Height", 0, 5, 8);
        r.pixelFormat = Int(image, "PixelFormat", 0, 5, 11);
        // Uses the same table as FormatInUse, so a format added there is given its name here as
        // well.
        for (const StandInFormat& f : kFormats)
            prop::AddTranslation(r.pixelFormat, f.name, f.code);
        r.linePitch = Int(image, "LinePitch", 0, 5, 17);
        const Handle info = prop::CreateList(entry, "Info", 1, 4);
        r.frameNumber = prop::CreateProperty(info, "FrameNr", ZKPROP_KIND_INT64, 5, 1, "", 0);
        // Marks a request that has had no frame yet, since 0 is the number of the first one.
        prop::WriteInt64(r.frameNumber, -1, 0, prop::kDriver);
    }
}

// Builds the nested lists down to "GenICam", puts the features there and hangs the requests
// directly below "ImagingSubsystem".
void BuildCameraFeatures(DriverObject& object, Handle driverData) {
    const Handle imaging = prop::CreateList(driverData, "ImagingSubsystem", 3, 0);
    const Handle setting = prop::CreateList(imaging, "Setting");
    const Handle base = prop::CreateList(setting, "Base");
    const Handle camera = prop::CreateList(base, "Camera");
    const Handle genicam = prop::CreateList(camera, "GenICam");

    const Handle exposure = prop::CreateProperty(genicam, "ExposureTime", ZKPROP_KIND_DOUBLE, 7, 1, "%.1f");
    // One property holds its limits in the MIN and MAX slots and the current value at index 0.
    prop::WriteDouble(exposure, 10.0, ZKPROP_INDEX_MIN, prop::kDriver);
    prop::WriteDouble(exposure, 1e6, ZKPROP_INDEX_MAX, prop::kDriver);
    prop::WriteDouble(exposure, 5000.0, 0, prop::kDriver);

    // A feature to read and write, without effect on the images: Render uses kImageWidth.
    const Handle width = Int(genicam, "Width", 640, 7, prop::kAnyPosition);
    prop::WriteInt(width, 16, ZKPROP_INDEX_MIN, prop::kDriver);
    prop::WriteInt(width, 1280, ZKPROP_INDEX_MAX, prop::kDriver);
    const zkPropValue context = prop::Pointer(&object);
    prop::Check(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_VALIDATE, CheckWidth, &context, 1,
                                           &object.widthCheck, prop::kDriver));
    // Attached after the start value and the limits are written, so the check applies to later
    // writes.
    prop::Check(zkPropLib_AttachCallback(width, object.widthCheck, prop::kDriver));

    // These numbers differ from the image codes in kFormats, and Render does not look at this
    // property. The format of the images comes from ZKSTANDIN_PIXEL_FORMAT.
    Int(genicam, "PixelFormat", 0x01080001, 7, prop::kAnyPosition,
        {{"Mono8", 0x01080001}, {"Mono16", 0x01100007}});
    Text(genicam, "DeviceModelName", "SimCam M", 5, prop::kAnyPosition);
    object.triggerCount = Int(genicam, "TriggerCount", 0, 5, prop::kAnyPosition);
    prop::CreateMethod(genicam, "TriggerSoftware@i", TriggerSoftware, &object);
    BuildRequests(object, imaging);
}

// Creates two lists in the root, both named after the device key. Each handle is stored in the
// object as soon as it exists, so that after a failure halfway DestroyDriverObject can remove what
// was made.
void BuildDriverTree(DriverObject& object) {
    object.tree = prop::CreateList(prop::kRoot, object.key, 3, ZKPROP_APPEND_POSITION);
    object.invisible = prop::CreateList(prop::kRoot, object.key + "Invisible", 131, ZKPROP_APPEND_POSITION);
    const Handle settingTemplate = prop::CreateList(object.invisible, "Setting");
    Text(settingTemplate, "BasedOn", "Default", 5, 0);

    const Handle data = prop::CreateList(object.tree, "DriverData", 3, ZKPROP_APPEND_POSITION);
    object.driverData = data;
    BuildCameraFeatures(object, data);

    // Position 3 here and 4 for GetInstance are fixed: DriverClose finds its object by these two
    // indexes and not by name.
    const Handle methods = prop::CreateList(data, "Methods", 129, 3);
    prop::CreateMethod(methods, "GetInstance@p", GetInstance, &object, 4);
    // The first letter after the @ is the result and the rest are the arguments: "iii" returns an
    // integer and takes two. The object is passed in front of them and has no letter.
    prop::CreateMethod(methods, "Add@iii", Add, &object, 18);
    prop::CreateMethod(methods, "Echo@ss", Echo, &object, 19);
    prop::CreateMethod(methods, "ImageRequestSingle@ii", ImageRequestSingle, &object, 8);
    prop::CreateMethod(methods, "ImageRequestUnlock@ii", ImageRequestUnlock, &object, 9);
    prop::CreateMethod(methods, "ImageRequestWaitFor@iii", ImageRequestWaitFor, &object, 10);

    const Handle statistics = prop::CreateList(data, "Statistics", 129, 4);
    prop::CreateMethod(statistics, "ResetStatistics@i", ResetStatistics, &object, 0);
    object.framesPerSecond =
        prop::CreateProperty(statistics, "FramesPerSecond", ZKPROP_KIND_DOUBLE, 5, 1, "", 1);
    prop::WriteDouble(object.framesPerSecond, 0.0, 0, prop::kDriver);
    object.frameCount = Int(statistics, "FrameCount", 0, 5, 3);
    object.errorCount = Int(statistics, "ErrorCount", 0, 5, 4);
    const Handle capture =
        prop::CreateProperty(statistics, "CaptureTime_s", ZKPROP_KIND_DOUBLE, 21, 1, "", 13);
    prop::WriteDouble(capture, 0.0, 0, prop::kDriver);

    const Handle info = prop::CreateList(data, "Info", 129, 6);
    Text(info, "DriverVersion", "1.0.0.0", 5, 0);
    Int(info, "State", 1, 5, 3, {{"Absent", 0}, {"Present", 1}, {"Initializing", 2}});
    Text(info, "LoadedSettings", "", 5, 4);
}

// Also cleans up a tree that was built in part, as handles still invalid are skipped. The lists go
// before the object because their properties point into its buffers. Callers remove the object
// from g_live first, so Instance no longer hands it out.
void DestroyDriverObject(DriverObject* object) {
    if (object->widthCheck != prop::kInvalid)
        zkPropLib_UnregisterCallback(object->widthCheck, prop::kDriver);
    if (object->tree != prop::kInvalid)
        zkPropLib_DeleteList(prop::ListId(object->tree), prop::kDriver);
    if (object->invisible != prop::kInvalid)
        zkPropLib_DeleteList(prop::ListId(object->invisible), prop::kDriver);
    delete object;
}

// Must be called with g_mutex held. The pointer leads into g_devices and is good until that vector
// changes, so it must not be kept beyond the lock.
Device* FindDevice(Handle deviceList) {
    const std::string name = prop::Name(deviceList);
    for (Device& device : g_devices)
        if (device.key == name && device.list != prop::kInvalid)
            return &device;
    return nullptr;
}

// Must be called with g_mutex held. Compares keys, so a device counts as open from the moment
// DriverInit puts its object into g_live.
bool IsOpen(const std::string& key) {
    for (const DriverObject* object : g_live)
        if (object->key == key)
            return true;
    return false;
}

// Publishes the devices on the first call and from then on just returns their number, until
// DriverEnumClose resets it. A return of 0 can mean failure or no devices; the last error is set
// for a failure.
uint32_t Enumerate(uint32_t hostHandle) {
    if (EnvSet("ZKSTANDIN_FAIL_ENUM")) {
        zkPropLib_SetLastError(kInternal, "the stand-in's enumeration failed on purpose");
        return 0;
    }
    if (!g_enumerated) {
        g_enumerated = true;
        // The host may have deleted its list since it handed it over, hence the test for
        // existence.
        if (g_customList != prop::kInvalid && prop::Exists(g_customList))
            prop::CreateList(g_customList, "Callbacks", 19);
        const std::string count = Env("ZKSTANDIN_DEVICE_COUNT");
        // Text that is no number gives 0 devices; anything above 2 is cut down below.
        const size_t n = count.empty() ? 2 : std::strtoul(count.c_str(), nullptr, 10);
        const std::string secondSerial = EnvSet("ZKSTANDIN_SAME_SERIAL") ? "SIM0001" : "SIM0002";
        // The keys differ even when ZKSTANDIN_SAME_SERIAL makes the serials equal, so both devices
        // can still be opened separately. The second manufacturer ends in the terminal sequence
        // that clears the screen, which takes effect if a host prints the text unfiltered.
        g_devices = {
            {"SIM0001", "SIM0001", "zkSimCam-M", "QUORVAL", 0},
            {"SIM0002(zkSimProducerThirdParty.cti)", secondSerial, "OtherCam-C", "Kestrom\x1b[2J", 1}};
        // The limit of 2 keeps resize from growing the vector with empty devices.
        g_devices.resize(std::min<size_t>(n, 2));
        for (Device& device : g_devices)
            PublishDevice(device, hostHandle);
    }
    return static_cast<uint32_t>(g_devices.size());
}

} // namespace

// The return value is an unsigned count with no room for an error code, so an exception becomes 0
// plus the last error.
STANDIN_EXPORT uint32_t DriverEnum(uint32_t hostHandle) {
    try {
        std::lock_guard<std::mutex> lock(g_mutex);
        return Enumerate(hostHandle);
    } catch (...) {
        zkPropLib_SetLastError(kInternal, "the stand-in's enumeration threw");
        return 0;
    }
}

// Open devices are not touched: their objects stay in g_live and can still be closed. With
// g_devices empty, DriverInit finds nothing until the next DriverEnum.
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
        // The device id is the handle of the list that PublishDevice created, not the "DeviceID"
        // number.
        Device* device = g_enumerated ? FindDevice(deviceId) : nullptr;
        if (!device) {
            delete object;
            zkPropLib_SetLastError(kNotFound, "no such device");
            return kNotFound;
        }
        // A device can be open once at a time. Without the knob Env gives an empty text, which
        // equals no key.
        if (Env("ZKSTANDIN_REFUSE_OPEN") == device->key || IsOpen(device->key)) {
            delete object;
            zkPropLib_SetLastError(kNotFound, ("the device '" + device->key + "' cannot be opened").c_str());
            return kNotFound;
        }
        object->key = device->key;
        // Reserves the device before the lock is released, so a second DriverInit for the same key
        // is refused while the tree is still being built.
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
        // Undoes a tree built in part. The object left g_live just before, so the device can be
        // opened again, and outHandle has not been written.
        DestroyDriverObject(object);
        return e.code();
    }
}

STANDIN_EXPORT int32_t DriverClose(uint32_t driverHandle) {
    try {
        // The driver's own way back to its object: "GetInstance@p" at index 4
        // of the list at index 3 of the driver handle.
        const Handle methods = (prop::FirstChild(driverHandle) & 0xFFFF0000u) | 3;
        // The upper 16 bits of a handle select the list and the lower 16 the index. If the first
        // child is 0x00050002, the mask leaves 0x00050000 and the result is 0x00050004, whichever
        // index the first child had.
        const Handle getInstance = (prop::FirstChild(methods) & 0xFFFF0000u) | 4;
        // Called before g_mutex is taken, because GetInstance locks it through Instance and would
        // deadlock.
        auto* object = static_cast<DriverObject*>(prop::Call(getInstance, {}, prop::kDriver).p);
        std::lock_guard<std::mutex> lock(g_mutex);
        // Looked up again under the lock, since another thread may have closed the device after
        // the call above. A second close therefore ends with kBadParameter.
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
        // Answered with true whatever the handle; the first parameter is not read for any number.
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
        // The output was set to false just before, so a caller that ignores the code of a later
        // failure reads "not in use".
        if (in->type != zkhost::kParamTypeHandle)
            return kBadParameter;
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_enumerated)
            return kNotFound;
        // Like DriverInit, this expects the handle of a published device list.
        const Device* device = FindDevice(in->value);
        if (!device)
            return kNotFound;
        out->value = IsOpen(device->key) ? 1 : 0;
        return 0;
    } catch (...) {
        return kInternal;
    }
}

// Accepts a single parameter, the list for custom features, and reads the first element alone. The
// null test comes first, so missing data is reported even for an unknown number.
STANDIN_EXPORT int32_t DriverSetParam(uint32_t, uint32_t param, DriverParamValue* data, size_t size) {
    if (!data)
        return kNoData;
    if (param != zkhost::kParamCustomFeatureList)
        return kUnsupported;
    if (size < 1 || data->type != zkhost::kParamTypeHandle)
        return kBadParameter;
    std::lock_guard<std::mutex> lock(g_mutex);
    // Just stored. Enumerate looks at it when it publishes, so a list set after that has no effect
    // until DriverEnumClose and a new DriverEnum.
    g_customList = data->value;
    return 0;
}
