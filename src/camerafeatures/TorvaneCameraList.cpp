// The "Camera" list of the setting template: one property per camera
// parameter that a request applies to the device, each made from the
// device's nodes (limits, entries, start value, access). Settings derived
// from the template inherit the list through the store.
#include "camerafeatures/TorvaneFunc.h"

#include "camerafeatures/TorvaneHandlerCall.h"
#include "discovery/DeviceBase.h"
#include "discovery/DeviceTorvane.h"
#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/PropertyAccess.h"
#include "genapi/GCException.h"
#include "zkGenTL/Consumer/GenICamAdapterRemoteDevice.h"
#include "zkGenTL/Consumer/GenICamNodeHelpers.h"
#include "zkGenTL/Consumer/PixelFormatNames.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace zk {
namespace {

// Stands for "no component". Output handles start with it, and Slot returns it for an empty
// position, so handles are compared with it before use.
constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr uint16_t kCameraListPosition = 1; // in the setting template, as in every setting
// 7 is 5 plus the write bit 2, the same bit that CreateBase passes as writeFlag when it registers
// binning.
constexpr uint32_t kReadWrite = 7;
constexpr uint32_t kReadOnly = 5;
constexpr int32_t kExpert = 1;
constexpr int32_t kLogarithmic = 2;

// Positions in "Camera".
constexpr uint16_t kAoi = 0;
// Properties are found again by these numbers through Slot, not by order of creation, so gaps such
// as 11 or 16 to 18 do no harm, but two properties must not share a number.
constexpr uint16_t kPixelFormat = 1;
constexpr uint16_t kAutoControlMode = 2;
constexpr uint16_t kAutoExposeControl = 3;
constexpr uint16_t kAutoGainControl = 4;
constexpr uint16_t kAutoControlParameters = 5;
constexpr uint16_t kGain = 6;
constexpr uint16_t kOffset = 7;
constexpr uint16_t kSharpness = 8;
constexpr uint16_t kExposeMode = 9;
constexpr uint16_t kPartialScanMode = 10;
constexpr uint16_t kExposeTime = 12;
constexpr uint16_t kFrameRate = 13;
constexpr uint16_t kBinningMode = 14;
constexpr uint16_t kTestMode = 15;
constexpr uint16_t kFrameDelay = 19;
constexpr uint16_t kImageRequestTimeout = 23;

const char kMissing[] =
    "%s: WARNING: The %s feature is currently unsupported by this device. A firmware update will fix this.\n";

// Device integers are 64 bits wide while these properties hold 32. Values outside the range stop
// at its ends instead of wrapping: 4294967296 becomes 2147483647, not 0.
int32_t Clamp32(int64_t v) {
    return static_cast<int32_t>(
        std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int32_t Clamp32(double v) {
    // NaN passes through std::clamp unchanged, and casting it to an integer is undefined, so it is
    // turned into 0 first. Other values lose their fraction towards zero: 19.8 gives 19.
    if (std::isnan(v))
        return 0;
    return static_cast<int32_t>(
        std::clamp<double>(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The component at `position` of `list`, ~0 when the slot is empty.
uint32_t Slot(uint32_t list, uint16_t position) {
    return GetListEntryHandle(GetFirstChild(list), position);
}

uint32_t NewProperty(uint32_t list, const std::string& name, int32_t kind, uint32_t flags, int64_t count,
                     const std::string& format, uint16_t position) {
    uint32_t h = kNone;
    CreateProperty(list, h, name, kind, flags, count, format, position);
    return h;
}

// Sets the limits only; the callers write the property's value afterwards.
void SetIntLimits(uint32_t h, int32_t min, int32_t max, int32_t step) {
    WriteIntProperty(h, max, ZKPROP_INDEX_MAX);
    WriteIntProperty(h, min, ZKPROP_INDEX_MIN);
    WriteIntProperty(h, step, ZKPROP_INDEX_STEP);
}

// Takes no step, because gain and frame rate have one only where their node has a fixed increment,
// whereas the offset writes its own.
void SetDoubleLimits(uint32_t h, double min, double max) {
    WriteDoubleProperty(h, max, ZKPROP_INDEX_MAX);
    WriteDoubleProperty(h, min, ZKPROP_INDEX_MIN);
}

// Tells only that the device has the feature, not that the node can be read or written at this
// moment. A null pointer is simply not present, so empty node pointers can be passed in.
bool Present(const GenApi::IBase* node) {
    return node != nullptr && GenApi::IsImplemented(node);
}

// Present with access mode read-only or read-write.
bool Usable(const GenApi::IBase* node) {
    return node != nullptr && GenApi::IsReadable(node);
}

// A GenApi float can also have no increment or a list of permitted values; only the fixed mode
// gives one number that can serve as a step.
bool IsFixedIncrement(GenApi::IFloat* node) {
    return node->HasInc() && node->GetIncMode() == GenApi::fixedIncrement;
}

void SetWritable(uint32_t h, bool writable) {
    ChangeComponentFlags(h, writable ? 1 : 0, ZKPROP_FLAG_WRITABLE);
}

} // namespace

bool CTorvaneFunc::HasControlAccess() const {
    // Looks up the access the device entry records as granted. Each gap on the way, be it no
    // driver, no device or no valid entry, counts as no control, so RegisterExposureTimeProperty
    // then makes its property read-only instead of failing.
    DeviceBase* device = GetDriver() ? GetDriver()->GetDevice() : nullptr;
    if (!device)
        return false;
    const uint32_t granted = device->GetEntry(DeviceTorvane::kGrantedAccess);
    if (granted == kNone || !IsComponentValid(granted))
        return false;
    const int32_t access = ReadIntProperty(granted);
    return access == DeviceTorvane::kAccessControl || access == DeviceTorvane::kAccessExclusive;
}

// ---- the list ------------------------------------------------------------------------------

void CTorvaneFunc::CreateBase(const std::string& name) {
    // Fills the list in a fixed order: binning is reset before sizes are read, and the AOI,
    // exposure time and gain come before the auto control steps that look up their handles.
    // Offset_pc, Sharpness, FrameRate_Hz, FrameDelay_us and PartialScanMode are not registered
    // here directly.
    static const char* const kFunction = "zk::CTorvaneFunc::CreateBase";
    // Stays ~0 until CreateList has delivered a handle, which tells the failure path whether there
    // is a list to remove.
    uint32_t list = kNone;
    try {
        // Two levels are needed: the inner handler turns a GenICam exception into an
        // EInternalError, thrown while still inside the outer try, and the outer one takes down a
        // half-built list for every Ezk that passes.
        try {
            CreateList(GetDriver()->GetSettingTemplate(), list, name, 0, 3, kCameraListPosition);
            SetComponentDocString(list, "This list contains features to control the device");
            // Announced before it is filled, so the failure path has to withdraw it with
            // SetCameraList(0).
            SetCameraList(list);
            CSensorNodeSet& n = *sensorNodes_;

            // Binning: offered when either direction can be written; the
            // device starts unbinned.
            const bool h = GenApi::IsWritable(n.binningHorizontal), v = GenApi::IsWritable(n.binningVertical);
            // One writable direction is enough to make the whole property writable, since both
            // share it.
            const uint32_t writeFlag = (h || v) ? 2 : 0;
            // A direction that cannot be read counts as a maximum of 1, which yields no entries
            // for it. A device with 4 horizontally and 1 vertically gets Off, BinningH and
            // Binning3H.
            const int64_t hMax = Usable(n.binningHorizontal) ? n.binningHorizontal->GetMax() : 1;
            const int64_t vMax = Usable(n.binningVertical) ? n.binningVertical->GetMax() : 1;
            uint32_t binning = kNone;
            RegisterBinningModeProperty(binning, list, writeFlag, kBinningMode, hMax, vMax);
            // Has to come before RegisterAOIList, which reads the size limits from the device;
            // they are then read with binning at 1 wherever it can be written.
            SetFeatureIfWritable(n.binningHorizontal, int64_t{1});
            SetFeatureIfWritable(n.binningVertical, int64_t{1});

            // Reused by the calls below, each of which resets or overwrites it. The handles needed
            // later are fetched again by position.
            uint32_t out = kNone;
            uint32_t aoi = kNone;
            RegisterAOIList(aoi, list);
            RegisterExposureModeProperty(out, list);
            RegisterExposureTimeProperty(out, list);
            RegisterGainProperty(out, list);
            RegisterTestModeProperty(out, list);

            // These calls take handles from the list's slots, so they must follow the
            // registrations above. A slot can still be ~0, for example kGain on a device without a
            // gain node.
            RegisterAutoControlParameters(kAutoControlParameters, kAutoControlMode, kAutoGainControl,
                                          kAutoExposeControl, Slot(list, kAoi));
            ConfigureAutoControlParameters(list, Slot(list, kGain), Slot(list, kExposeTime));

            // Runs once the common properties exist, so an implementation can find them by
            // position.
            CreateBaseCustom();

            uint32_t timeout = kNone;
            CreateImageRequestTimeoutProperty(timeout, list, kImageRequestTimeout);
            uint32_t pixelFormat = kNone;
            CreatePixelFormatProperty(pixelFormat, list, kPixelFormat);
            // Access is only ever taken away here: a writable node leaves the property's flags as
            // the creation set them.
            if (pixelFormat != kNone && IsComponentValid(pixelFormat) &&
                !GenApi::IsWritable(GetStandardFeatures().PixelFormat))
                SetWritable(pixelFormat, false);
            RegisterCapturePixelFormats();

            // The object's raw address travels with the method as its one bound value, from which
            // BoundTorvaneObject recovers the object on each call.
            zkPropValue instance{};
            instance.kind = ZKPROP_KIND_POINTER;
            instance.v.p = this;
            CreateMethodInList(
                GetDriver()->GetCallbacksList(), cameraPropChangedMethod_, "TorvaneCameraPropChangedStub@ii",
                [](const zkPropCallContext* call, zkPropValue* params, int32_t count,
                   zkPropValue* result) noexcept -> int32_t {
                    // The count is tested before params[1] is read, as the handle of the changed
                    // property is the second parameter.
                    if (!result || count < 2)
                        return kGuardNoObject;
                    CTorvaneFunc* object = BoundTorvaneObject(call, params, count);
                    if (!object)
                        return kGuardNoObject;
                    const uint32_t changed = params[1].v.h;
                    // The lambda is noexcept, so an exception that got out of it would terminate
                    // the process. The handler's work therefore runs inside detail::Guarded.
                    return detail::Guarded(object, kGuardLineForm2,
                                           [&]() -> int32_t { return object->CamPropHandler(changed); });
                },
                instance, 1, 1, ZKPROP_ANY_POSITION);
        } catch (const GenICam::GenericException& e) {
            GetLogWriter()->writeError("%s(%d): %s\n", kFunction, __LINE__, e.GetDescription());
            throw EInternalError(FormatGenApiExceptionText(e));
        }
    } catch (const Ezk&) {
        // The list is removed before the exception goes on, so the template does not keep a partly
        // filled "Camera" list.
        if (list != kNone)
            RemoveComponentIfValid(list);
        SetCameraList(0);
        throw;
    }
}

void CTorvaneFunc::RegisterAOIList(uint32_t& out, uint32_t cameraList) {
    // Derives the list from the driver's AOI template and replaces the inherited limits with the
    // device's own. Start values are the full image at the smallest offset, and write access
    // follows each node separately.
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterAOIList";
    out = kNone;
    CSensorNodeSet& n = *sensorNodes_;
    GenApi::CIntegerPtr width = GetStandardFeatures().Width;
    GenApi::CIntegerPtr height = GetStandardFeatures().Height;
    // Width and Height are what every camera has; without them the list
    // cannot describe the image.
    if (!Present(width) || !Present(height))
        throw EInternalError(
            FormatString("%s: The device has no %s feature", kFunction, Present(width) ? "Height" : "Width"));
    const uint32_t base = GetDriver()->GetAoiTemplate();
    CreateDerivedList(cameraList, out, base, GetComponentName(base), kAoi);
    const uint32_t first = GetFirstChild(out);
    // The template's children have fixed positions: x offset, y offset, width, height.
    const uint32_t x = GetListEntryHandle(first, 0), y = GetListEntryHandle(first, 1);
    const uint32_t w = GetListEntryHandle(first, 2), hh = GetListEntryHandle(first, 3);

    // On many GenICam devices the maximum of Width shrinks as OffsetX grows, while WidthMax does
    // not. The node's own maximum is therefore only the fallback, and the same goes for the
    // height.
    const int32_t widthMax = Clamp32(Usable(n.widthMax) ? n.widthMax->GetValue() : width->GetMax());
    const int32_t heightMax = Clamp32(Usable(n.heightMax) ? n.heightMax->GetValue() : height->GetMax());
    SetIntLimits(w, Clamp32(width->GetMin()), widthMax, Clamp32(width->GetInc()));
    WriteIntProperty(w, widthMax);
    SetIntLimits(hh, Clamp32(height->GetMin()), heightMax, Clamp32(height->GetInc()));
    WriteIntProperty(hh, heightMax);

    struct Offset {
        uint32_t property;
        GenApi::CIntegerPtr& node;
        int32_t max;
        const char* warning;
    };
    // Both offsets take the same path, each with the image maximum of its own direction and its
    // own warning text.
    for (const Offset& o :
         {Offset{x, n.offsetX, widthMax,
                 "%s: WARNING: The x-offset feature currently is unsupported by this device. A firmware "
                 "update will fix this.\n"},
          Offset{y, n.offsetY, heightMax,
                 "%s: WARNING: The y-offset feature currently is unsupported by this device. A firmware "
                 "update will fix this.\n"}}) {
        if (Present(o.node)) {
            const int32_t min = Clamp32(o.node->GetMin()), inc = Clamp32(o.node->GetInc());
            // The largest offset still leaves one increment of the image: with a maximum of 1920
            // and an increment of 4 it is 1916. The subtraction is done in 64 bits and clamped
            // afterwards, so it cannot overflow.
            SetIntLimits(o.property, min, Clamp32(int64_t{o.max} - inc), inc);
            WriteIntProperty(o.property, min);
        } else {
            GetLogWriter()->writeWarning(o.warning, kFunction);
            SetWritable(o.property, false);
            WriteIntProperty(o.property, 0);
        }
    }
    // An empty offset pointer is not writable, so this agrees with the branch above for a device
    // without the feature.
    SetWritable(x, GenApi::IsWritable(n.offsetX));
    SetWritable(y, GenApi::IsWritable(n.offsetY));
    SetWritable(w, GenApi::IsWritable(width));
    SetWritable(hh, GenApi::IsWritable(height));

    // The step check, attached before any setting is derived from the
    // template, so that every setting's AOI carries it.
    if (aoiStepCheck_ == kNone) {
        // Registered once per object and then attached to all four properties; a later call finds
        // the handle in aoiStepCheck_ and reuses it.
        zkPropValue self{};
        self.kind = ZKPROP_KIND_POINTER;
        self.v.p = this;
        uint32_t registration = kNone;
        if (const int32_t rc = zkPropLib::RegisterCallback(ZKPROP_CALLBACK_VALIDATE, &CheckAoiStepEntry,
                                                           &self, 1, &registration, ZKPROP_ACCESS_DRIVER))
            throw Ezk("Cannot register the AOI step check", rc);
        // Stored only after success, so a failed registration leaves ~0 behind and a further call
        // would register again.
        aoiStepCheck_ = registration;
    }
    for (uint32_t h : {x, y, w, hh})
        if (const int32_t rc = zkPropLib::AttachCallback(h, aoiStepCheck_, ZKPROP_ACCESS_DRIVER))
            ThrowComponentException(h, rc);
}

namespace {

// An integral value as the caller wrote it (a text as the store reads it);
// false when the store itself will refuse it.
bool IntegralValue(const zkPropValue& value, int64_t& out) {
    switch (value.kind) {
    case ZKPROP_KIND_INT32:
        out = value.v.i32;
        return true;
    case ZKPROP_KIND_INT64:
        out = value.v.i64;
        return true;
    case ZKPROP_KIND_HANDLE:
        out = value.v.h;
        return true;
    case ZKPROP_KIND_DOUBLE:
        // Fractions are turned down: 3.0 passes as 3 and 2.5 does not. The bound of 9.0e18 lies
        // below the int64 maximum of about 9.22e18, since casting a larger double would be
        // undefined.
        if (!std::isfinite(value.v.d) || std::trunc(value.v.d) != value.v.d || std::fabs(value.v.d) > 9.0e18)
            return false;
        out = static_cast<int64_t>(value.v.d);
        return true;
    case ZKPROP_KIND_TEXT: {
        if (!value.v.s)
            return false;
        const char* text = value.v.s;
        const char* digits = text + ((text[0] == '-' || text[0] == '+') ? 1 : 0);
        // The base is chosen by hand because strtoll with base 0 would read "010" as octal 8; here
        // it is 10. A sign may precede the prefix, so "-0x10" gives -16.
        const int base = (digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) ? 16 : 10;
        char* end = nullptr;
        // strtoll sets errno on overflow but does not clear it on success, so an old error would
        // otherwise reject a good number.
        errno = 0;
        const long long parsed = std::strtoll(text, &end, base);
        // Rejects text without digits, text with a remainder such as "12px", and numbers too large
        // for 64 bits.
        if (end == text || *end != '\0' || errno != 0)
            return false;
        out = parsed;
        return true;
    }
    default:
        return false;
    }
}

// The name of the list that holds `component` ("Aoi"), empty when unknown.
std::string OwnerName(uint32_t component) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        return {};
    return IsComponentValid(out.v.h) ? GetComponentName(out.v.h) : std::string();
}

} // namespace

int32_t CTorvaneFunc::CheckAoiStep(uint32_t property, const zkPropValue* values, int32_t count) {
    // Tests every incoming value against the grid that starts at the minimum, not at zero. With a
    // minimum of 16 and a step of 4, 20 passes, whereas 18 leaves a remainder of 2 and is refused.
    // With a step of 1 or less there is nothing to test.
    const int64_t step = ReadInt64Property(property, ZKPROP_INDEX_STEP);
    if (step <= 1 || !values)
        return 0;
    const int64_t min = ReadInt64Property(property, ZKPROP_INDEX_MIN);
    const int64_t max = ReadInt64Property(property, ZKPROP_INDEX_MAX);
    for (int32_t i = 0; i < count; ++i) {
        int64_t value = 0;
        // The order of the tests matters: `value` is meaningful only after IntegralValue
        // succeeded, and the range tests keep value - min from being negative before the remainder
        // is taken.
        if (!IntegralValue(values[i], value) || value < min || value > max || (value - min) % step == 0)
            continue; // on the step, or refused by the store's own checks
        const std::string message =
            FormatString("%s/%s must be %lld + k x %lld; %lld is off that step", OwnerName(property).c_str(),
                         GetComponentName(property).c_str(), static_cast<long long>(min),
                         static_cast<long long>(step), static_cast<long long>(value));
        GetLogWriter()->writeError("%s: %s.\n", "zk::CTorvaneFunc::CheckAoiStep", message.c_str());
        // The text is left as the store's last error next to the returned code, so the caller can
        // learn which property was refused and why.
        zkPropLib::SetLastError(ZKPROP_E_VALIDATION_FAILED, message.c_str());
        return ZKPROP_E_VALIDATION_FAILED;
    }
    return 0;
}

// The plain function handed to RegisterCallback. Its context is the object pointer packed in
// RegisterAOIList, which ObjectHandlerCall uses to reach the member function.
int32_t CTorvaneFunc::CheckAoiStepEntry(uint32_t component, const zkPropValue* context, int32_t contextCount,
                                        const zkPropValue* values, int32_t valueCount) {
    return ObjectHandlerCall(&CTorvaneFunc::CheckAoiStep, component, context, contextCount, values,
                             valueCount);
}

void CTorvaneFunc::RegisterBinningModeProperty(uint32_t& property, uint32_t list, uint32_t writeFlag,
                                               uint16_t position, int64_t horizontalMax,
                                               int64_t verticalMax) {
    // Can be called again for a filled slot: the property then keeps its handle and only its
    // entries are rebuilt for the new maxima. Its value is read before the table is cleared and
    // written back at the end.
    int32_t previous = 0;
    const uint32_t existing = Slot(list, position);
    if (existing != kNone) {
        property = existing;
        previous = ReadIntProperty(property);
        ClearTranslationTable(property);
    } else {
        // A writeFlag of 2 makes these flags 7, and 0 leaves them at 5. They are set only on
        // creation, so a repeated call does not change the access.
        property = NewProperty(list, "BinningMode", ZKPROP_KIND_INT32, 5 | writeFlag, 1, "", position);
        SetComponentVisibility(property, kExpert);
        WriteIntProperty(property, 0);
    }
    // The numbers combine like bits: BinningHV is 1 + 2 = 3, and Binning3H3V is 16 + 32 = 48.
    AddTranslationEntry(property, "Off", 0);
    if (horizontalMax >= 2)
        AddTranslationEntry(property, "BinningH", 1);
    if (verticalMax >= 2)
        AddTranslationEntry(property, "BinningV", 2);
    if (horizontalMax >= 2 && verticalMax >= 2)
        AddTranslationEntry(property, "BinningHV", 3);
    // Factor 3 entries need a node that reaches 4, as the device bins by
    // four for them.
    if (horizontalMax >= 4)
        AddTranslationEntry(property, "Binning3H", 16);
    if (verticalMax >= 4)
        AddTranslationEntry(property, "Binning3V", 32);
    if (horizontalMax >= 4 && verticalMax >= 4)
        AddTranslationEntry(property, "Binning3H3V", 48);
    // The earlier value need not be in the rebuilt table: 3, for instance, has no entry once the
    // vertical maximum is 1.
    TryWriteInt64Property(property, previous);
}

void CTorvaneFunc::RegisterExposureModeProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterExposureModeProperty";
    out = kNone;
    const uint32_t existing = Slot(list, kExposeMode);
    // Read before the translation table is cleared further down; a property that does not exist
    // yet starts from 0.
    const int32_t previous = existing != kNone ? ReadIntProperty(existing) : 0;
    GenApi::CEnumerationPtr& node = sensorNodes_->exposureMode;
    if (!Present(node)) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "ExposeMode");
        return;
    }
    GenApi::StringList_t entries;
    node->GetSymbolics(entries);
    // Without entries there is nothing to translate, so no property is made and an existing one
    // keeps its table.
    if (entries.empty())
        return;
    if (existing != kNone) {
        out = existing;
        ClearTranslationTable(out);
    } else {
        out = NewProperty(list, "ExposeMode", ZKPROP_KIND_INT32,
                          GenApi::IsWritable(node) ? kReadWrite : kReadOnly, 1, "", kExposeMode);
    }
    // Translates the device's names into the property's own names and numbers; a mode with another
    // name gets no entry and cannot be chosen.
    for (const auto& entry : entries) {
        if (entry == "Off") {
            AddTranslationEntry(out, "NoShutter", 2);
        } else if (entry == "Timed") {
            AddTranslationEntry(out, "Standard", 0);
            // Makes Standard the start value as soon as the device offers it; the write after the
            // loop then puts back an earlier choice.
            WriteIntProperty(out, 0);
        } else if (entry == "zkOverlapped") {
            AddTranslationEntry(out, "Overlapped", 1);
        }
    }
    TryWriteInt64Property(out, previous);
}

void CTorvaneFunc::RegisterExposureTimeProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterExposureTimeProperty";
    out = kNone;
    GenApi::CFloatPtr& node = sensorNodes_->exposureTime;
    if (!Present(node)) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "Expose_us");
        return;
    }
    // The node is a float while the property holds whole microseconds, so both limits lose their
    // fraction here.
    const int32_t max = Clamp32(node->GetMax()), min = Clamp32(node->GetMin());
    // Write access follows the granted device access and not the node's mode, as it does for the
    // gain. A node that is not writable just now therefore does not make the property read-only.
    out = NewProperty(list, "Expose_us", ZKPROP_KIND_INT32, HasControlAccess() ? kReadWrite : kReadOnly, 1,
                      "", kExposeTime);
    WriteIntProperty(out, max, ZKPROP_INDEX_MAX);
    WriteIntProperty(out, min, ZKPROP_INDEX_MIN);
    constexpr int32_t kStart_us = 20000;
    // Starts at 20 ms, moved into the device's range: a maximum of 10000 gives 10000, and a
    // minimum of 30000 gives 30000.
    WriteIntProperty(out, max < kStart_us ? max : (min > kStart_us ? min : kStart_us));
    SetComponentRepresentation(out, kLogarithmic);
    GetRemoteDeviceAdapter()->SetComponentInfoFromNode(out, node->GetNode());
}

void CTorvaneFunc::RegisterGainProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterGainProperty";
    out = kNone;
    CSensorNodeSet& n = *sensorNodes_;
    if (!Present(n.gain)) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "Gain_dB");
        return;
    }
    uint32_t flags = GenApi::IsWritable(n.gain) ? kReadWrite : kReadOnly;
    // Holds the selector value for each gain the property will show: three for a colour selector,
    // one for a single or combined channel, none when the selector offers no suitable entry.
    std::vector<int64_t> channels;
    if (Usable(n.gainSelector)) {
        GenApi::NodeList_t nodes;
        n.gainSelector->GetEntries(nodes);
        std::vector<GenApi::CEnumEntryPtr> entries;
        for (GenApi::INode* node : nodes) {
            GenApi::CEnumEntryPtr entry = node;
            // Entries the device does not currently offer are left out, so the count compared
            // below is that of usable channels only.
            if (entry.IsValid() && GenApi::IsAvailable(entry))
                entries.push_back(entry);
        }
        if (entries.size() == 3) {
            const int64_t current = n.gainSelector->GetIntValue();
            // Filled with the current selection first, so a colour that no entry name contains
            // still has a value the selector accepts.
            channels.assign(3, current);
            const char* const colours[] = {"Red", "Green", "Blue"};
            for (const GenApi::CEnumEntryPtr& entry : entries)
                for (size_t c = 0; c < 3; ++c)
                    if (entry->GetSymbolic().find(colours[c]) != std::string::npos)
                        channels[c] = entry->GetValue();
            flags |= 0x40;
        } else if (entries.size() == 1) {
            channels.push_back(n.gainSelector->GetIntValue());
        } else {
            // Reached with no entries, with two or with more than three. Only the first one naming
            // "AnalogAll" is taken, as one gain for all channels.
            for (const GenApi::CEnumEntryPtr& entry : entries) {
                if (entry->GetSymbolic().find("AnalogAll") != std::string::npos) {
                    channels.push_back(entry->GetValue());
                    break;
                }
            }
        }
    }
    // A selector that names no channel of its own: the one gain the node
    // shows now, read without selecting.
    const bool select = !channels.empty();
    const int64_t count = select ? static_cast<int64_t>(channels.size()) : 1;
    out = NewProperty(list, "Gain_dB", ZKPROP_KIND_DOUBLE, flags, count, "%.3f", kGain);
    SetComponentDocString(out, "A floating point property to define the gain in dB");
    // Read once, before any channel is selected, so all channels share these limits.
    SetDoubleLimits(out, n.gain->GetMin(), n.gain->GetMax());
    for (int64_t i = 0; i < count; ++i) {
        // The gain node shows the selected channel, so each selection has to precede its read.
        // Afterwards the device's selector stays on the last channel.
        if (select)
            n.gainSelector->SetIntValue(channels[static_cast<size_t>(i)], true);
        WriteDoubleProperty(out, n.gain->GetValue(), static_cast<int32_t>(i));
    }
    if (IsFixedIncrement(n.gain))
        WriteDoubleProperty(out, n.gain->GetInc(), ZKPROP_INDEX_STEP);
    // Same order as the property's values, so index i of both means one channel. An empty list
    // records that the gain is used without selecting.
    SetGainSelectorEntries(select ? channels : std::vector<int64_t>{});
}

void CTorvaneFunc::RegisterOffset_pcProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterOffset_pcProperty";
    out = kNone;
    CSensorNodeSet& n = *sensorNodes_;
    // The float node is preferred wherever it can be read; the raw integer node only stands in for
    // it, for the limits as well as for the visibility.
    const bool level = Usable(n.blackLevel), raw = Usable(n.blackLevelRaw);
    if (!level && !raw) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "Offset_pc");
        return;
    }
    const double nodeMin = level ? n.blackLevel->GetMin() : static_cast<double>(n.blackLevelRaw->GetMin());
    const double nodeMax = level ? n.blackLevel->GetMax() : static_cast<double>(n.blackLevelRaw->GetMax());
    double minimum = GetOffsetMinimum_pc();
    double maximum = 100.0;
    // Scales the percent range so that 0 % stays at level 0 and the larger side of the node's
    // range reaches 100 %. Without this, the lower limit comes from GetOffsetMinimum_pc and the
    // upper one is 100.
    if (UsesBlackLevelRangeForOffset()) {
        const double lo = nodeMin, hi = nodeMax;
        if (lo < 0 && std::fabs(lo) <= std::fabs(hi)) {
            // For -64..192 this gives -(100 / 192) * 64 = -33.33. The divisor cannot be zero, as
            // it is at least as large as the negative limit's size.
            minimum = -(100.0 / std::fabs(hi)) * std::fabs(lo);
        } else if (lo < 0) {
            // The negative side is the larger one: -200..100 becomes -100 % to 50 %.
            minimum = -100.0;
            maximum = (100.0 / std::fabs(lo)) * std::fabs(hi);
        } else {
            minimum = 0.0;
        }
    }
    const bool writable = GenApi::IsWritable(n.blackLevel) || GenApi::IsWritable(n.blackLevelRaw);
    out = NewProperty(list, "Offset_pc", ZKPROP_KIND_DOUBLE, writable ? kReadWrite : kReadOnly, 1, "%.1f %%",
                      kOffset);
    SetDoubleLimits(out, minimum, maximum);
    WriteDoubleProperty(out, 1.0, ZKPROP_INDEX_STEP);
    WriteDoubleProperty(out, 0.0);
    // The mapping onto the device works with the limits as the store holds
    // them, and its base is that lower limit (-33.33 for a range of
    // -64..192), so that the lowest percentage reaches the lowest level.
    const double storedMin = ReadDoubleProperty(out, ZKPROP_INDEX_MIN);
    const double storedMax = ReadDoubleProperty(out, ZKPROP_INDEX_MAX);
    const double span = storedMax - storedMin;
    // Device levels per percent, counting both ends of the range: for -64..192 that is 257 levels
    // over 133.33 %, about 1.93. An empty span falls back to 1.0 instead of dividing by zero.
    SetOffsetMapping(span > 0 ? (nodeMax - nodeMin + 1.0) / span : 1.0, storedMin);
    SetComponentVisibility(out,
                           GetNodeVisibility(level ? n.blackLevel->GetNode() : n.blackLevelRaw->GetNode()));
}

void CTorvaneFunc::RegisterSharpnessProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterSharpnessProperty";
    out = kNone;
    CSensorNodeSet& n = *sensorNodes_;
    // Both nodes are required, since the property takes its limits from the raw value and its
    // write access from the two together.
    if (!Present(n.sharpnessMode) || !Present(n.sharpnessRaw)) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "Sharpness");
        return;
    }
    const bool writable = GenApi::IsWritable(n.sharpnessMode) && GenApi::IsWritable(n.sharpnessRaw);
    out = NewProperty(list, "Sharpness", ZKPROP_KIND_INT32, writable ? kReadWrite : 1, 1, "", kSharpness);
    SetIntLimits(out, Clamp32(n.sharpnessRaw->GetMin()), Clamp32(n.sharpnessRaw->GetMax()), 1);
    WriteIntProperty(out, 0);
}

void CTorvaneFunc::RegisterAcquisitionFrameRateProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterAcquisitionFrameRateProperty";
    out = kNone;
    GenApi::CFloatPtr& node = sensorNodes_->acquisitionFrameRate;
    // Written as a negated comparison so that a NaN limit is rejected along with an empty or
    // reversed range. The clamp below relies on min not exceeding max.
    if (!Usable(node) || !(node->GetMin() < node->GetMax())) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "FrameRate_Hz");
        return;
    }
    const double min = node->GetMin(), max = node->GetMax();
    const double value = std::clamp(node->GetValue(), min, max);
    // Writes the clamped rate back, so that a writable device and the new property start from the
    // same value.
    SetFeatureIfWritable(node, value);
    out = NewProperty(list, "FrameRate_Hz", ZKPROP_KIND_DOUBLE,
                      GenApi::IsWritable(node) ? kReadWrite : kReadOnly, 1, "%.3f", kFrameRate);
    SetDoubleLimits(out, min, max);
    WriteDoubleProperty(out, value);
    SetComponentRepresentation(out, kLogarithmic);
    if (IsFixedIncrement(node))
        WriteDoubleProperty(out, node->GetInc(), ZKPROP_INDEX_STEP);
    GetRemoteDeviceAdapter()->SetComponentInfoFromNode(out, node->GetNode());
}

void CTorvaneFunc::RegisterFrameDelay_usProperty(uint32_t& out, uint32_t list) {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterFrameDelay_usProperty";
    out = kNone;
    // Registered once: the S line's list has it before its trigger features.
    if (const uint32_t existing = Slot(list, kFrameDelay); existing != kNone) {
        out = existing;
        return;
    }
    GenApi::CFloatPtr& node = sensorNodes_->triggerDelay;
    if (!Present(node)) {
        GetLogWriter()->writeWarning(kMissing, kFunction, "FrameDelay_us");
        return;
    }
    const double nodeMin = node->GetMin();
    int32_t min = Clamp32(nodeMin);
    // Clamp32 cuts 2.5 to 2, which the device would refuse, so the limit is raised to 3. The
    // second test stops the increment at the largest int32, where it would overflow.
    if (static_cast<double>(min) < nodeMin && min < std::numeric_limits<int32_t>::max())
        ++min;
    const int32_t max = Clamp32(node->GetMax());
    out = NewProperty(list, "FrameDelay_us", ZKPROP_KIND_INT32,
                      GenApi::IsWritable(node) ? kReadWrite : kReadOnly, 1, "", kFrameDelay);
    SetComponentRepresentation(out, TranslateGenApiRepresentation(node->GetRepresentation()));
    WriteIntProperty(out, max, ZKPROP_INDEX_MAX);
    WriteIntProperty(out, min, ZKPROP_INDEX_MIN);
    WriteIntProperty(out, min);
    GetRemoteDeviceAdapter()->SetComponentInfoFromNode(out, node->GetNode());
}

namespace {

// "PartialScanMode" and "TestMode": the node's available entries, or
// "Off" alone without the node.
uint32_t RegisterEnumerationMirror(uint32_t list, const std::string& name, uint16_t position,
                                   GenApi::CEnumerationPtr& node) {
    // An empty node pointer is not writable, so the property that offers "Off" alone is also
    // read-only.
    const uint32_t h = NewProperty(list, name, ZKPROP_KIND_INT32,
                                   GenApi::IsWritable(node) ? kReadWrite : kReadOnly, 1, "", position);
    if (Present(node))
        CGenTLFunc::SetTranslationDictFromEnumeration(h, node.operator->());
    else
        AddTranslationEntry(h, "Off", 0);
    TryWriteInt64Property(h, 0);
    return h;
}

} // namespace

void CTorvaneFunc::RegisterPartialScanModeProperty(uint32_t& out, uint32_t list) {
    out = RegisterEnumerationMirror(list, "PartialScanMode", kPartialScanMode, sensorNodes_->partialScanMode);
    SetComponentVisibility(out, kExpert);
}

void CTorvaneFunc::RegisterTestModeProperty(uint32_t& out, uint32_t list) {
    out = RegisterEnumerationMirror(list, "TestMode", kTestMode, sensorNodes_->testImageSelector);
}

void CTorvaneFunc::RegisterCapturePixelFormats() {
    static const char* const kFunction = "zk::CTorvaneFunc::RegisterCapturePixelFormats";
    GenApi::CEnumerationPtr format = GetStandardFeatures().PixelFormat;
    if (!Present(format))
        return;
    GenApi::NodeList_t nodes;
    format->GetEntries(nodes);
    for (GenApi::INode* node : nodes) {
        GenApi::CEnumEntryPtr entry = node;
        // Entries that cannot be read at the moment are skipped without a warning, as they do not
        // show a lack of support.
        if (!entry.IsValid() || !GenApi::IsReadable(entry))
            continue;
        // The entry's integer is the pixel format code itself; 32 bits are kept, the width the
        // conversion functions are given.
        const uint32_t code = static_cast<uint32_t>(entry->GetValue());
        if (GenTLPixelFormatIsSupportedCaptureFormat(code)) {
            // The supported code is recorded twice: as the device's own number here, and converted
            // to the driver's buffer format in the next step.
            devicePixelFormats_.insert(code);
            AddTransferPixelFormat(GenTLPixelFormatToImageBufferPixelFormat(code));
        } else {
            // An unsupported format is only reported, so the device stays usable with its other
            // formats.
            GetLogWriter()->writeWarning("%s: This device supports pixel format %s which we cannot handle "
                                         "currently.\n",
                                         kFunction, entry->GetSymbolic().c_str());
        }
    }
}

} // namespace zk
