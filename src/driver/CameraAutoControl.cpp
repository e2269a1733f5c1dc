// The camera auto control of a camera device element: its features, the
// change handling and the software controller steps (AGC and AEC).
#include "driver/AutoGain.h"
#include "driver/CameraDeviceFuncObj.h"
#include "driver/Driver.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "driver/TreeUtilities.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

namespace zk {
namespace {

// Positions in "AutoControlParameters" and in "ControllerParameter".
constexpr uint16_t kAoiMode = 0;
constexpr uint16_t kAoi = 1;
constexpr uint16_t kDesiredGrey = 2;
constexpr uint16_t kControllerSpeed = 3;
constexpr uint16_t kControllerDelay = 4;
constexpr uint16_t kControllerParameter = 5;
constexpr uint16_t kGainLower = 6;
constexpr uint16_t kGainUpper = 7;
constexpr uint16_t kExposeLower = 8;
constexpr uint16_t kExposeUpper = 9;
// Positions start again at 0 here because these three index the nested ControllerParameter list,
// not AutoControlParameters.
constexpr uint16_t kControllerGain = 0;
constexpr uint16_t kIntegralTime = 1;
constexpr uint16_t kDerivativeTime = 2;

// These values are stored in the translation dictionary of ControllerSpeed and compared again in
// CalculateLocked, so a new speed needs an entry there and a case in the switch.
constexpr int32_t kSpeedSlow = 0;
constexpr int32_t kSpeedMedium = 1;
constexpr int32_t kSpeedFast = 2;
constexpr int32_t kSpeedUser = 3;
constexpr int32_t kAoiCentered = 0;
constexpr int32_t kAoiFull = 1;
constexpr int32_t kAoiUser = 2;

constexpr uint32_t kReadWrite = 7;
constexpr uint16_t kNextFree = 0xFFFF;

// Keeps the high 16 bits of the handle, which siblings share, and replaces the position in the low
// 16 bits: 0x00120003 with position 5 becomes 0x00120005. Nothing is looked up, so the result may
// name a component that does not exist.
uint32_t At(uint32_t h, uint16_t position) {
    return (h & 0xFFFF0000u) | position;
}

const char kAutoControlModeDoc[] =
    "An enumerated integer property defining the auto control mode the device is operated in.\n"
    "This property can be used to control the overall behaviour of the algorithms used for performing AEC "
    "(A utomatic E xpose C ontrol) or AGC (A utomatic G ain C ontrol). This could be done by the device "
    "itself "
    "thus e.g. even in the analog domain or e.g. by a software process in the driver. Each method will offer "
    "certain advantages and disadvantages and depending on the application the correct method can be "
    "selected.\n"
    "Every device or even different models belonging to the same device family may support different auto "
    "control modes, thus it's crucial to query the valid modes for each device by reading the properties "
    "translation dictionary BEFORE trying to assign a certain value to this property.";
const char kAutoGainControlDoc[] =
    "An enumerated integer property, which represents the current mode the AGC (A utomatic G ain C ontrol) "
    "is "
    "operated in.\n"
    "The values used to capture the image, which are directly influenced by an activated AGC or AEC (e.g. "
    "the "
    "gain or the exposure time) will be returned as part of the result of the image request.";
const char kAutoExposeControlDoc[] =
    "An enumerated integer property, which represents the current mode the AEC (A utomatic E xpose C ontrol) "
    "is "
    "operated in.\n"
    "The values used to capture the image, which are directly influenced by an activated AGC or AEC (e.g. "
    "the "
    "gain or the exposure time) will be returned as part of the result of the image request.";

uint32_t NewProperty(uint32_t list, const char* name, int32_t kind, uint32_t flags, uint16_t index) {
    uint32_t h = kInvalidHandle;
    return CreateProperty(list, h, name, kind, flags, 1, "", index);
}

// The dictionary is filled before 0 is written, so the start value is a listed one. The code that
// reads these switches treats 1 as on and other values as off.
uint32_t NewOnOff(uint32_t list, const char* name, uint16_t index, const char* doc) {
    const uint32_t h = NewProperty(list, name, ZKPROP_KIND_INT32, kReadWrite, index);
    AddTranslationEntry(h, "Off", 0);
    AddTranslationEntry(h, "On", 1);
    WriteIntProperty(h, 0);
    SetComponentRepresentation(h, 3);
    SetComponentDocString(h, doc);
    return h;
}

// Callers write the property's value after this call, when the limits are already in place.
void SetIntRange(uint32_t h, int32_t minimum, int32_t maximum, int32_t step) {
    WriteIntProperty(h, maximum, ZKPROP_INDEX_MAX);
    WriteIntProperty(h, minimum, ZKPROP_INDEX_MIN);
    WriteIntProperty(h, step, ZKPROP_INDEX_STEP);
}

void SetDoubleRange(uint32_t h, double minimum, double maximum, double step) {
    WriteDoubleProperty(h, maximum, ZKPROP_INDEX_MAX);
    WriteDoubleProperty(h, minimum, ZKPROP_INDEX_MIN);
    WriteDoubleProperty(h, step, ZKPROP_INDEX_STEP);
}

// A limit of a camera property, or `missing` when the property or the limit
// does not exist (a limit never set reads as the kind's extreme, a step as 0).
double ReadLimitD(uint32_t h, int32_t index, double missing) {
    if (h == kInvalidHandle || !IsComponentValid(h))
        return missing;
    try {
        const double v = ReadDoubleProperty(h, index);
        // A step of 0 counts as not set, but a minimum or maximum of 0 is a real limit and is
        // returned.
        if (index == ZKPROP_INDEX_STEP && v == 0.0)
            return missing;
        return v;
    } catch (const Ezk&) {
        // A failed read counts as a missing limit, so it does not stop the configuration of the
        // other limits.
        return missing;
    }
}

int32_t ReadLimitI(uint32_t h, int32_t index, int32_t missing) {
    if (h == kInvalidHandle || !IsComponentValid(h))
        return missing;
    try {
        const int32_t v = ReadIntProperty(h, index);
        if (index == ZKPROP_INDEX_STEP && v == 0)
            return missing;
        return v;
    } catch (const Ezk&) {
        return missing;
    }
}

// Rejects 0 as well as kInvalidHandle before the component is looked up, so both can serve as "no
// component".
bool IsValid(uint32_t h) {
    return h != kInvalidHandle && h != 0 && IsComponentValid(h);
}

// The order of the tests matters: type and name are read after the handle has proved valid.
bool IsNamedList(uint32_t h, const char* name) {
    return IsValid(h) && GetComponentType(h) == kComponentTypeList && GetComponentName(h) == name;
}

// A component that does not exist is ignored, so callers can pass positions computed with At
// without checking them first.
void SetHidden(uint32_t h, bool hidden) {
    if (IsValid(h))
        ChangeComponentFlags(h, hidden ? 1 : 0, ZKPROP_FLAG_INVISIBLE);
}

// What one control step needs of a setting, read before the controller's
// lock is taken.
struct StepLimits {
    // Raw values of the two switches; RunAutoControl treats 1 as on.
    int32_t agc = 0;
    int32_t aec = 0;
    double gainLower = 0.0;
    double gainUpper = 0.0;
    int32_t exposeLower = 0;
    int32_t exposeUpper = 0;
};

// Takes 64 bits so that a large product meets the limits before it is narrowed: 3000000000 with an
// upper limit of 20000 gives 20000 instead of a wrapped number.
int32_t ClampExposure(int64_t value, int32_t lower, int32_t upper) {
    if (value > upper)
        return upper;
    if (value < lower)
        return lower;
    return static_cast<int32_t>(value);
}

double ClampGain(double value, double lower, double upper) {
    if (value > upper)
        return upper;
    if (value < lower)
        return lower;
    return value;
}

} // namespace

// ---- features ----------------------------------------------------------------------

void CCameraDeviceFuncObj::RegisterAutoControlParameters(uint16_t listIndex, uint16_t autoControlModeIndex,
                                                         uint16_t autoGainControlIndex,
                                                         uint16_t autoExposeControlIndex, uint32_t aoiList) {
    // Declared outside the try block so that the handler can see them; a handle that is still
    // invalid there is skipped.
    uint32_t params = kInvalidHandle;
    uint32_t mode = kInvalidHandle;
    uint32_t agc = kInvalidHandle;
    uint32_t aec = kInvalidHandle;
    try {
        CreateList(cameraList_, params, "AutoControlParameters", 0, 19, listIndex);
        SetComponentDocString(params, "Provides access to the control parameters for AGC and AEC.");
        // The list starts hidden; UpdateAutoControlAOI shows it once AGC or AEC is on.
        ChangeComponentFlags(params, 1, ZKPROP_FLAG_INVISIBLE);

        const uint32_t aoiMode = NewProperty(params, "AoiMode", ZKPROP_KIND_INT32, kReadWrite, kAoiMode);
        AddTranslationEntry(aoiMode, "Centered", kAoiCentered);
        AddTranslationEntry(aoiMode, "Full", kAoiFull);
        AddTranslationEntry(aoiMode, "User", kAoiUser);
        WriteIntProperty(aoiMode, kAoiCentered);
        SetComponentDocString(aoiMode,
                              "An enumerated integer property defining the which area of the image is "
                              "used for the calculation of the parameters.");

        uint32_t aoi = kInvalidHandle;
        // Without a usable list from the caller the driver's template is copied.
        // ReadAutoControlParameters reads positions 0 to 3 of the copy as x, y, width and height,
        // so the source must have that order.
        const uint32_t aoiSource = IsValid(aoiList) ? aoiList : GetDriver()->GetAoiTemplate();
        CopyListIntoParent(params, aoi, aoiSource, "Aoi", kAoi);

        const uint32_t grey =
            NewProperty(params, "DesiredAverageGreyValue", ZKPROP_KIND_INT32, kReadWrite, kDesiredGrey);
        // The range is that of 8-bit data for every pixel format; ReadAutoControlParameters scales
        // the value up to the channel depth of the request.
        SetIntRange(grey, 0, 255, 1);
        WriteIntProperty(grey, 128);
        SetComponentDocString(grey, "For multi-byte pixel formats, this will refer to the 8 MSBs");

        const uint32_t speed =
            NewProperty(params, "ControllerSpeed", ZKPROP_KIND_INT32, 263, kControllerSpeed);
        AddTranslationEntry(speed, "Slow", kSpeedSlow);
        AddTranslationEntry(speed, "Medium", kSpeedMedium);
        AddTranslationEntry(speed, "Fast", kSpeedFast);
        AddTranslationEntry(speed, "User", kSpeedUser);
        WriteIntProperty(speed, kSpeedFast, ZKPROP_INDEX_DEFAULT);
        WriteIntProperty(speed, kSpeedFast);
        SetComponentDocString(
            speed,
            "An enumerated integer property defining the speed the control circuit will be operated in.");

        const uint32_t delay =
            NewProperty(params, "ControllerDelay_Images", ZKPROP_KIND_INT32, kReadWrite, kControllerDelay);
        SetIntRange(delay, 0, 10000000, 1);
        WriteIntProperty(delay, 1);
        SetComponentDocString(delay, "An integer property to influence the speed the AGC and/or AEC control "
                                     "circuit will react and adapt to changes.");

        // The three values in this list take effect with the speed "User". For the other speeds
        // CalculateLocked uses fixed numbers, and UpdateAutoControlAOI hides the list.
        uint32_t controller = kInvalidHandle;
        CreateList(params, controller, "ControllerParameter", 0, 3, kControllerParameter);
        const uint32_t kp =
            NewProperty(controller, "ControllerGain", ZKPROP_KIND_DOUBLE, kReadWrite, kControllerGain);
        SetDoubleRange(kp, 0.0, 100.0, 0.001);
        WriteDoubleProperty(kp, 0.5);
        SetComponentDocString(kp, "The P fraction of the controller.");
        const uint32_t ti =
            NewProperty(controller, "IntegralTime_ms", ZKPROP_KIND_DOUBLE, kReadWrite, kIntegralTime);
        SetDoubleRange(ti, 0.0001, 1000000.0, 0.0001);
        WriteDoubleProperty(ti, 850.0);
        const uint32_t td =
            NewProperty(controller, "DerivativeTime_ms", ZKPROP_KIND_DOUBLE, kReadWrite, kDerivativeTime);
        SetDoubleRange(td, 0.0, 10000.0, 0.0001);
        WriteDoubleProperty(td, 0.0);

        // The four limits get no range or value here; ConfigureAutoControlParameters derives both
        // from the camera's gain and exposure properties.
        SetComponentDocString(
            NewProperty(params, "GainLowerLimit_dB", ZKPROP_KIND_DOUBLE, kReadWrite, kGainLower),
            "A float property defining the lower limit for the cameras gain(in dB).");
        SetComponentDocString(
            NewProperty(params, "GainUpperLimit_dB", ZKPROP_KIND_DOUBLE, kReadWrite, kGainUpper),
            "A float property defining the upper limit for the cameras gain(in dB).");
        SetComponentDocString(
            NewProperty(params, "ExposeLowerLimit_us", ZKPROP_KIND_INT32, kReadWrite, kExposeLower),
            "An integer property defining the lower limit for the sensors expose time in us.");
        SetComponentDocString(
            NewProperty(params, "ExposeUpperLimit_us", ZKPROP_KIND_INT32, kReadWrite, kExposeUpper),
            "An integer property defining the upper limit for the sensors expose time in us.");

        // The mode and the two switches go into the camera list itself, next to the parameters
        // list, so that At can reach them from the first entry of a camera list.
        mode =
            NewProperty(cameraList_, "AutoControlMode", ZKPROP_KIND_INT32, kReadWrite, autoControlModeIndex);
        AddTranslationEntry(mode, "Standard", 0);
        WriteIntProperty(mode, 0);
        SetComponentDocString(mode, kAutoControlModeDoc);
        agc = NewOnOff(cameraList_, "AutoGainControl", autoGainControlIndex, kAutoGainControlDoc);
        aec = NewOnOff(cameraList_, "AutoExposeControl", autoExposeControlIndex, kAutoExposeControlDoc);

        // The members are assigned after the last component has been created, so a failed creation
        // leaves their former values alone.
        autoControlModeProperty_ = mode;
        autoGainControlProperty_ = agc;
        autoExposeControlProperty_ = aec;
        aoiModeProperty_ = aoiMode;
        controllerSpeedProperty_ = speed;
        SetAutoControlIndexes(listIndex, autoControlModeIndex, autoGainControlIndex, autoExposeControlIndex);
    } catch (const Ezk& e) {
        // Nothing half-made stays behind.
        for (const uint32_t h : {aec, agc, mode, params})
            if (h != kInvalidHandle)
                RemoveComponentIfValid(h);
        // The caller sees one exception type whichever Ezk was thrown; the message is kept, the
        // original error code is not passed on.
        throw EInvalidListID(e.getMessage());
    }
    // Runs outside the try block, with the features complete: an exception from here reaches the
    // caller unchanged and removes none of them.
    RegisterAutoControlModes(autoControlModeProperty_, autoGainControlProperty_, autoExposeControlProperty_);
}

void CCameraDeviceFuncObj::ConfigureAutoControlParameters(uint32_t cameraList, uint32_t gainProperty,
                                                          uint32_t exposureProperty) {
    // The first child serves as a way into the list: At swaps its position for that of the
    // parameters list. The next line repeats this one level deeper, so the method works for the
    // camera list of whichever setting is passed.
    const uint32_t params = At(GetFirstChild(cameraList), autoControlParametersIndex_);
    const uint32_t first = GetFirstChild(params);

    // Without a gain property the limits span the whole range of a double, with a step of 1.0.
    const double gainMax = ReadLimitD(gainProperty, ZKPROP_INDEX_MAX, DBL_MAX);
    const double gainMin = ReadLimitD(gainProperty, ZKPROP_INDEX_MIN, -DBL_MAX);
    const double gainStep = ReadLimitD(gainProperty, ZKPROP_INDEX_STEP, 1.0);
    const uint32_t gainLower = At(first, kGainLower);
    SetDoubleRange(gainLower, gainMin, gainMax, gainStep);
    // The minimum is written first because it lies within the range just set. It remains the lower
    // limit when the 0 dB tried next is not accepted, for instance because the camera's gain
    // starts above 0.
    WriteDoubleProperty(gainLower, gainMin);
    TryWriteDoubleProperty(gainLower, 0.0);
    const uint32_t gainUpper = At(first, kGainUpper);
    SetDoubleRange(gainUpper, gainMin, gainMax, gainStep);
    WriteDoubleProperty(gainUpper, gainMax);

    const int32_t exposeMax = ReadLimitI(exposureProperty, ZKPROP_INDEX_MAX, INT32_MAX);
    const int32_t exposeMin = ReadLimitI(exposureProperty, ZKPROP_INDEX_MIN, INT32_MIN);
    // 0 marks a missing step here; the limit properties then get a step of 1.
    const int32_t exposeStepRead = ReadLimitI(exposureProperty, ZKPROP_INDEX_STEP, 0);
    const int32_t exposeStep = exposeStepRead == 0 ? 1 : exposeStepRead;
    const uint32_t exposeLower = At(first, kExposeLower);
    // Exposure steps of 25 or more raise the floor of the lower limit to 750. Step 10 with a
    // minimum of 20 gives a range from 20 and a value of 20; step 50 with the same minimum gives
    // 750 for both.
    if (exposeStepRead < 25) {
        SetIntRange(exposeLower, exposeMin, exposeMax, exposeStep);
        // The start value is at least 1 because a control step multiplies the exposure by a
        // factor: from an exposure of 0, with a lower limit of 0, it could not grow again.
        WriteIntProperty(exposeLower, std::max(exposeMin, 1));
    } else {
        SetIntRange(exposeLower, 750, exposeMax, exposeStep);
        // A missing or smaller minimum gives 750, a larger one is kept: a camera minimum of 1000
        // gives 1000.
        WriteIntProperty(exposeLower, std::max(ReadLimitI(exposureProperty, ZKPROP_INDEX_MIN, 750), 750));
    }
    const uint32_t exposeUpper = At(first, kExposeUpper);
    SetIntRange(exposeUpper, exposeMin, exposeMax, exposeStep);
    // The upper limit starts at the camera's present exposure, not at its maximum, so AEC does not
    // go beyond what was configured until the limit is raised. Without an exposure property no
    // value is written.
    if (IsValid(exposureProperty))
        WriteIntProperty(exposeUpper, ReadIntProperty(exposureProperty));
}

void CCameraDeviceFuncObj::AttachAutoControlChangedHandler(uint32_t method) {
    // These five decide which components UpdateAutoControlAOI shows and when it hands values over.
    // Grey value, delay and limits need no handler here because they are read anew for a request.
    for (const uint32_t h : {autoControlModeProperty_, autoGainControlProperty_, autoExposeControlProperty_,
                             aoiModeProperty_, controllerSpeedProperty_})
        ApplyComponentOperation3(h, method, 0);
}

// ---- which setting -------------------------------------------------------------------

uint32_t CCameraDeviceFuncObj::CameraListOf(const CProcHead* request) const {
    // The result is the first entry inside the camera list, not the list, because the callers
    // reach its siblings through At. The base list serves when the request is null, names no
    // setting or points into the base list's own parent.
    const uint32_t base = GetFirstChild(cameraList_);
    const uint32_t setting = request ? request->GetSettingFirstEntry() : kInvalidHandle;
    if (setting == kInvalidHandle || (setting >> 16) == (cameraList_ >> 16))
        return base;
    // The camera list sits at the same position in every setting.
    const uint32_t camera = At(setting, static_cast<uint16_t>(cameraList_ & 0xFFFF));
    // A setting without a list at that position falls back to the base values. For a camera list
    // 0x00050002 and a setting entry 0x00090000 the handle tested here is 0x00090002.
    if (!IsValid(camera) || GetComponentType(camera) != kComponentTypeList)
        return base;
    return GetFirstChild(camera);
}

// Finds the camera list a changed component belongs to and returns an entry of it. The component
// may be a direct member of the camera list, which the first test recognises by its sibling, or a
// member of a parameters list, which needs a search through the settings.
uint32_t CCameraDeviceFuncObj::CameraListOfComponent(uint32_t handle) const {
    if (IsNamedList(At(handle, autoControlParametersIndex_), "AutoControlParameters"))
        return At(handle, 0);
    // A component of an AutoControlParameters list: find the setting whose
    // parameters list it is.
    const uint16_t cameraIndex = static_cast<uint16_t>(cameraList_ & 0xFFFF);
    // Components of one list share the high 16 bits of their handles, so equal high halves mean
    // that the handle is a direct child of this parameters list.
    auto owns = [&](uint32_t cameraFirst) {
        const uint32_t params = At(cameraFirst, autoControlParametersIndex_);
        return IsValid(params) && (GetFirstChild(params) >> 16) == (handle >> 16);
    };
    const uint32_t base = GetFirstChild(cameraList_);
    if (owns(base))
        return base;
    // The settings are walked after the base list has failed to match. Without a driver the handle
    // stays invalid and the walk is skipped.
    const uint32_t settings = GetDriver() ? GetDriver()->GetSettingList() : kInvalidHandle;
    if (IsValid(settings)) {
        for (uint32_t s = GetFirstChild(settings); IsValid(s); s = GetNextSibling(s)) {
            // Properties may lie between the settings; they have no camera list to look into.
            if (GetComponentType(s) != kComponentTypeList)
                continue;
            const uint32_t camera = At(GetFirstChild(s), cameraIndex);
            if (IsValid(camera) && GetComponentType(camera) == kComponentTypeList &&
                owns(GetFirstChild(camera)))
                return GetFirstChild(camera);
        }
    }
    // No parameters list claims the component, so it is treated as one of the base list.
    return base;
}

// ---- change handling -------------------------------------------------------------------

void CCameraDeviceFuncObj::UpdateAutoControlAOI(uint32_t handle, uint32_t gainProperty, bool& agcOn,
                                                uint32_t exposureProperty, bool& aecOn) {
    // Both references are outputs. When the device regulates itself they are left to
    // ConfigureDeviceAutoControl, and the software controller's switch states are not updated
    // here.
    const uint32_t camera = CameraListOfComponent(handle);
    if (IsDeviceAutoControlMode(camera)) {
        ConfigureDeviceAutoControl(camera, gainProperty, agcOn, exposureProperty, aecOn);
        return;
    }
    const uint32_t paramsList = At(camera, autoControlParametersIndex_);
    const uint32_t params = GetFirstChild(paramsList);
    const uint32_t speed = At(params, kControllerSpeed);
    const auto table = GetTranslationDictionaryInt(speed);
    // The dictionary is searched by value first, because this method runs again with later changes
    // and must not add the entry twice.
    if (std::none_of(table.begin(), table.end(), [](const auto& e) { return e.second == kSpeedUser; }))
        AddTranslationEntry(speed, "User", kSpeedUser);

    const uint32_t agc = static_cast<uint32_t>(ReadIntProperty(At(camera, autoGainControlIndex_)));
    const uint32_t aec = static_cast<uint32_t>(ReadIntProperty(At(camera, autoExposeControlIndex_)));
    const bool hasGain = IsValid(gainProperty);
    const bool hasExposure = IsValid(exposureProperty);
    // The camera's present values are fetched before the lock is taken, so that the lock covers
    // the controller's members and no property access.
    const double gainNow = hasGain ? ReadDoubleProperty(gainProperty) : 0.0;
    const int32_t exposureNow = hasExposure ? ReadIntProperty(exposureProperty) : 0;

    // The hand-over between the property and the controller; the store is
    // written after the lock is left.
    bool writeGain = false;
    bool writeExposure = false;
    double gainToWrite = 0.0;
    int32_t exposureToWrite = 0;
    {
        std::lock_guard<std::mutex> guard(autoControlLock_);
        // A hand-over happens when the switch differs from the state last seen. A call caused by
        // another property, such as the AOI mode, finds both equal and moves no values.
        if (agc != agcState_) {
            // Leaving the on state passes the controller's gain to the camera property, so the
            // image keeps its brightness; other changes start the controller from the property. If
            // AGC moved the gain from 2.0 to 7.5 dB, switching it off writes 7.5.
            if (agcState_ == 1) {
                writeGain = hasGain && gain_dB_ != gainNow;
                gainToWrite = gain_dB_;
            } else if (hasGain) {
                gain_dB_ = gainNow;
            }
            agcState_ = agc;
        }
        // Exposure follows the same rule but has its own state, so switching AEC off while AGC
        // stays on hands over the exposure alone.
        if (aec != aecState_) {
            if (aecState_ == 1) {
                writeExposure = hasExposure && exposure_us_ != exposureNow;
                exposureToWrite = exposure_us_;
            } else if (hasExposure) {
                exposure_us_ = exposureNow;
            }
            aecState_ = aec;
        }
    }
    if (writeGain)
        WriteDoubleProperty(gainProperty, gainToWrite);
    if (writeExposure)
        WriteIntProperty(exposureProperty, exposureToWrite);
    agcOn = agc == 1;
    aecOn = aec == 1;

    SetHidden(paramsList, !agcOn && !aecOn);
    // In software mode these entries apply whatever is selected, so they are made visible
    // regardless of their former state. The two lists below depend on a selection, because
    // CalculateLocked ignores them for the preset speeds and for the centered and full areas.
    for (const uint16_t i :
         {kControllerSpeed, kControllerDelay, kGainLower, kGainUpper, kExposeLower, kExposeUpper, kAoiMode})
        SetHidden(At(params, i), false);
    SetHidden(At(params, kControllerParameter), ReadIntProperty(speed) != kSpeedUser);
    SetHidden(At(params, kAoi), ReadIntProperty(At(params, kAoiMode)) != kAoiUser);
}

// ---- per request -------------------------------------------------------------------------

int32_t CCameraDeviceFuncObj::ReadAutoControlParameters(CProcHead* request, int32_t pixelFormat) {
    // Copies the settings into the data of this request, so that the later calculation uses the
    // values that held when they were read, even if the properties change in between. A request
    // without camera data is skipped, also with the result 0.
    auto* data = dynamic_cast<CCameraDeviceData*>(GetData(request->GetRequestNumber()));
    if (!data)
        return 0;
    const uint32_t camera = CameraListOf(request);
    const uint32_t params = GetFirstChild(At(camera, autoControlParametersIndex_));
    data->autoControlMode = ReadIntProperty(At(camera, autoControlModeIndex_));
    data->agc = ReadIntProperty(At(camera, autoGainControlIndex_));
    data->aec = ReadIntProperty(At(camera, autoExposeControlIndex_));
    int shift = 0;
    try {
        // The grey value is shifted by the bits above 8: with 12 bits per channel the shift is 4
        // and 128 becomes 2048. Depths of 8 or less give no shift.
        shift = std::max(0, CImageLayout2D::GetChannelBitDepth(pixelFormat) - 8);
    } catch (const Ezk&) {
        shift = 0; // a format without a bit depth counts as 8 bits
    }
    data->desiredGreyValue =
        static_cast<double>(static_cast<int64_t>(ReadIntProperty(At(params, kDesiredGrey))) << shift);
    data->aoiMode = static_cast<uint32_t>(ReadIntProperty(At(params, kAoiMode)));
    const uint32_t aoi = GetFirstChild(At(params, kAoi));
    // A negative number turns into a large unsigned one here, -1 into 4294967295; CalculateLocked
    // caps it at INT32_MAX before it reaches the controller.
    data->aoiX = static_cast<uint32_t>(ReadIntProperty(At(aoi, 0)));
    data->aoiY = static_cast<uint32_t>(ReadIntProperty(At(aoi, 1)));
    data->aoiWidth = static_cast<uint32_t>(ReadIntProperty(At(aoi, 2)));
    data->aoiHeight = static_cast<uint32_t>(ReadIntProperty(At(aoi, 3)));
    const uint32_t controller = GetFirstChild(At(params, kControllerParameter));
    data->controllerGain = ReadDoubleProperty(At(controller, kControllerGain));
    data->integralTime_ms = ReadDoubleProperty(At(controller, kIntegralTime));
    data->derivativeTime_ms = ReadDoubleProperty(At(controller, kDerivativeTime));
    data->controllerDelay_images = static_cast<uint32_t>(ReadIntProperty(At(params, kControllerDelay)));
    data->controllerSpeed = ReadIntProperty(At(params, kControllerSpeed));
    return 0;
}

// The caller must hold autoControlLock_; the mutex is not recursive, so it must not be locked
// again in here. The result is the factor for the brightness: above 1 the image should get
// brighter, below 1 darker, and 1.0 for a missing layout asks for no change.
double CCameraDeviceFuncObj::CalculateLocked(CProcHead* request, const CCameraDeviceData& data) {
    const CImageLayout2D* layout = request->GetImageLayout();
    if (!layout)
        return 1.0;
    CAutoGain& controller = *autoGain_;
    // A larger proportional gain and a shorter integral time make the controller react faster,
    // hence 0.05 with 6000 ms for slow and 1.0 with 850 ms for fast. The controller object is
    // shared by the requests, so it is set up again before a calculation.
    switch (data.controllerSpeed) {
    case kSpeedSlow:
        controller.SetProportionalGain(0.05);
        controller.SetIntegralTime(6000.0);
        controller.SetDerivativeTime(0.0);
        break;
    case kSpeedMedium:
        controller.SetProportionalGain(0.5);
        controller.SetIntegralTime(3200.0);
        controller.SetDerivativeTime(0.0);
        break;
    case kSpeedFast:
        controller.SetProportionalGain(1.0);
        controller.SetIntegralTime(850.0);
        controller.SetDerivativeTime(0.0);
        break;
    case kSpeedUser:
        controller.SetProportionalGain(data.controllerGain);
        controller.SetIntegralTime(data.integralTime_ms);
        controller.SetDerivativeTime(data.derivativeTime_ms);
        break;
    // An unknown speed leaves the parameters of the previous calculation in force.
    default:
        break;
    }
    controller.SetSetPoint(data.desiredGreyValue);
    const int32_t w = layout->GetWidth();
    const int32_t h = layout->GetHeight();
    switch (data.aoiMode) {
    case kAoiCentered:
        // A quarter of the width and height around the centre: an image of 1920 by 1080 gives an
        // area of 480 by 270 at 720, 405.
        controller.SetAOI(w / 2 - w / 8, h / 2 - h / 8, w / 4, h / 4);
        break;
    case kAoiFull:
        controller.SetAOI(0, 0, w, h);
        break;
    default:
        // Values beyond 32 bits are held there; Calculate clips them.
        controller.SetAOI(static_cast<int32_t>(std::min<uint32_t>(data.aoiX, INT32_MAX)),
                          static_cast<int32_t>(std::min<uint32_t>(data.aoiY, INT32_MAX)),
                          static_cast<int32_t>(std::min<uint32_t>(data.aoiWidth, INT32_MAX)),
                          static_cast<int32_t>(std::min<uint32_t>(data.aoiHeight, INT32_MAX)));
        break;
    }
    try {
        return controller.Calculate(*layout);
    } catch (const Ezk& e) {
        if (LogMsgWriter* log = GetLogWriter())
            log->writeError("%s: Failed to calculate AGC/AEC parameters: %s(%d)\n",
                            "zk::CCameraDeviceFuncObj::GetAutoControllerValue", e.getMessage().c_str(),
                            e.getErrorCode());
        return 0.0;
    }
}

// Calculates the factor without applying it: exposure, gain, remaining correction and frame count
// stay as they are. The lock is still needed because the shared controller is set up and run.
double CCameraDeviceFuncObj::GetAutoControllerValue(CProcHead* request) {
    auto* data = dynamic_cast<CCameraDeviceData*>(GetData(request->GetRequestNumber()));
    if (!data)
        return 1.0;
    std::lock_guard<std::mutex> guard(autoControlLock_);
    return CalculateLocked(request, *data);
}

// Makes one software control step from the image of a request. ReadAutoControlParameters must have
// filled the request's data before. The new exposure and gain stay in the members, where the
// getters fetch them; the camera properties are not written here.
void CCameraDeviceFuncObj::RunAutoControl(CProcHead* request, int32_t requestCount) {
    const uint32_t camera = CameraListOf(request);
    if (IsDeviceAutoControlMode(camera))
        return;
    auto* data = dynamic_cast<CCameraDeviceData*>(GetData(request->GetRequestNumber()));
    if (!data)
        return;
    // Everything the step reads of the store, before the lock.
    StepLimits limits;
    // Switches and limits come from the store as it is now, not from the request's copy, so a
    // changed limit acts on the next step.
    limits.agc = ReadIntProperty(At(camera, autoGainControlIndex_));
    limits.aec = ReadIntProperty(At(camera, autoExposeControlIndex_));
    const uint32_t params = GetFirstChild(At(camera, autoControlParametersIndex_));
    limits.gainLower = ReadDoubleProperty(At(params, kGainLower));
    limits.gainUpper = ReadDoubleProperty(At(params, kGainUpper));
    limits.exposeLower = ReadIntProperty(At(params, kExposeLower));
    limits.exposeUpper = ReadIntProperty(At(params, kExposeUpper));
    const bool hasLayout = request->GetImageLayout() != nullptr;

    std::lock_guard<std::mutex> guard(autoControlLock_);
    // Counting comes before the tests below, so skipped frames advance the counter too.
    const uint32_t counter = autoGain_->CountFrame();
    // Requests queued with the old values pass before the next step.
    const uint64_t period = uint64_t(data->controllerDelay_images) + uint64_t(std::max(requestCount, 0));
    // With a delay of 1 image and 4 requests the period is 5, so a step follows when the counter
    // is a multiple of 5. A period of 0 lets each frame through and must be tested first, as the
    // remainder of a division by 0 is undefined.
    if (period != 0 && counter % period != 0)
        return;
    const bool agcOn = limits.agc == 1;
    const bool aecOn = limits.aec == 1;
    if (!agcOn && !aecOn)
        return;
    double factor = CalculateLocked(request, *data);
    // Until an exposure step takes its share, the whole factor counts as remaining.
    remainingCorrection_ = factor;

    // Scales the exposure and leaves in factor what the limits cut off. With 10000 us, a factor of
    // 3.0 and an upper limit of 20000, the exposure becomes 20000, which covers 2.0, and 1.5
    // remains.
    auto exposureStep = [&]() {
        if (!aecOn || !hasLayout)
            return;
        const int32_t old = exposure_us_;
        const int32_t next = ClampExposure(static_cast<int64_t>(factor * static_cast<double>(old)),
                                           limits.exposeLower, limits.exposeUpper);
        // What the new exposure leaves of the correction; computed in floating
        // point, and unchanged when there was no exposure to compare with.
        if (old != 0 && next != 0)
            factor = factor / (static_cast<double>(next) / static_cast<double>(old));
        exposure_us_ = next;
        remainingCorrection_ = factor;
    };
    // The factor is linear but the gain is in dB, so the gain is converted, multiplied and
    // converted back: 6 dB is about 1.995, times 2.0 gives 3.99, which is about 12 dB. Unlike the
    // exposure step, this leaves remainingCorrection_ unchanged.
    auto gainStep = [&]() {
        if (!agcOn || !hasLayout)
            return;
        const double linear = std::pow(10.0, gain_dB_ / 20.0) * factor;
        // The logarithm needs a positive number; otherwise 0 dB goes on to the limits.
        const double next = linear > 0.0 ? 20.0 * std::log10(linear) : 0.0;
        gain_dB_ = ClampGain(next, limits.gainLower, limits.gainUpper);
    };
    // Brightness comes from exposure first; gain, which also amplifies noise, is raised once the
    // exposure has reached its upper limit. One run takes one of the two steps.
    auto brighten = [&](int32_t e) {
        if (e < limits.exposeUpper)
            exposureStep();
        else
            gainStep();
    };
    // The reverse order of brighten: gain above 0 dB is taken back before the exposure is
    // shortened.
    auto darken = [&]() {
        if (gain_dB_ > 0.0)
            gainStep();
        else
            exposureStep();
    };

    if (aecOn && agcOn) {
        // An exposure above a limit that was lowered meanwhile counts as being at the limit, so
        // brighten turns to the gain. This value guides the choice and is not stored.
        const int32_t e = std::min(exposure_us_, limits.exposeUpper);
        // The trade needs an image within 5 percent of its target, gain worth removing and room
        // for the longer exposure. With 5000 us, 9 dB and an upper limit of 20000 it gives 9975 us
        // and 3 dB; 1.995 is the linear equivalent of 6 dB.
        if (factor > 0.95 && factor < 1.05 && gain_dB_ > 3.0 &&
            static_cast<double>(limits.exposeUpper) > static_cast<double>(e) * 1.995) {
            // Trade 6 dB of gain for a doubled exposure: the same brightness
            // with less noise.
            exposure_us_ = ClampExposure(static_cast<int64_t>(static_cast<double>(exposure_us_) * 1.995),
                                         limits.exposeLower, limits.exposeUpper);
            // With less than 6 dB the trade aims below 0: 4 dB gives -2 dB, which a lower limit of
            // 0 then holds at 0.
            const double power = std::pow(10.0, (gain_dB_ - 6.0) / 20.0);
            const double traded = power > 0.0 ? 20.0 * std::log10(power) : 0.0;
            gain_dB_ = ClampGain(traded, limits.gainLower, limits.gainUpper);
        } else if (factor > 1.0) {
            brighten(e);
        } else {
            // A factor of exactly 1.0 comes here too; the multiplication then leaves the value
            // practically as it is, apart from the limits.
            darken();
        }
    } else if (aecOn) {
        // With AGC off, gain cannot take over what the exposure limits cut off; that part stays
        // readable in remainingCorrection_.
        exposureStep();
    } else {
        gainStep();
    }
}

// Locked because a control step may change the value meanwhile. Exposure and gain are fetched by
// separate calls, so a pair can stem from two different steps.
int32_t CCameraDeviceFuncObj::GetAutoControlExposure_us() const {
    std::lock_guard<std::mutex> guard(autoControlLock_);
    return exposure_us_;
}

double CCameraDeviceFuncObj::GetAutoControlGain_dB() const {
    std::lock_guard<std::mutex> guard(autoControlLock_);
    return gain_dB_;
}

// A value above 1 after an exposure step means that the upper exposure limit, or rounding to whole
// microseconds, kept the image darker than wanted.
double CCameraDeviceFuncObj::GetRemainingCorrection() const {
    std::lock_guard<std::mutex> guard(autoControlLock_);
    return remainingCorrection_;
}

// Both values change under one lock, so a control step cannot see a new exposure with an old gain.
// They are stored without a range check; the limits apply when a later step changes them.
void CCameraDeviceFuncObj::SetAutoControlValues(int32_t exposure_us, double gain_dB) {
    std::lock_guard<std::mutex> guard(autoControlLock_);
    exposure_us_ = exposure_us;
    gain_dB_ = gain_dB;
}

} // namespace zk
