/*
 * Corrects sensor errors with a stored correction image, for dark current and flat field, and
 * calibrates that image from a run of consecutive images. Prepare gives each calibrating request
 * its place in the run (first, middle or last) and the run's number; Execute later lets the filter
 * add the image to the shared sums and, with the last one, finishes the calibration and loads the
 * stored result back. The correction image holds either sums or a usable correction, and
 * holdsSums_ tells which. The run counter, the sums and the correction image are shared by all
 * requests and guarded by lock_. The handlers of the two derived classes adapt the visible
 * properties and end a run when the mode leaves Calibrate.
 */
#include "imageproc/PixelCorrectionFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ProcHead.h"
#include "filters/DriverDataBlock.h"
#include "foundation/LogMsgWriter.h"
#include "foundation/LogText.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"

#include <string>
#include <type_traits>
#include <vector>

namespace zk {
namespace {

constexpr uint32_t kHidden = 16;

// Swaps the position in the lower 16 bits of a handle and keeps the rest, which leads from any
// entry of a list to a sibling: 0x00120003 with position 6 gives 0x00120006.
uint32_t At(uint32_t any, uint16_t position) {
    return (any & 0xFFFF0000u) | position;
}

// The store calls a plain function, which forwards to the method of the object. Each derived class
// needs its own, since PropertyChanged is a member of that class; the base constructor picks the
// right one.
int32_t DarkCurrentHandler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CDarkCurrentFunc::PropertyChanged, c, p, n, r);
}

int32_t FlatFieldHandler(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept {
    return ObjectHandlerCallEx(&CFlatFieldFunc::PropertyChanged, c, p, n, r);
}

// The states in which an image goes into the sums. Execute uses them to refuse images of a run
// whose sums are gone and to count the images that were added.
bool IsCalibrationState(uint32_t state) {
    return state == CFltPixelCorrectionBase::stCalibrate ||
           state == CFltPixelCorrectionBase::stCalibrateLast ||
           state == CFltPixelCorrectionBase::stCalibrateFirst;
}

// Selects whatever differs by filter type: function names in log lines, the property handler and
// the last argument for loading the stored image. A type other than CFltDarkCurrent is treated as
// flat field.
template <class Flt>
constexpr bool kSigned = std::is_same_v<Flt, CFltDarkCurrent>;

} // namespace

// The name holds angle brackets, so callers pass it through ReplaceXMLSpecialChars before it is
// logged.
template <class Flt, class Sample, class Sum>
const char* CPixelCorrectionFunc<Flt, Sample, Sum>::PrepareFunctionName() {
    if constexpr (kSigned<Flt>)
        return "zk::CPixelCorrectionFunc<class zk::CFltDarkCurrent,short,int>::Prepare";
    else
        return "zk::CPixelCorrectionFunc<class zk::CFltFlatField,unsigned short,unsigned int>::Prepare";
}

template <class Flt, class Sample, class Sum>
const char* CPixelCorrectionFunc<Flt, Sample, Sum>::UpdateFunctionName() {
    if constexpr (kSigned<Flt>)
        return "zk::CPixelCorrectionFunc<class zk::CFltDarkCurrent,short,int>::Update";
    else
        return "zk::CPixelCorrectionFunc<class zk::CFltFlatField,unsigned short,unsigned int>::Update";
}

// Creates what both corrections have in common. The handler method is only registered here; the
// derived constructors attach it once their own properties exist, because the handler reads those.
template <class Flt, class Sample, class Sum>
CPixelCorrectionFunc<Flt, Sample, Sum>::CPixelCorrectionFunc(CDriver* driver, const std::string& name,
                                                             uint16_t dataEntry, uint16_t listPosition)
    : CImageProcFunc(driver, name, slImageProcessing)
    , correction_(ibpfMono32)
    , dataEntry_(dataEntry) {
    CreateHandlerMethod(name + "PropHandler@ii", kSigned<Flt> ? &DarkCurrentHandler : &FlatFieldHandler);
    const uint32_t list = CreateStepList(
        name, listPosition,
        "Features of this filter will allow to compensate various image sensor related errors. Supported "
        "pixel input formats: Mono8, Mono10, Mono12, Mono14 and Mono16(Bayer and Mono)");
    SetComponentVisibility(list, 1);
    PropertyDefinition mode;
    mode.index = kMode;
    mode.name = "Mode";
    mode.documentation = "Controls the operation mode this filter is currently operating in";
    mode.translations = {{"Off", kModeOff},
                         {"On", kModeOn},
                         {"Calibrate", kModeCalibrate},
                         {"TransmitCorrectionData", kModeTransmit}};
    mode.visibility = 1;
    CreateStepProperty(mode);
    PropertyDefinition count;
    count.index = kCalibrationImageCount;
    count.name = "CalibrationImageCount";
    count.documentation =
        "The number of consecutive images to use for the calculation of the correction data";
    // Prepare still raises a value below 1 to 1, so a run has at least one image whatever the
    // property holds.
    count.limited = true;
    count.minimum = 1;
    count.maximum = 255;
    count.defaultValue = 5;
    count.visibility = 1;
    CreateStepProperty(count);
}

template <class Flt, class Sample, class Sum>
CPixelCorrectionFunc<Flt, Sample, Sum>::~CPixelCorrectionFunc() = default;

// The filters of all requests share one correction image and one narrow copy. Sums of different
// requests thereby end up in the same place, which is why Execute holds the lock while a filter
// works on them.
template <class Flt, class Sample, class Sum>
CFuncObj::CFuncObjData* CPixelCorrectionFunc<Flt, Sample, Sum>::CreateData() {
    auto* data = new CData(&correction_, &copy_);
    data->filter.SetSkippedBufferStatistics(&GetSkippedBufferStatistics());
    return data;
}

template <class Flt, class Sample, class Sum>
int32_t CPixelCorrectionFunc<Flt, Sample, Sum>::GetRemainingImages() const {
    std::lock_guard<std::mutex> guard(lock_);
    return remaining_;
}

template <class Flt, class Sample, class Sum>
bool CPixelCorrectionFunc<Flt, Sample, Sum>::IsHoldingSums() const {
    std::lock_guard<std::mutex> guard(lock_);
    return holdsSums_;
}

// Puts the counter back to -1, so the next calibrating request starts a new run. Images already
// prepared keep the number of their own run. Without an open run it changes nothing, which is the
// case when the last image of a run sets the mode to Off and the handler ends up here.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::AbandonCalibration() {
    std::lock_guard<std::mutex> guard(lock_);
    if (remaining_ != -1) {
        remaining_ = -1;
        ++run_;
    }
}

// Images take their place in a calibration in the order in which they are prepared, not executed.
// Whatever Execute needs later is put into the request's data here: state, finish flag, run number
// and filter parameters.
template <class Flt, class Sample, class Sum>
int32_t CPixelCorrectionFunc<Flt, Sample, Sum>::Prepare(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    Flt& filter = data->filter;
    KeptSettings& kept = data->kept;
    const int32_t mode = KeptSettingInt(request, kept, kMode);
    if (mode == kModeOff) {
        // Off: nothing of the setting but the mode is needed, and the
        // filter's fields are written only when they change.
        if (filter.SetActive(false))
            ++request->GetChainData().outputBufferSteps;
        if (const int32_t status = CFuncObj::Prepare(request); status != 0)
            return status;
        // A flag left from an earlier calibration with the same data would keep Execute off its
        // short path for images that only pass through.
        if (data->finish)
            data->finish = false;
        filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
        if (filter.GetState() != kModeOff)
            filter.SetState(kModeOff);
        return 0;
    }
    const uint32_t base = GetRequestPropertyBase(request);
    // The formats are announced before the base Prepare, and the chain's current format is read
    // after it.
    SetFormatList(request, filter.GetSupportedFormats(), data->previousFormats);
    if (filter.SetActive(true))
        ++request->GetChainData().outputBufferSteps;
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;

    // The number of the mode doubles as the filter's state, so both enumerations must agree. Only
    // Calibrate is replaced by a more exact state below.
    uint32_t operation = static_cast<uint32_t>(mode);
    data->finish = false;
    if (mode == kModeCalibrate) {
        const int32_t format = request->GetChainData().currentPixelFormat;
        // Checked before the counter is touched, so a refused image does not use up one of the
        // run's images.
        if (filter.GetSupportedFormats().count(format) == 0) {
            const std::string message =
                "Pixel format '" + PixelFormatName(format) + "' is not supported by filter '" +
                filter.GetName() +
                "'. Processing of this buffer has been skipped by this particular filter and will be "
                "forwarded to the next filter in line!";
            GetLogWriter()->writeError("%s(%d): %s.\n",
                                       ReplaceXMLSpecialChars(PrepareFunctionName(), '#').c_str(), 428,
                                       message.c_str());
            zkPropLib_SetLastError(kUnsupportedFormat, message.c_str());
            return kUnsupportedFormat;
        }
        // The layout request only describes the buffer; it is never
        // executed, so it must not take an image of the calibration.
        if (request->GetRequestNumber() < 0) {
            operation = kModeOff;
        } else {
            request->SetCalibrationRequest(true);
            const int32_t wanted = ReadIntProperty(PropertyAt(base, kCalibrationImageCount));
            // Carries the end of the run out of the locked block. Writing the mode calls
            // PropertyChanged, which calls AbandonCalibration, and that takes lock_ itself; a
            // std::mutex must not be locked twice by the same thread.
            bool last = false;
            {
                std::lock_guard<std::mutex> guard(lock_);
                // -1 means that no run is open. With a count of 5 the first image sets the counter
                // to 4, the next three lower it to 3, 2 and 1, and the fifth finds 1, closes the
                // run and is the last.
                if (remaining_ == -1) {
                    imageCount_ = static_cast<uint32_t>(wanted < 1 ? 1 : wanted);
                    ++run_;
                    operation = CFltPixelCorrectionBase::stCalibrateFirst;
                    // A single image is first and last at once. It keeps the first state, so the
                    // sums start anew, and also carries the finish flag; the counter stays at -1
                    // because nothing is to follow.
                    if (imageCount_ == 1) {
                        data->finish = true;
                        last = true;
                    } else {
                        remaining_ = static_cast<int32_t>(imageCount_) - 1;
                    }
                } else if (remaining_ == 1) {
                    remaining_ = -1;
                    operation = CFltPixelCorrectionBase::stCalibrateLast;
                    data->finish = true;
                    last = true;
                } else {
                    --remaining_;
                    operation = CFltPixelCorrectionBase::stCalibrate;
                }
                // Copied under the same lock as the counter, so that the place in the run and the
                // run's number belong together. Execute compares it with the run that owns the
                // sums.
                data->run = run_;
            }
            // Outside the lock: the write calls the handler.
            if (last)
                WriteIntProperty(PropertyAt(base, kMode), kModeOff);
        }
    } else if (mode != kModeOff) {
        // Another mode while a calibration runs ends that calibration.
        AbandonCalibration();
    }
    filter.SetOutputFormat(request->GetChainData().currentPixelFormat);
    filter.SetState(operation);
    // The earlier activation was provisional: the layout request of a calibration ends up with Off
    // here and is switched off again.
    filter.SetActive(operation != kModeOff);
    // An inactive filter passes the image unchanged and never finishes a
    // calibration, so its parameters are read only when it runs.
    if (operation != kModeOff)
        CopyFilterParameters(base, *data);
    return 0;
}

// Depending on the state, an image passes through, is added to the sums or is corrected. In each
// case, and also without request data, the request goes on to the next step.
template <class Flt, class Sample, class Sum>
int32_t CPixelCorrectionFunc<Flt, Sample, Sum>::Execute(CProcHead* request) {
    auto* data = static_cast<CData*>(GetRequestData(request));
    if (data) {
        Flt& filter = data->filter;
        const uint32_t state = filter.GetState();
        if (state == CFltPixelCorrectionBase::stOff && !data->finish) {
            // Off: the filter passes the image, and nothing of the step's
            // calibration is touched, so the step's lock is not needed.
            ExecuteFilter(this, request, filter);
            return ExecuteNext(request);
        }
        // Held while the filter runs, since it reads or writes the shared correction image, and
        // until a calibration is finished and reloaded.
        std::lock_guard<std::mutex> guard(lock_);
        bool applies = true;
        // From here the shared image holds the sums of this run and is no correction any more.
        // Sums of an earlier run are given up, and its remaining images no longer match
        // summedRun_.
        if (state == CFltPixelCorrectionBase::stCalibrateFirst) {
            holdsSums_ = true;
            summedRun_ = data->run;
            added_ = 0;
        } else if (IsCalibrationState(state)) {
            // An image of a run whose sums are gone adds nothing.
            applies = holdsSums_ && summedRun_ == data->run;
        } else if (state == CFltPixelCorrectionBase::stOn ||
                   state == CFltPixelCorrectionBase::stTransmitCorrectionData) {
            // Sums are no correction: the stored data come back first.
            if (holdsSums_)
                ReloadLocked();
            // ReloadLocked leaves holdsSums_ set when it cannot load the stored data. The image
            // then passes uncorrected instead of being corrected with sums.
            applies = !holdsSums_;
        }
        if (applies) {
            int32_t result = iprSkipped;
            CImageLayout2D* output = filter.Execute(GetDriver(), request, request->GetImageLayout(), result);
            RecordFilterResult(request, output, result);
            // Only images the filter really applied count. If one of five is skipped,
            // FinishCalibration is told 4, which matches what the sums contain.
            if (IsCalibrationState(state) && result == iprApplied)
                ++added_;
        } else {
            // The input layout is recorded as the result, so the next step receives the image
            // unchanged.
            RecordFilterResult(request, request->GetImageLayout(), iprSkipped);
        }
        // The image gives the value range and the sensor offsets; a last
        // request that came back without one cannot finish the run.
        if (data->finish && holdsSums_ && summedRun_ == data->run && request->GetImageLayout()) {
            // Without a single added image there is nothing to finish. The sums stay marked as
            // such, and the next image to be corrected triggers a reload of the stored data.
            if (added_ > 0) {
                filter.FinishCalibration(GetDriver(), request->GetImageLayout(), added_);
                // What is applied from now on is exactly what was stored.
                ReloadLocked();
            }
        }
    }
    return ExecuteNext(request);
}

// The caller must hold lock_; the function does not take it, because Execute calls it with the
// lock held. An exception of the store or the allocation is logged and ends here, so Execute still
// reaches the next step.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::ReloadLocked() {
    try {
        CDriverDataBlock block(GetDriver());
        // Marked before loading, so the copy also counts as outdated when the load fails halfway.
        copy_.Changed();
        // holdsSums_ is cleared only after a successful load. Otherwise it keeps its value, and
        // images that need a correction try again.
        if (block.LoadCorrectionImage(dataEntry_, correction_, kSigned<Flt>))
            holdsSums_ = false;
    } catch (const Ezk& e) {
        GetLogWriter()->writeError(
            "%s of %s: ERROR! An exception was raised during buffer allocation(%s/%d).\n",
            ReplaceXMLSpecialChars(UpdateFunctionName(), '#').c_str(), GetName().c_str(),
            e.getMessage().c_str(), e.getErrorCode());
    }
}

// Replaces the correction with the stored one. If a calibration is under way its sums are lost,
// and its remaining images add nothing because holdsSums_ is then false.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::OnSettingsLoaded() {
    std::lock_guard<std::mutex> guard(lock_);
    ReloadLocked();
}

// Waits for a running Execute through the lock before the buffer is given up. The copy is marked
// as outdated because its source goes away.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::Close() {
    std::lock_guard<std::mutex> guard(lock_);
    copy_.Changed();
    if (correction_.GetBuffer())
        correction_.UnlockBuffer();
}

// The default for a filter without parameters of its own, such as dark current; the flat field
// step has its own version.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::CopyFilterParameters(uint32_t, CData&) {}

// The third argument is the mask, so the other flags of the component stay as they are.
template <class Flt, class Sample, class Sum>
void CPixelCorrectionFunc<Flt, Sample, Sum>::SetHidden(uint32_t component, bool hidden) {
    ChangeComponentFlags(component, hidden ? 1 : 0, kHidden);
}

// A handler receives the property that changed. Its list gives access to the first entry, from
// which At reaches the siblings.
template <class Flt, class Sample, class Sum>
uint32_t CPixelCorrectionFunc<Flt, Sample, Sum>::OwnerList(uint32_t component) {
    zkPropValue owner{};
    if (zkPropLib_GetComponentInfo(component, ZKPROP_QUERY_OWNER_LIST, nullptr, 0, &owner, 1,
                                   ZKPROP_ACCESS_DRIVER) != 0)
        throw EInternalError("The list of a correction property cannot be found");
    return owner.v.h;
}

// The member templates are defined in this source file, so other translation units can link only
// against the types instantiated here. A further filter type needs its own line.
template class CPixelCorrectionFunc<CFltDarkCurrent, short, int>;
template class CPixelCorrectionFunc<CFltFlatField, unsigned short, unsigned int>;

// ---- dark current ------------------------------------------------------------------------

CDarkCurrentFunc::CDarkCurrentFunc(CDriver* driver)
    : CPixelCorrectionFunc(driver, "DarkCurrentFilter", kEntry, kPosition) {
    // Only the mode needs the handler here, since nothing else decides what this step shows. The
    // base constructor has already created the list and its properties.
    AttachHandler(At(GetFirstChild(GetStepList()), kMode));
}

int32_t CDarkCurrentFunc::PropertyChanged(uint32_t component) {
    try {
        const uint32_t first = GetFirstChild(OwnerList(component));
        const int32_t mode = ReadIntProperty(At(first, kMode));
        const bool calibrating = mode == 2 || mode == 4 || mode == 5;
        SetHidden(At(first, kCalibrationImageCount), !calibrating);
        // Covers a user who leaves Calibrate in the middle of a run as well as the step's own
        // write of Off after the last image.
        if (mode != kModeCalibrate)
            AbandonCalibration();
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n", "zk::CDarkCurrentFunc::PropertyChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// ---- flat field ----------------------------------------------------------------------------

CFlatFieldFunc::CFlatFieldFunc(CDriver* driver)
    : CPixelCorrectionFunc(driver, "FlatFieldFilter", kEntry, kPosition) {
    PropertyDefinition correctionMode;
    correctionMode.index = kCorrectionMode;
    correctionMode.name = "CorrectionMode";
    correctionMode.documentation = "Selects the flat field correction Mode.";
    correctionMode.translations = {{"Default", 0}};
    correctionMode.visibility = 1;
    CreateStepProperty(correctionMode);
    PropertyDefinition correctionAoiMode;
    correctionAoiMode.index = kCorrectionAoiMode;
    correctionAoiMode.name = "CorrectionAoiMode";
    correctionAoiMode.documentation =
        "Selects the correction AOI Mode. Only in the selected AOI the image will "
        "be corrected. The area outside of the AOI will not be changed.";
    correctionAoiMode.translations = {{"Full", 1}, {"UseAoi", 2}};
    // The values start at 1, so the usual default of 0 would match none of the texts. The
    // calibration mode below is set up the same way.
    correctionAoiMode.defaultValue = 1;
    correctionAoiMode.visibility = 1;
    CreateStepProperty(correctionAoiMode);

    // Derives an area list from the driver's template and overwrites limits, values and texts of
    // its four entries. Positions 0 to 3 are x, y, width and height; CopyFilterParameters reads
    // them by the same positions.
    auto aoiList = [&](const char* name, uint16_t index, const char* const docs[4]) {
        uint32_t list = kInvalidHandle;
        CreateDerivedList(GetStepList(), list, GetDriver()->GetAoiTemplate(), name, index);
        SetComponentVisibility(list, 2);
        const uint32_t first = GetFirstChild(list);
        const int32_t defaults[4] = {0, 0, 640, 480};
        for (uint16_t i = 0; i < 4; ++i) {
            const uint32_t h = At(first, i);
            WriteIntProperty(h, 0, ZKPROP_INDEX_MIN);
            WriteIntProperty(h, 100000, ZKPROP_INDEX_MAX);
            WriteIntProperty(h, defaults[i]);
            SetComponentVisibility(h, 2);
            SetComponentDocString(h, docs[i]);
        }
    };
    const char* const correctionDocs[4] = {
        "The X-offset of the AOI used for the correction", "The Y-offset of the AOI used for the correction",
        "The width of the AOI used for the correction", "The height of the AOI used for the correction"};
    aoiList("CorrectionAOI", kCorrectionAoi, correctionDocs);

    // One definition serves both directions. Index, name and documentation are replaced between
    // the two calls, while texts and visibility carry over.
    PropertyDefinition reverse;
    reverse.translations = {{"On", 1}, {"Off", 0}};
    reverse.visibility = 1;
    reverse.index = kReverseX;
    reverse.name = "CorrectionModeReverseX";
    reverse.documentation =
        "When active the calibration image will be applied reversed X direction thus the last correction "
        "factor of each line of the correction image will be applied to the first pixel of the image etc.. "
        "This can be useful e.g. if the calibration has been done and the device shall transmit the image "
        "flipped on a vertical axis in some configurations.";
    CreateStepProperty(reverse);
    reverse.index = kReverseY;
    reverse.name = "CorrectionModeReverseY";
    reverse.documentation =
        "When active the calibration image will be applied reversed Y direction thus the last line of "
        "correction factors of the correction image will be applied to the first line of the image etc.. "
        "This "
        "can be useful e.g. if the calibration has been done and the device shall transmit the image flipped "
        "on a horizontal axis in some configurations.";
    CreateStepProperty(reverse);

    PropertyDefinition calibrationAoiMode;
    calibrationAoiMode.index = kCalibrationAoiMode;
    calibrationAoiMode.name = "CalibrationAoiMode";
    calibrationAoiMode.documentation = "Selects the flat field calibration AOI Mode. This AOI is used to "
                                       "calculate the correction values for "
                                       "the image. Regions outside this AOI are not taken into account.";
    calibrationAoiMode.translations = {{"Full", 1}, {"UseAoi", 2}};
    calibrationAoiMode.defaultValue = 1;
    calibrationAoiMode.visibility = 1;
    CreateStepProperty(calibrationAoiMode);
    const char* const calibrationDocs[4] = {
        "The X-offset of the AOI used for calibration", "The Y-offset of the AOI used for calibration",
        "The width of the AOI used for calibration", "The height of the AOI used for calibration"};
    aoiList("CalibrationAOI", kCalibrationAoi, calibrationDocs);

    const uint32_t first = GetFirstChild(GetStepList());
    // These three properties decide what is shown, so each gets the handler. They are attached at
    // the end because the handler reads and hides properties created throughout this constructor.
    AttachHandler(At(first, kCalibrationAoiMode));
    AttachHandler(At(first, kCorrectionAoiMode));
    AttachHandler(At(first, kMode));
}

CFuncObj::CFuncObjData* CFlatFieldFunc::CreateData() {
    // The flat-field filter reports an unsupported format on its own.
    auto* data = new CData(CorrectionImage(), NarrowCopy());
    // The filters of all requests point to the same member, so the step must outlive their data.
    data->filter.minimumGain = &minimumGain_;
    return data;
}

// With On and UseAoi the correction area is shown and everything for calibration is hidden. With
// Calibrate and Full the calibration mode is shown but its area is not, and the correction
// properties are hidden.
int32_t CFlatFieldFunc::PropertyChanged(uint32_t component) {
    try {
        const uint32_t first = GetFirstChild(OwnerList(component));
        const int32_t mode = ReadIntProperty(At(first, kMode));
        const bool calibrating = mode == 2 || mode == 4 || mode == 5;
        const bool on = mode == kModeOn;
        SetHidden(At(first, kCalibrationImageCount), !calibrating);
        SetHidden(At(first, kCalibrationAoiMode), !calibrating);
        SetHidden(
            At(first, kCalibrationAoi),
            !(calibrating && ReadIntProperty(At(first, kCalibrationAoiMode)) == CFltFlatField::amUseAoi));
        for (uint16_t p : {kCorrectionAoiMode, kCorrectionMode, kReverseX, kReverseY})
            SetHidden(At(first, p), !on);
        SetHidden(At(first, kCorrectionAoi),
                  !(on && ReadIntProperty(At(first, kCorrectionAoiMode)) == CFltFlatField::amUseAoi));
        // The handler also runs when one of the area modes changes. While the mode is still
        // Calibrate, such a change must not end the run.
        if (mode != kModeCalibrate)
            AbandonCalibration();
    } catch (const Ezk& e) {
        GetLogWriter()->writeError("%s failed (exception: %s(%d))\n", "zk::CFlatFieldFunc::PropertyChanged",
                                   e.getMessage().c_str(), e.getErrorCode());
    }
    return 0;
}

// Copies the values into the request's own filter, so Execute works with the settings as they were
// at Prepare and does not read the store for them.
void CFlatFieldFunc::CopyFilterParameters(uint32_t base, CData& data) {
    CFltFlatField& filter = data.filter;
    filter.correctionMode = static_cast<uint32_t>(ReadIntProperty(PropertyAt(base, kCorrectionMode)));
    filter.reverseX = ReadIntProperty(PropertyAt(base, kReverseX)) == 1;
    filter.reverseY = ReadIntProperty(PropertyAt(base, kReverseY)) == 1;
    // The properties have a minimum of 0, so the conversion to unsigned keeps their values.
    auto readAoi = [&](uint16_t index) {
        const uint32_t first = GetFirstChild(PropertyAt(base, index));
        CorrectionAoi aoi;
        aoi.x = static_cast<uint32_t>(ReadIntProperty(At(first, 0)));
        aoi.y = static_cast<uint32_t>(ReadIntProperty(At(first, 1)));
        aoi.width = static_cast<uint32_t>(ReadIntProperty(At(first, 2)));
        aoi.height = static_cast<uint32_t>(ReadIntProperty(At(first, 3)));
        return aoi;
    };
    // Both areas are copied whatever their mode is; the filter receives the mode next to each area
    // and can decide by it.
    filter.correctionAoiMode = static_cast<uint32_t>(ReadIntProperty(PropertyAt(base, kCorrectionAoiMode)));
    filter.correctionAoi = readAoi(kCorrectionAoi);
    filter.calibrationAoiMode = static_cast<uint32_t>(ReadIntProperty(PropertyAt(base, kCalibrationAoiMode)));
    filter.calibrationAoi = readAoi(kCalibrationAoi);
}

} // namespace zk
