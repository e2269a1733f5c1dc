/*
 * Holds one list of defective pixel coordinates, shared by the filters of the requests and
 * mirrored in the property store. Prepare copies mode and limits into the request's filter;
 * Execute reloads the list when the stored offsets changed, runs the filter and writes the list
 * back after a reset or calibration. Device reads and loaded settings are merged into the same
 * list and published the same way. An x and a y at the same index form one pixel, so both vectors
 * must change together under lock_.
 */
#include "imageproc/DefectivePixelsFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "filters/DriverDataBlock.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include <algorithm>
#include <string>

namespace zk {
namespace {

constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr const char* kReadFunction = "zk::CDefectivePixelsFunc::ReadFromDevice";
constexpr const char* kWriteFunction = "zk::CDefectivePixelsFunc::WriteToDevice";

// Keeps the upper 16 bits of a handle and replaces the lower 16 by the position, so any entry of a
// list leads to its siblings: 0x00120003 with position 11 gives 0x0012000B.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// Both coordinates pass through uint32_t first; without that, a negative y would be sign-extended
// over the half that holds x. The pixel 2, 3 becomes 0x0000000200000003.
uint64_t Key(int32_t x, int32_t y) {
    return uint64_t(uint32_t(x)) << 32 | uint32_t(y);
}

// Throws on a failed query, so that PropertyChanged cannot store a meaningless number as the pixel
// count. The store may answer in either integer width.
int64_t ValueCount(uint32_t h) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_VALUE_COUNT, nullptr, 0, &out, 1, ZKPROP_ACCESS_DRIVER) !=
        0)
        throw EInternalError("The value count of a defective-pixel property cannot be read");
    return out.kind == ZKPROP_KIND_INT64 ? out.v.i64 : out.v.i32;
}

// A failed query counts as "not the default", which makes OnSettingsLoaded leave the mode as it
// is.
bool HoldsDefault(uint32_t h) {
    zkPropValue out{};
    if (zkPropLib_GetComponentInfo(h, ZKPROP_QUERY_HOLDS_DEFAULT, nullptr, 0, &out, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        return false;
    return out.v.i32 != 0;
}

// The property handler's own guard: the call information and an instance
// record are required (-2021 otherwise); a zk::Ezk becomes its code, quietly.
int32_t PropHandler(const zkPropCallContext* call, zkPropValue* params, int32_t, zkPropValue*) noexcept {
    if (!call || !params || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return CDefectivePixelsFunc::kMissingArgument;
    auto* step = static_cast<CDefectivePixelsFunc*>(params[0].v.p);
    try {
        return step->PropertyChanged(call->component);
    } catch (const Ezk& e) {
        return e.getErrorCode();
    } catch (...) {
        // The function is noexcept, so an exception that got past this point would terminate the
        // process.
        return kGuardInternalError;
    }
}

// The device methods take no argument; their entries hand the called method's
// handle on as the member's argument.
int32_t DeviceMethodEntry(bool read, const zkPropCallContext* call, zkPropValue* params, int32_t count,
                          zkPropValue* result) noexcept {
    // The count is tested before params[0] is looked at, because the array may hold nothing.
    if (!call || !result || count < 1 || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return kGuardNoObject;
    // Slot 0 keeps the step and slot 1 gets the method's handle, from which the member finds its
    // list and thereby the setting it was called on.
    zkPropValue args[2] = {params[0], {}};
    args[1].kind = ZKPROP_KIND_INT32;
    args[1].v.h = call->method;
    return ObjectHandlerCallEx(read ? &CDefectivePixelsFunc::ReadFromDevice
                                    : &CDefectivePixelsFunc::WriteToDevice,
                               call, args, 2, result);
}

int32_t ReadFromDeviceEntry(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return DeviceMethodEntry(true, c, p, n, r);
}
int32_t WriteToDeviceEntry(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return DeviceMethodEntry(false, c, p, n, r);
}

} // namespace

// The filter gets pointers to the step's lock, lists and maximum, not copies. A calibration
// through one request's filter is therefore seen by the others, and the step has to outlive its
// request data.
CDefectivePixelsFunc::CData::CData(CDefectivePixelsFunc& step)
    : filter(new CFltDefectivePixel(&step.lock_, &step.xs_, &step.ys_, &step.maximum_)) {
    filter->SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CDefectivePixelsFunc::CData::~CData() {
    delete filter;
}

CDefectivePixelsFunc::CDefectivePixelsFunc(CDriver* driver)
    : CImageProcFunc(driver, "DefectivePixelsFilter", slImageProcessing) {
    const bool deviceData = driver->IsDefectivePixelDataSupported();
    if (deviceData) {
        // The member's initial maximum stays in force when the query fails or reports 0. This must
        // run before the properties are created, since maximum_ becomes the default of
        // DefectivePixelsMaxDetectionCount.
        uint32_t count = maximum_;
        if (driver->GetDefectivePixelMaxCount(count) == 0 && count > 0)
            maximum_ = count;
    }
    CreateHandlerMethod("DefectivePixelsPropHandler@ii", &PropHandler);
    const uint32_t list = CreateStepList(
        "DefectivePixelsFilter", kPosition,
        "Features of this filter will allow to compensate defective pixels on the image sensor. "
        "Supported pixel input formats: Mono8, Mono10, Mono12, Mono14 and Mono16(Bayer and Mono)");
    SetComponentVisibility(list, 1);

    PropertyDefinition mode;
    mode.index = kMode;
    mode.name = "Mode";
    mode.documentation = "Controls the operation mode this filter is currently operating in";
    // Prepare casts these numbers straight to filter.mode, and Prepare and Execute test them as
    // ranges of the filter's constants. The numbers must therefore agree with those constants; the
    // order of the entries here does not matter.
    mode.translations = {{"Off", 0},
                         {"Replace 3x1 average", 1},
                         {"Replace 3x3 median", 2},
                         {"Replace 3x3 Filtered Data Averaged", 8},
                         {"Reset Calibration Data", 3},
                         {"Calibrate leaky pixel", 4},
                         {"Calibrate cold pixel", 5},
                         {"Calibrate Hot Pixel", 6},
                         {"Calibrate Hot And Cold Pixel", 7}};
    mode.visibility = 1;
    CreateStepProperty(mode);

    // Creates one limited number property. The index has to be the position constant, because
    // other methods compute the property's handle from it through At.
    auto number = [&](uint16_t index, const char* name, double minimum, double maximum, double value,
                      const char* format, uint32_t flags, const char* doc) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.limited = true;
        d.minimum = minimum;
        d.maximum = maximum;
        d.defaultValue = value;
        d.format = format;
        d.flags = flags;
        d.visibility = 1;
        d.documentation = doc;
        return CreateStepProperty(d);
    };
    number(
        kLeakyLimit, "LeakyPixelDeviation_ADCLimit", 0, 255, 50, "", 7,
        "When this filter is calibrated each pixel producing a grey value higher than the average grey value "
        "plus the value of this property will be considered as a leaky pixel and therefore will be replaced "
        "by "
        "a value depending on the operation mode of the filter");
    number(kColdDeviation, "ColdPixelDeviation_pc", 0, 100, 15, "%d %%", 7,
           "If this filter is active every pixel that during the calibration produces a grey value which is "
           "lower than the average grey value of the image minus the allowed deviation in per cent will be "
           "considered as a cold pixel and therefore will be replaced by a value depending on the operation "
           "mode "
           "of the filter");
    number(kMaxDetectionCount, "DefectivePixelsMaxDetectionCount", 256, 65536, maximum_, "%d", 7,
           "The maximum number of defective pixels that will be detected during calibration runs. If more "
           "pixels "
           "are found they will be ignored. This is mainly meant to define a reasonable upper limit in order "
           "not "
           "to generate huge lists due to incorrect calibration(wrong lighting etc.)");
    number(kFound, "DefectivePixelsFound", 0, 2147483647, 0, "%d", 5,
           "The amount of defective pixels that have been detected during previous calibration runs");
    number(kOffsetX, "DefectivePixelOffsetX", 0, 2147483647, 0, "%d", 67,
           "The X-offset of the defective pixels that have been detected during the last calibration run");
    number(kOffsetY, "DefectivePixelOffsetY", 0, 2147483647, 0, "%d", 67,
           "The Y-offset of the defective pixels that have been detected during the last calibration run");

    // The store hands this pointer back as params[0], which is how the free entry functions reach
    // the step.
    zkPropValue instance{};
    instance.kind = ZKPROP_KIND_POINTER;
    instance.v.p = this;
    const uint32_t methodFlags = deviceData ? 3u : 19u;
    uint32_t read = kInvalid, write = kInvalid;
    CreateMethodInList(list, read, "DefectivePixelReadFromDevice@i", &ReadFromDeviceEntry, instance, 1,
                       methodFlags, kReadFromDevice);
    SetComponentVisibility(read, 1);
    SetComponentDocString(read,
                          "Calling this function will read defective pixel data from the device if data "
                          "can be found there in a compatible format and will merge it with the data "
                          "already collected");
    CreateMethodInList(list, write, "DefectivePixelWriteToDevice@i", &WriteToDeviceEntry, instance, 1,
                       methodFlags, kWriteToDevice);
    SetComponentVisibility(write, 1);
    SetComponentDocString(write, "Calling this function will write the current defective pixel data to the "
                                 "device if a compatible interface can be found there");

    // Handlers are attached last, when the siblings PropertyChanged reads and writes exist.
    // DefectivePixelsFound gets none, so writing the count does not start another round.
    const uint32_t first = GetFirstChild(list);
    for (uint16_t p : {kMode, kMaxDetectionCount, kOffsetX, kOffsetY})
        AttachHandler(At(first, p));
}

CDefectivePixelsFunc::~CDefectivePixelsFunc() = default;

CFuncObj::CFuncObjData* CDefectivePixelsFunc::CreateData() {
    return new CData(*this);
}

// Goes from a property or method to the list around it, so the one step object can serve the list
// of whichever setting the component belongs to.
uint32_t CDefectivePixelsFunc::OwnerList(uint32_t component) {
    zkPropValue owner{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        throw EInternalError("The list of a defective-pixel property cannot be found");
    return owner.v.h;
}

// Copies under the lock, so that Publish can write the properties without holding it; those writes
// can lead into PropertyChanged, which takes the lock itself.
void CDefectivePixelsFunc::GetPixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys) const {
    CCriticalSectionLock guard(lock_);
    xs = xs_;
    ys = ys_;
}

uint32_t CDefectivePixelsFunc::GetMaximumCount() const {
    CCriticalSectionLock guard(lock_);
    return maximum_;
}

int32_t CDefectivePixelsFunc::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    CFltDefectivePixel& filter = *data->filter;
    KeptSettings& kept = data->kept;
    const int32_t mode = KeptSettingInt(request, kept, kMode);
    if (mode != 0)
        SetFormatList(request, filter.GetSupportedFormats(), data->previousFormats);
    if (filter.mode != static_cast<uint32_t>(mode))
        filter.mode = static_cast<uint32_t>(mode);
    if (filter.SetActive(mode != 0))
        ++request->GetChainData().outputBufferSteps;
    // A failure here returns before the calibration branch below, so a pending calibration mode
    // stays in the property for a later request.
    const int32_t status = CFuncObj::Prepare(request);
    if (status != 0 || mode == 0)
        return status;
    const uint32_t base = GetRequestPropertyBase(request);
    const uint32_t modeProperty = PropertyAt(base, kMode);
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    filter.mode = static_cast<uint32_t>(mode);
    filter.SetActive(true);
    filter.leakyLimit = static_cast<uint8_t>(ReadIntProperty(PropertyAt(base, kLeakyLimit)) & 0xFF);
    filter.deviation = static_cast<uint32_t>(ReadIntProperty(PropertyAt(base, kColdDeviation)) & 0xFF);
    if (mode >= int32_t(CFltDefectivePixel::dpmCalibrateLeakyPixel) &&
        mode <= int32_t(CFltDefectivePixel::dpmCalibrateHotAndColdPixel)) {
        // The one calibration image must be processed, never by-passed. The
        // layout request is never executed: it must not take the calibration.
        if (request->GetRequestNumber() < 0) {
            // Only this request's filter is switched off. The property keeps the calibration mode,
            // and the next request with a number of 0 or more picks it up.
            filter.mode = CFltDefectivePixel::dpmOff;
        } else {
            request->SetCalibrationRequest(true);
            // Makes the calibration a one-shot. With mode 6 set, this request's filter keeps 6,
            // while the property already reads as the 3x3 median for the next Prepare on the same
            // setting.
            WriteIntProperty(modeProperty, CFltDefectivePixel::dpm3x3Median);
        }
    }
    return status;
}

int32_t CDefectivePixelsFunc::Execute(CProcHead* request) {
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (!data)
        return ExecuteNext(request);
    request->GetStopWatch(CProcHead::kDefectivePixelStopWatch).restart();
    CFltDefectivePixel& filter = *data->filter;
    const uint32_t operation = filter.mode;
    if (operation != CFltDefectivePixel::dpmOff) {
        const uint32_t base = GetRequestPropertyBase(request);
        const uint32_t x = PropertyAt(base, kOffsetX);
        const uint32_t y = PropertyAt(base, kOffsetY);
        const uint32_t list = OwnerList(x);
        const uint32_t counterX = GetChangedCounter(x), counterY = GetChangedCounter(y);
        // The count tells a real list from the placeholder: Publish stores an empty list as one
        // pixel 0, 0 with a count of 0, and that must not be loaded as a defect.
        const bool any = ReadIntProperty(PropertyAt(base, kFound)) >= 1;
        CCriticalSectionLock guard(lock_);
        // The list is compared as well as the counters, because requests can use different
        // settings and equal counters in two lists say nothing about equal content.
        if (list != lastList_ || counterX != counterX_ || counterY != counterY_) {
            if (any) {
                CPropertyAccess::ReadIntVector(x, xs_);
                CPropertyAccess::ReadIntVector(y, ys_);
            } else {
                xs_.clear();
                ys_.clear();
            }
            // Pairs without a partner are dropped, never read past.
            const size_t n = std::min(xs_.size(), ys_.size());
            xs_.resize(n);
            ys_.resize(n);
            // These counters were fetched before the values were read. A write landing in between
            // leaves the older number here, so the next Execute notices the difference and loads
            // again.
            counterX_ = counterX;
            counterY_ = counterY;
            lastList_ = list;
        }
    }
    ExecuteFilter(this, request, filter);
    // Only the reset and the calibrations change the list. The replacing modes 1, 2 and 8 lie
    // outside this range and just read it, so nothing is written back for them.
    if (operation >= CFltDefectivePixel::dpmResetCalibrationData &&
        operation <= CFltDefectivePixel::dpmCalibrateHotAndColdPixel)
        Publish(OwnerList(GetRequestProperty(request, kMode)));
    return ExecuteNext(request);
}

// Writes the shared list into the properties of the given list and then records the changed
// counters this caused. Without that record the next Execute would take the step's own write for a
// change from outside and reload the vectors. Callers must not hold lock_ here.
void CDefectivePixelsFunc::Publish(uint32_t list) {
    std::vector<int32_t> xs, ys;
    GetPixelList(xs, ys);
    const uint32_t first = GetFirstChild(list);
    const uint32_t x = At(first, kOffsetX), y = At(first, kOffsetY);
    // The store keeps at least one value; an empty list reads as one pixel 0, 0.
    auto write = [](uint32_t h, const std::vector<int32_t>& values) {
        // The count is set before the values, so a shorter list leaves no old tail: going from 5
        // pixels to 3, entries 4 and 5 disappear first.
        CPropertyAccess::SetValueCount(h, values.empty() ? 1 : int64_t(values.size()));
        if (values.empty())
            WriteIntProperty(h, 0);
        else
            CPropertyAccess::WriteIntVector(h, values);
        return GetChangedCounter(h);
    };
    const uint32_t cx = write(x, xs);
    const uint32_t cy = write(y, ys);
    // Has to follow the offsets. Their handler sets the found count to the number of stored
    // values, which is 1 for an empty list; this write brings it back to 0.
    WriteIntProperty(At(first, kFound), static_cast<int32_t>(xs.size()));
    CCriticalSectionLock guard(lock_);
    counterX_ = cx;
    counterY_ = cy;
    lastList_ = list;
}

namespace {

// A set of pixel keys: open addressing with linear probing, sized once for
// everything it will hold (no allocation per key, unlike a node-based set).
class PixelKeySet {
public:
    // The capacity is a power of two, so a mask can replace the modulo, and at least twice the
    // expected number of keys, so probing meets a free slot. For 100 keys it grows from 16 to 256,
    // and the mask is 255.
    explicit PixelKeySet(size_t expected) {
        size_t capacity = 16;
        while (capacity < 2 * expected)
            capacity *= 2;
        mask_ = capacity - 1;
        slots_.assign(capacity, kEmpty);
    }
    // True when the key was not in the set yet.
    bool Insert(uint64_t key) {
        // The empty marker is no valid key: coordinates are never negative.
        for (size_t i = Hash(key) & mask_;; i = (i + 1) & mask_) {
            // The walk ends at the key itself or at the first free slot. As keys are not removed,
            // a free slot proves that the key is absent.
            if (slots_[i] == key)
                return false;
            if (slots_[i] == kEmpty) {
                slots_[i] = key;
                return true;
            }
        }
    }

private:
    // This is the value Key gives for the pixel -1, -1, which is why offered pixels with a
    // negative coordinate have to be filtered out before Insert.
    static constexpr uint64_t kEmpty = ~uint64_t(0);
    static size_t Hash(uint64_t key) { return size_t((key * 0x9E3779B97F4A7C15ull) >> 20); }
    std::vector<uint64_t> slots_;
    size_t mask_ = 0;
};

} // namespace

// Appends the offered pixels not yet listed and returns how many were new; the order of the
// existing entries stays. Both target vectors must come in with equal length, or the halves of an
// appended pair get different indexes. With 1,1 and 2,2 listed and 2,2, 3,3, 3,3 and -1,4 offered,
// only 3,3 is added and the result is 1.
size_t MergePixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys, const std::vector<int32_t>& addX,
                      const std::vector<int32_t>& addY) {
    const size_t listed = std::min(xs.size(), ys.size());
    const size_t offered = std::min(addX.size(), addY.size());
    PixelKeySet keys(listed + offered);
    for (size_t i = 0; i < listed; ++i)
        keys.Insert(Key(xs[i], ys[i]));
    size_t added = 0;
    for (size_t i = 0; i < offered; ++i) {
        if (addX[i] < 0 || addY[i] < 0)
            continue;
        if (keys.Insert(Key(addX[i], addY[i]))) {
            xs.push_back(addX[i]);
            ys.push_back(addY[i]);
            ++added;
        }
    }
    return added;
}

// Neither sorts, nor applies the maximum, nor touches the properties. Callers sort the list and
// call Publish afterwards.
size_t CDefectivePixelsFunc::Merge(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
    CCriticalSectionLock guard(lock_);
    return MergePixelList(xs_, ys_, xs, ys);
}

// Serves the four properties that carry the handler. The reset is checked whichever of them
// changed; after that the offsets and the maximum are treated separately.
int32_t CDefectivePixelsFunc::PropertyChanged(uint32_t component) {
    const uint32_t list = OwnerList(component);
    const uint32_t first = GetFirstChild(list);
    const uint32_t x = At(first, kOffsetX), y = At(first, kOffsetY);
    if (ReadIntProperty(At(first, kMode)) == CFltDefectivePixel::dpmResetCalibrationData) {
        {
            // The lock covers just the vectors and is released before the properties are written,
            // since Publish takes it again.
            CCriticalSectionLock guard(lock_);
            xs_.clear();
            ys_.clear();
        }
        // The mode goes back to off before Publish, so that handler calls caused by the offset
        // writes do not find the reset mode and start the reset again.
        WriteIntProperty(At(first, kMode), CFltDefectivePixel::dpmOff);
        Publish(list);
        WriteIntProperty(At(first, kFound), 0);
    }
    const uint16_t index = static_cast<uint16_t>(component & 0xFFFFu);
    if (component == x || component == y) {
        const uint32_t other = component == x ? y : x;
        const int64_t count = ValueCount(component);
        // Setting five values in one offset property makes the found count 5 and resizes the other
        // offset property to 5. A handler call caused by that resize finds equal counts and stops
        // there.
        WriteIntProperty(At(first, kFound), static_cast<int32_t>(count));
        if (ValueCount(other) != count)
            CPropertyAccess::SetValueCount(other, count);
    } else if (index == kMaxDetectionCount) {
        const int32_t value = ReadIntProperty(component);
        bool truncated = false;
        {
            CCriticalSectionLock guard(lock_);
            // A negative value is taken as 0 before the conversion to unsigned, where it would
            // turn into a huge maximum.
            maximum_ = static_cast<uint32_t>(std::max(0, value));
            if (xs_.size() > maximum_ || ys_.size() > maximum_) {
                // Pixels are dropped from the end of both vectors: with 300 listed and a new
                // maximum of 256, the last 44 go. The shortened list is published only after the
                // lock is released.
                xs_.resize(maximum_);
                ys_.resize(maximum_);
                truncated = true;
            }
        }
        if (truncated)
            Publish(list);
    }
    return 0;
}

// Merges the device's pixels into the list, raises the maximum if the result needs more room, and
// publishes. Lists of unequal length are refused before anything is merged. The driver's status
// does not stop the merge; it is handed back at the end.
int32_t CDefectivePixelsFunc::ReadFromDevice(uint32_t method) {
    try {
        std::vector<int32_t> xs, ys;
        const int32_t status = GetDriver()->ReadDefectivePixelData(xs, ys);
        if (xs.size() != ys.size()) {
            GetLogWriter()->writeError(
                "%s: ERROR while reading pixel correction data from device. There are %u "
                "X-coordinates and %u Y-coordinates\n",
                kReadFunction, unsigned(xs.size()), unsigned(ys.size()));
            return kUnequalDeviceLists;
        }
        Merge(xs, ys);
        {
            CCriticalSectionLock guard(lock_);
            SortPixelList(xs_, ys_);
        }
        const uint32_t list = OwnerList(method);
        const uint32_t first = GetFirstChild(list);
        // The maximum must hold the merged list, not only the device's part:
        // the handler truncates the list to it.
        uint32_t n = static_cast<uint32_t>(xs.size());
        {
            CCriticalSectionLock guard(lock_);
            // If the device delivered nothing, n stays 0 and the maximum is left alone. With 200
            // pixels from the device and 300 in the merged list, n is 300 and a maximum of 256 is
            // raised to it.
            if (n > 0)
                n = std::max<uint32_t>(n, static_cast<uint32_t>(xs_.size()));
        }
        if (GetMaximumCount() < n) {
            const uint32_t maxProperty = At(first, kMaxDetectionCount);
            GetLogWriter()->writeInformation(
                "%s: Will automatically increase the value of "
                "'DefectivePixelsMaxDetectionCount' from %u to %u as the device did "
                "come with a larger list of defective pixels.\n",
                kReadFunction, GetMaximumCount(), n);
            {
                CCriticalSectionLock guard(lock_);
                maximum_ = n;
            }
            SetComponentAttribute26(maxProperty, 1);
            const uint32_t limit = static_cast<uint32_t>(ReadIntProperty(maxProperty, ZKPROP_INDEX_MAX));
            if (limit < n) {
                GetLogWriter()->writeInformation(
                    "%s: Will automatically increase the maximum value of "
                    "'DefectivePixelsMaxDetectionCount' from %u to %u as the device "
                    "did come with a larger list of defective pixels.\n",
                    kReadFunction, limit, n);
                // The upper limit is raised before the value, because the property is limited:
                // 70000 pixels would not fit under the limit of 65536 it was created with.
                WriteIntProperty(maxProperty, static_cast<int32_t>(n), ZKPROP_INDEX_MAX);
            }
            WriteIntProperty(maxProperty, static_cast<int32_t>(n));
            SetComponentAttribute26(maxProperty, 0);
        }
        Publish(list);
        return status;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError(
            "%s: ERROR while reading pixel correction data from device(exception: %s(%d))\n", kReadFunction,
            e.getMessage().c_str(), e.getErrorCode());
        // OnSettingsLoaded calls this method directly and ignores its result, so a device that
        // cannot be read does not break off the loading of settings.
        return e.getErrorCode();
    }
}

// Sends what the properties of this list hold, not the shared vectors. With a found count of 0
// both vectors stay empty, so the placeholder pixel 0, 0 does not reach the device.
int32_t CDefectivePixelsFunc::WriteToDevice(uint32_t method) {
    try {
        const uint32_t first = GetFirstChild(OwnerList(method));
        std::vector<int32_t> xs, ys;
        if (ReadIntProperty(At(first, kFound)) > 0) {
            CPropertyAccess::ReadIntVector(At(first, kOffsetX), xs);
            CPropertyAccess::ReadIntVector(At(first, kOffsetY), ys);
        }
        return GetDriver()->WriteDefectivePixelData(xs, ys);
    } catch (const Ezk& e) {
        GetLogWriter()->writeError(
            "%s: ERROR while writing pixel correction data to device(exception: %s(%d))\n", kWriteFunction,
            e.getMessage().c_str(), e.getErrorCode());
        return e.getErrorCode();
    }
}

// Collects pixels from three sources in turn: the offset properties just loaded, the driver's data
// block and the device. The mode is decided last, because it depends on what the device added.
void CDefectivePixelsFunc::OnSettingsLoaded() {
    const uint32_t setting = GetDriver()->GetBaseSetting();
    if (setting == kInvalidHandle)
        return;
    const uint32_t imageProcessing = At(GetFirstChild(setting), CDriver::kSettingImageProcessing);
    const uint32_t stepList = At(GetFirstChild(imageProcessing), kPosition);
    const uint32_t list = GetFirstChild(stepList);
    // This temporary filter is bound to the step's own lists, so the block is merged into them
    // directly and needs no copying back.
    CFltDefectivePixel stored(&lock_, &xs_, &ys_, &maximum_);
    CDriverDataBlock block(GetDriver());
    uint64_t size = 0;
    uint32_t tag = 0;
    const unsigned char* payload = block.Read(kDefectivePixelEntry, size, tag);

    std::vector<int32_t> xs, ys;
    CPropertyAccess::ReadIntVector(At(list, kOffsetX), xs);
    CPropertyAccess::ReadIntVector(At(list, kOffsetY), ys);
    // A single pixel 0, 0 is what Publish stores for an empty list, so it is read as "no pixels"
    // here.
    const bool none = xs.empty() || (xs.size() == 1 && ys.size() == 1 && xs[0] == 0 && ys[0] == 0);
    if (!none)
        Merge(xs, ys);
    if (payload)
        stored.MergePixelBlock(payload, size);
    {
        CCriticalSectionLock guard(lock_);
        SortPixelList(xs_, ys_);
    }
    // Published before the device is asked, because that read is left out without device support
    // and can return early without publishing.
    Publish(stepList);

    size_t before = 0;
    {
        CCriticalSectionLock guard(lock_);
        // Counted after the stored pixels were merged, so that the later comparison sees only what
        // the device contributed.
        before = xs_.size();
    }
    if (GetDriver()->IsDefectivePixelDataSupported())
        ReadFromDevice(At(list, kReadFromDevice));
    size_t after = 0;
    {
        CCriticalSectionLock guard(lock_);
        after = xs_.size();
    }
    // Correction is switched on only if the device brought new pixels, does not correct them
    // itself and the mode still holds its default. With 40 pixels stored, a device that repeats
    // those 40 changes nothing, while one more pixel selects the 3x3 median.
    const uint32_t mode = At(list, kMode);
    if (after > before && !GetDriver()->IsDefectivePixelCorrectionActive() && HoldsDefault(mode))
        WriteIntProperty(mode, CFltDefectivePixel::dpm3x3Median);
}

} // namespace zk
