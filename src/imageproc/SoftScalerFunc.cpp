/*
 * Scales images to a chosen size, optionally from a source rectangle, with one filter per request.
 * The constructor publishes the settings, and a handler hides those that have no effect at the
 * moment. Prepare reads the settings, publishes mode, AOI switch and size in the chain data and
 * configures the filter. SetupRequestBuffer and Execute both rely on the state Prepare left in
 * that filter, so it has to come first.
 */
#include "imageproc/SoftScalerFunc.h"

#include "driver/Driver.h"
#include "driver/ProcHead.h"
#include "imageproc/GeometryStepSupport.h"

#include <string>
#include <vector>

namespace zk {
namespace {

using namespace geometry;

// Entered directly: no call information or no instance record gives -2021,
// a store failure its own status, and nothing is logged.
int32_t Handler(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) noexcept {
    if (!call || !params || count < 1 || params[0].kind != ZKPROP_KIND_POINTER || !params[0].v.p)
        return CSoftScalerFunc::kNoCallInformation;
    // The changed component comes from the second parameter if there is one, otherwise from the
    // call information.
    const uint32_t component = count >= 2 ? params[1].v.h : call->component;
    try {
        // A cast from void* neither checks nor adjusts the address, so the instance record must
        // hold a pointer to a CSoftScalerFunc.
        static_cast<CSoftScalerFunc*>(params[0].v.p)->ScalerModeChanged(component);
        return 0;
    } catch (const Ezk& e) {
        return e.getErrorCode();
    } catch (...) {
        // The function is noexcept, so any other exception has to become a status here; letting it
        // out would end the process.
        return -2124;
    }
}

struct AoiEntry {
    int32_t minimum;
    int32_t defaultValue;
    const char* documentation;
};
// Row i describes child i of the AOI list, in the order x, y, width, height. Prepare passes the
// children to SetSourceAoi in that same order, so rows must not be swapped.
const AoiEntry kAoiEntries[4] = {
    {0, 0, "The X-offset of the AOI used to scale from"},
    {0, 0, "The Y-offset of the AOI used to scale from"},
    {4, 320, "The width of the AOI used to scale from"},
    {4, 240, "The height of the AOI used to scale from"},
};

} // namespace

CSoftScalerFunc::CSoftScalerFunc(CDriver* driver)
    : CImageProcFunc(driver, "SoftScaler", slImageDestination) {
    CreateHandlerMethod("ScalerModeChangedHandler@ii", &Handler);
    auto property = [&](uint16_t index, const char* name, double value,
                        std::vector<std::pair<std::string, int32_t>> entries, const char* doc) {
        PropertyDefinition d;
        d.index = index;
        d.name = name;
        d.defaultValue = value;
        d.translations = std::move(entries);
        d.documentation = doc;
        d.visibility = 1;
        return d;
    };
    const uint32_t mode = CreateStepProperty(property(
        kScalerMode, "ScalerMode", 0, {{"Off", 0}, {"On", 1}},
        "Enables the scaling filter. zkORBEL/zkVETCH devices support downscaling in hardware when the "
        "scaled image dimensions are divisible by 4. Then and only then enabling this filter will NOT "
        "cause additional CPU load"));
    CreateStepProperty(property(kInterpolationMode, "ScalerInterpolationMode", 0,
                                {{"NearestNeighbor", 0}, {"Linear", 1}, {"Cubic", 2}},
                                "The interpolation mode will only be taken into account when the scaling is "
                                "done in software. See 'ScalerMode' for details"));
    const uint32_t aoiEnable =
        CreateStepProperty(property(kAoiEnable, "ScalerAoiEnable", 0, {{"Off", 0}, {"On", 1}},
                                    "Enable/Disable selecting an AOI to scale from"));
    // The AOI list is to sit beside the other properties, so its parent is looked up from one that
    // has just been created.
    const uint32_t destination = OwnerList(mode);
    uint32_t aoi = kInvalidHandle;
    CreateDerivedList(destination, aoi, GetDriver()->GetAoiTemplate(), "ScalerAoi", kAoi);
    SetComponentVisibility(aoi, 1);
    const uint32_t aoiFirst = GetFirstChild(aoi);
    for (uint16_t i = 0; i < 4; ++i) {
        const uint32_t entry = At(aoiFirst, i);
        // The list is derived from the driver's AOI template, so its limits, value and text are
        // replaced here with the scaler's own. The limits are written before the value, which lies
        // inside them.
        WriteIntProperty(entry, kAoiEntries[i].minimum, ZKPROP_INDEX_MIN);
        WriteIntProperty(entry, 10000, ZKPROP_INDEX_MAX);
        WriteIntProperty(entry, kAoiEntries[i].defaultValue);
        SetComponentDocString(entry, kAoiEntries[i].documentation);
        SetComponentVisibility(entry, 1);
    }
    // The upper limit is the largest int32_t, which a double holds exactly. The step of 1 is
    // written separately once the property exists.
    auto size = [&](uint16_t index, const char* name, double minimum, double value, const char* doc) {
        PropertyDefinition d = property(index, name, value, {}, doc);
        d.limited = true;
        d.minimum = minimum;
        d.maximum = 2147483647.0;
        const uint32_t h = CreateStepProperty(d);
        WriteIntProperty(h, 1, ZKPROP_INDEX_STEP);
    };
    size(kImageWidth, "ImageWidth", 64, 640, "The desired width of the image after the scaling process");
    size(kImageHeight, "ImageHeight", 48, 480, "The desired height of the image after the scaling process");
    // These two are the properties whose values ScalerModeChanged reads.
    AttachHandler(mode);
    AttachHandler(aoiEnable);
}

CSoftScalerFunc::~CSoftScalerFunc() = default;

CFuncObj::CFuncObjData* CSoftScalerFunc::CreateData() {
    return new CData(*this);
}

CFltSoftScaler& CSoftScalerFunc::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

// Visibility has two levels: the mode governs the settings, and mode and AOI switch together
// govern the four AOI entries. With mode On and the AOI switch Off, size, interpolation and the
// switch are shown and the entries stay hidden. Store failures are not caught here; the handler
// turns them into a status.
void CSoftScalerFunc::ScalerModeChanged(uint32_t component) {
    const uint32_t first = FirstOfOwner(component);
    const bool off = ReadIntProperty(At(first, kScalerMode)) == 0;
    for (const uint16_t p : {kInterpolationMode, kImageHeight, kImageWidth, kAoiEnable})
        SetHidden(At(first, p), off);
    const bool aoiShown = !off && ReadIntProperty(At(first, kAoiEnable)) != 0;
    SetPropertiesHidden(At(first, kAoi), !aoiShown);
}

int32_t CSoftScalerFunc::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltSoftScaler& filter = data.filter;
    ProcHeadChainData& chain = request->GetChainData();
    // Mode, AOI switch and (while scaling) the output size.
    KeptSettings& kept = data.kept;
    // Reads the store only when the kept values no longer hold for this request. Entries 2 and 3
    // are filled only while scaling, so they may be used only when the mode is not 0. Keep comes
    // last, so a read that throws does not mark half-read values as valid.
    if (!kept.Valid(request)) {
        const uint32_t base = GetRequestPropertyBase(request);
        kept.values[0] = ReadSettingInt(request, PropertyAt(base, kScalerMode));
        kept.values[1] = ReadSettingInt(request, PropertyAt(base, kAoiEnable));
        if (kept.values[0] != 0) {
            kept.values[2] = ReadSettingInt(request, PropertyAt(base, kImageWidth));
            kept.values[3] = ReadSettingInt(request, PropertyAt(base, kImageHeight));
        }
        kept.Keep(request);
    }
    chain.scaler.mode = kept.values[0];
    chain.scaler.aoiEnable = kept.values[1];
    const bool active = chain.scaler.mode != 0;
    if (active) {
        std::vector<int32_t> previous;
        SetFormatList(request, {filter.GetSupportedFormats().begin(), filter.GetSupportedFormats().end()},
                      previous);
        chain.scaler.width = kept.values[2];
        chain.scaler.height = kept.values[3];
    }
    if (const int32_t status = CFuncObj::Prepare(request); status != 0)
        return status;
    // The format is taken after the base Prepare has succeeded; on failure the filter keeps its
    // earlier configuration.
    filter.SetOutputFormat(chain.currentPixelFormat);
    const int32_t aoiEnable = kept.values[1];
    // An inactive scaler without an AOI reads nothing more.
    const uint32_t base = aoiEnable != 0 || active ? GetRequestPropertyBase(request) : kInvalidHandle;
    // The rectangle is not among the kept values and is read anew for each request. The base
    // handle is valid only with the AOI on or the scaler active, so a read added outside these two
    // branches needs that condition widened.
    if (aoiEnable != 0) {
        const uint32_t first = GetFirstChild(PropertyAt(base, kAoi));
        filter.SetSourceAoi(ReadIntProperty(At(first, 0)), ReadIntProperty(At(first, 1)),
                            ReadIntProperty(At(first, 2)), ReadIntProperty(At(first, 3)));
    } else {
        int width = 0, height = 0;
        filter.GetOutputSize(&width, &height);
        filter.SetSourceAoi(0, 0, width, height);
    }
    filter.SetAoiEnable(aoiEnable != 0 ? 1u : 0u);
    if (active) {
        filter.SetInterpolationMode(ReadIntProperty(PropertyAt(base, kInterpolationMode)));
        filter.SetOutputSize(chain.scaler.width, chain.scaler.height);
    }
    // Also called for an inactive scaler, to switch off a filter left active by earlier use. Only
    // a true result adds an output buffer step.
    if (filter.SetActive(active))
        ++chain.outputBufferSteps;
    return 0;
}

// Runs the filter as Prepare configured it, then returns the status of the following steps.
int32_t CSoftScalerFunc::Execute(CProcHead* request) {
    ExecuteFilter(this, request, Filter(request));
    return ExecuteNext(request);
}

// Gives the layout a buffer of the scaled size before the base class continues; with the default
// settings that is 640 by 480. The pixel format stays that of the layout. An inactive filter or a
// request without a layout skips this, but the base call is still made.
int32_t CSoftScalerFunc::SetupRequestBuffer(CProcHead* request) {
    CFltSoftScaler& filter = Filter(request);
    CImageLayout2D* layout = request->GetImageLayout();
    if (filter.IsActive() && layout) {
        int width = 0, height = 0;
        filter.GetOutputSize(&width, &height);
        GetDriver()->InstallLayoutBuffer(layout, layout->GetPixelFormat(), width, height, 0, 0, 0, 0, false);
    }
    return CFuncObj::SetupRequestBuffer(request);
}

} // namespace zk
