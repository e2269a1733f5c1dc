/*
 * Converts the pixel format of a request at two places in the chain, using one shared Execute and
 * two different ways of deciding in Prepare. The internal variant looks at the format that arrives
 * and unpacks it only if it is not acceptable. The variant with properties starts from the format
 * the user chose and announces it before the other steps settle theirs. Both set the formats in
 * the request's filter and switch it on or off; SetupRequestBuffer and Execute then rely on that
 * state, so Prepare has to come first. The work layouts belong to the step and are lent to every
 * filter.
 */
#include "imageproc/ImageFormatConvertFunc.h"

#include "driver/Driver.h"
#include "driver/EDriver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/PropertyAccess.h"

namespace zk {
namespace {

constexpr size_t kWorkLayoutCount = 2;

const char kPixelFormatDoc[] =
    "Defines the pixel format of the buffer as it will be delivered to the user application. This can differ "
    "from the format the capturing device uses to transfer the image data into the host systems memory if "
    "needed but requires to effectively modify and maybe even copy the original pixel data.";

} // namespace

// ---- shared part -------------------------------------------------------------------------------

CImageFormatConvertFunc::CData::CData(CImageFormatConvertFunc& step)
    : filter(&step.workLayouts_) {
    filter.SetSkippedBufferStatistics(&step.GetSkippedBufferStatistics());
}

CImageFormatConvertFunc::CData::~CData() = default;

CImageFormatConvertFunc::CImageFormatConvertFunc(CDriver* driver, const std::string& name, TSettingList where)
    : CImageProcFunc(driver, name, where) {
    // ownedLayouts_ keeps the objects alive and workLayouts_ holds plain pointers to them in the
    // same order. Growing the vector moves the unique_ptrs but not the layouts, so the pointers
    // stay valid.
    for (size_t i = 0; i < kWorkLayoutCount; ++i) {
        ownedLayouts_.push_back(std::make_unique<CImageLayout2D>(ibpfMono8));
        workLayouts_.push_back(ownedLayouts_.back().get());
    }
}

CImageFormatConvertFunc::~CImageFormatConvertFunc() = default;

CFuncObj::CFuncObjData* CImageFormatConvertFunc::CreateData() {
    return new CData(*this);
}

CFltFormatConvert& CImageFormatConvertFunc::Filter(CProcHead* request) {
    auto* data = &RequestData<CData>(request);
    return data->filter;
}

int32_t CImageFormatConvertFunc::Execute(CProcHead* request) {
    CStopWatch& conversion = request->GetStopWatch(CProcHead::kFormatConvertStopWatch);
    // Restarted right before the filter, so formatConvert covers this step's filter alone. The
    // processing watch is only read, and both times are stored before ExecuteNext, so later steps
    // do not count. Both variants write the same fields, and the one that runs last leaves its
    // values.
    conversion.restart();
    ExecuteFilter(this, request, Filter(request));
    RequestTimes& times = request->GetTimes();
    times.formatConvert = conversion.elapsed();
    times.imageProc = request->GetStopWatch(CProcHead::kProcessingStopWatch).elapsed();
    return ExecuteNext(request);
}

int32_t CImageFormatConvertFunc::SetupRequestBuffer(CProcHead* request) {
    CFltFormatConvert& filter = Filter(request);
    CImageLayout2D* layout = request->GetImageLayout();
    // The buffer takes the filter's output format but keeps the width and height of the current
    // layout. An inactive filter or a request without a layout leaves everything as it is.
    if (filter.IsActive() && layout)
        GetDriver()->InstallLayoutBuffer(layout, filter.GetOutputFormat(), layout->GetWidth(),
                                         layout->GetHeight(), 0, 0, 0, 0, false);
    return CFuncObj::SetupRequestBuffer(request);
}

void CImageFormatConvertFunc::Cleanup() {
    // Only the buffers are released. The layout objects remain, so the pointers lent to the
    // filters stay valid.
    for (CImageLayout2D* layout : workLayouts_)
        layout->UnlockBuffer();
}

void CImageFormatConvertFunc::Close() {
    Cleanup();
}

// ---- "FormatConvertInternal" -----------------------------------------------------------------------

CImageFormatConvertFuncInternal::CImageFormatConvertFuncInternal(CDriver* driver)
    : CImageFormatConvertFunc(driver, "FormatConvertInternal", slImageProcessing) {}

int32_t CImageFormatConvertFuncInternal::Prepare(CProcHead* request) {
    CFltFormatConvert& filter = Filter(request);
    // This has to run first: the current format is read from the chain only after it has
    // succeeded.
    const int32_t status = CFuncObj::Prepare(request);
    if (status != 0)
        return status;
    ProcHeadChainData& chain = request->GetChainData();
    const int32_t current = chain.currentPixelFormat;
    // Raw doubles as the mark for no conversion; the code below changes it only when an accepted
    // candidate is found.
    int32_t target = ibpfRaw;
    if (!IsFormatInList(request, current)) {
        static const std::vector<int32_t> kMono = {ibpfMono12, ibpfMono14, ibpfMono16};
        static const std::vector<int32_t> kRGB = {ibpfRGB101010Packed, ibpfRGB121212Packed,
                                                  ibpfRGB141414Packed, ibpfRGB161616Packed};
        static const std::vector<int32_t> kNone;
        // The order of each list is the order of preference, and the first accepted entry wins. If
        // Mono12Packed_V2 arrives and only Mono14 and Mono16 are accepted, Mono12 is passed over
        // and Mono14 is chosen. Any other arriving format gets the empty list, so the filter stays
        // off even though the format is not accepted.
        const std::vector<int32_t>& candidates =
            current == ibpfMono12Packed_V2 || current == ibpfMono12Packed_V1 ? kMono
            : current == ibpfBGR101010Packed_V2                              ? kRGB
                                                                             : kNone;
        for (const int32_t candidate : candidates)
            if (IsFormatInList(request, candidate)) {
                target = candidate;
                break;
            }
    }
    if (target != ibpfRaw) {
        filter.SetOutputFormat(target);
        filter.SetSourceFormat(current);
        // From here on the chain reports the unpacked format, so a step that reads it afterwards
        // plans for the data this step delivers.
        chain.currentPixelFormat = target;
    }
    // Called with false as well, because the filter stays with the request and could still be
    // active from an earlier Prepare.
    if (filter.SetActive(target != ibpfRaw))
        ++chain.outputBufferSteps;
    return 0;
}

// ---- "FormatConvert" ------------------------------------------------------------------------------------

const std::vector<std::pair<std::string, int32_t>>&
CImageFormatConvertFuncWithProperties::PixelFormatTranslations() {
    // These numbers are the property's own values, not buffer formats; Prepare translates them
    // with ToBufferFormat before comparing. The entries are not sorted by number: 28 stands
    // between 7 and 19.
    static const std::vector<std::pair<std::string, int32_t>> kEntries = {
        {"Auto", 0},
        {"Raw", 1},
        {"Mono8", 2},
        {"Mono10", 6},
        {"Mono12", 7},
        {"Mono12Packed_V1", 28},
        {"Mono12Packed_V2", 19},
        {"Mono14", 8},
        {"Mono16", 9},
        {"BGR888Packed", 22},
        {"BGR101010Packed_V2", 23},
        {"RGB888Packed", 10},
        {"RGB101010Packed", 14},
        {"RGB121212Packed", 15},
        {"RGB141414Packed", 16},
        {"RGB161616Packed", 17},
        {"RGBx888Packed", 3},
        {"RGB888Planar", 30},
        {"RGBx888Planar", 5},
        {"YUV411_UYYVYY_Packed", 29},
        {"YUV422Packed", 4},
        {"YUV422_UYVYPacked", 18},
        {"YUV422_10Packed", 20},
        {"YUV422_UYVY_10Packed", 21},
        {"YUV444_UYVPacked", 24},
        {"YUV444_UYV_10Packed", 25},
        {"YUV444Packed", 26},
        {"YUV444_10Packed", 27},
        {"YUV422Planar", 13},
    };
    return kEntries;
}

CImageFormatConvertFuncWithProperties::CImageFormatConvertFuncWithProperties(CDriver* driver)
    : CImageFormatConvertFunc(driver, "FormatConvert", slImageDestination) {
    PropertyDefinition pixelFormat;
    pixelFormat.index = kPixelFormat;
    pixelFormat.name = "PixelFormat";
    pixelFormat.documentation = kPixelFormatDoc;
    pixelFormat.translations = PixelFormatTranslations();
    CreateStepProperty(pixelFormat);
}

int32_t CImageFormatConvertFuncWithProperties::Prepare(CProcHead* request) {
    CData& data = RequestData<CData>(request);
    CFltFormatConvert& filter = data.filter;
    if (!data.kept.Valid(request)) {
        // The translated format is kept, so an unchanged setting costs neither a store read nor a
        // translation. Keep follows the read, so an exception while reading does not mark an old
        // value as valid.
        data.kept.values[0] =
            ToBufferFormat(ReadSettingInt(request, GetRequestProperty(request, kPixelFormat)));
        data.kept.Keep(request);
    }
    const int32_t wanted = data.kept.values[0];
    ProcHeadChainData& chain = request->GetChainData();
    chain.destinationPixelFormat = wanted;
    // Auto asks for nothing in particular, as Raw does.
    const std::vector<int>& preference =
        filter.GetFormatPreferenceList(wanted == ibpfAuto ? ibpfRaw : wanted);
    // The list is replaced, not narrowed. Together with the destination format it must be in place
    // before CFuncObj::Prepare, since the format that results is read right after that call.
    chain.acceptableFormats.assign(preference.begin(), preference.end());
    const int32_t status = CFuncObj::Prepare(request);
    if (status != 0)
        return status;
    bool active = false;
    // Auto and Raw take the data as it arrives, so the filter's formats are left alone and the
    // step is switched off.
    if (wanted != ibpfAuto && wanted != ibpfRaw) {
        filter.SetOutputFormat(wanted);
        if (filter.GetSourceFormat() != chain.currentPixelFormat)
            filter.SetSourceFormat(chain.currentPixelFormat);
        // If Mono8 is wanted and Mono8 arrives, nothing is converted; if Mono16 arrives, the
        // filter is switched on.
        active = chain.currentPixelFormat != wanted;
    }
    if (filter.SetActive(active))
        ++chain.outputBufferSteps;
    return 0;
}

} // namespace zk
