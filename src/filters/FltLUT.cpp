/*
 * Applies lookup tables to mono, packed RGB and packed 4:4:4 YUV images in place through IPP.
 * DoExecute turns the pixel format into a primitive and a channel-to-LUT order, Prepare collects
 * pointers to the matching tables, and RunLUT builds one IPP spec from them and applies it in
 * blocks of lines. The pointers refer to the request's own vectors and to a static identity table,
 * so the request has to stay alive and unchanged until the call returns. Mode and interpolation
 * are stored unchecked by the setters and judged when an image is processed.
 */
#include "filters/FltLUT.h"

#include "driver/Driver.h"
#include "driver/ImageBufferPixelFormat.h"
#include "driver/ProcHead.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>
#include <memory>
#include <string>

namespace zk {

namespace {

// One more than the number of 16-bit values: IPP maps half-open intervals between neighbouring
// levels, so sample 65535 needs 65536 as its upper bound.
constexpr int kIdentityLevels = 65537;

constexpr const char* kLUTFunction = "zk::ippLUTFunctionCall";

// Memory from ippMalloc has to go back through ippFree, not delete; the deleter also covers the
// paths that leave RunLUT by an exception.
struct SpecFree {
    void operator()(IppiLUT_Spec* spec) const { ippFree(spec); }
};

// The table depends on the values and levels only, so it is built once for
// the whole image and shared (read only) by the line blocks.
template <class Sample, class Apply>
void RunLUT(LUTInit init, Apply fn, Sample* data, const CImageLayout2D& layout, IppDataType dataType,
            IppiInterpolationType interpolation, IppChannels channels, const Ipp32s* values[],
            const Ipp32s* levels[], int counts[]) {
    const int width = layout.GetWidth();
    const int pitch = layout.GetLinePitch(0);
    const IppiSize whole{width, layout.GetHeight()};
    auto fail = [](LineBlockStatus status) {
        CFltBase::RaiseInternalExceptionWithCode(kLUTFunction, status.status,
                                                 std::string("(") + status.call + ")");
    };
    // The order is fixed: the size query tells how much to allocate, and the spec must be
    // initialised in that memory before a block uses it.
    int size = 0;
    if (const LineBlockStatus status =
            Ipp(ippiLUT_GetSize(interpolation, dataType, channels, whole, counts, &size), "ippiLUT_GetSize");
        status.status)
        fail(status);
    const std::unique_ptr<IppiLUT_Spec, SpecFree> spec(static_cast<IppiLUT_Spec*>(ippMalloc(size)));
    if (!spec)
        fail({-9, "ippMalloc"});
    // The spec is initialised for the whole image size, while each block later passes its own
    // smaller height.
    if (const LineBlockStatus status =
            Ipp(init(interpolation, channels, whole, values, levels, counts, spec.get()), "pInitFn");
        status.status)
        fail(status);
    IppiLUT_Spec* const shared = spec.get();
    CFltBase::ForEachLineBlock(kLUTFunction, width, layout.GetHeight(), [&](int first, int lines) {
        auto* block = reinterpret_cast<Sample*>(reinterpret_cast<unsigned char*>(data) +
                                                static_cast<std::ptrdiff_t>(first) * pitch);
        return Ipp(fn(block, pitch, {width, lines}, shared), "pFn");
    });
}

} // namespace

// The two overloads differ only in sample type. The caller must keep init, fn, dataType and
// channels consistent, since they reach IPP as given.
void ippLUTFunctionCall(LUTInit init, LUTApply8u fn, Ipp8u* data, const CImageLayout2D& layout,
                        IppDataType dataType, IppiInterpolationType interpolation, IppChannels channels,
                        const Ipp32s* values[], const Ipp32s* levels[], int counts[]) {
    RunLUT(init, fn, data, layout, dataType, interpolation, channels, values, levels, counts);
}

void ippLUTFunctionCall(LUTInit init, LUTApply16u fn, Ipp16u* data, const CImageLayout2D& layout,
                        IppDataType dataType, IppiInterpolationType interpolation, IppChannels channels,
                        const Ipp32s* values[], const Ipp32s* levels[], int counts[]) {
    RunLUT(init, fn, data, layout, dataType, interpolation, channels, values, levels, counts);
}

CFltLUT::CFltLUT()
    : CFltBase("LUT", false)
    , settings_(std::make_unique<Settings>()) {
    // Each format listed here has a case in DoExecute; a format added to just one of the two
    // places is either not announced as supported or ends in EInvalidInputFormat.
    for (int format : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16, ibpfBGR888Packed,
                       ibpfRGB888Packed, ibpfRGBx888Packed, ibpfRGB101010Packed, ibpfRGB121212Packed,
                       ibpfRGB141414Packed, ibpfRGB161616Packed, ibpfYUV444_UYVPacked,
                       ibpfYUV444_UYV_10Packed, ibpfYUV444Packed, ibpfYUV444_10Packed})
        AddSupportedFormat(format);
}

CFltLUT::~CFltLUT() = default;

// Any number is accepted here; an unknown one raises in Prepare when the next image is processed.
void CFltLUT::SetMode(uint32_t mode) {
    settings_->mode = mode;
}
void CFltLUT::SetInterpolationMode(uint32_t mode) {
    settings_->interpolation = mode;
}

const std::vector<Ipp32s>& CFltLUT::IdentityLevels() {
    // Initialisation of a function-local static is thread-safe, and the vector is const
    // afterwards, so pointers to its data stay valid between calls.
    static const std::vector<Ipp32s> levels = [] {
        std::vector<Ipp32s> v(kIdentityLevels);
        for (int i = 0; i < kIdentityLevels; ++i)
            v[i] = i;
        return v;
    }();
    return levels;
}

// Validates the settings first, then fills one entry of `tables` per primitive channel. Nothing
// has touched the image yet when it raises.
IppiInterpolationType CFltLUT::Prepare(CDriver* driver, CProcHead* request, const int* luts, int n,
                                       const char* routine, Tables& tables) const {
    LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr;
    // Gamma and direct mode keep this value: with levels one apart, nearest means a plain lookup,
    // sample s giving values[s].
    IppiInterpolationType interpolation = ippNearest;
    switch (settings_->mode) {
    case lmGamma:
    case lmDirect:
        break;
    case lmInterpolated:
        switch (settings_->interpolation) {
        case liThreshold:
            // IPP's nearest mode gives each sample the value of the level at or below it, which
            // makes a step function of the points.
            interpolation = ippNearest;
            break;
        case liLinear:
            interpolation = ippLinear;
            break;
        case liCubic:
            interpolation = ippCubic;
            break;
        default:
            if (log)
                log->writeError("%s(%d): Unsupported LUT interpolation mode(%d).\n", routine, __LINE__,
                                static_cast<int>(settings_->interpolation));
            // The image is left as it is, and the step reports the failure.
            RaiseInternalException(routine, FormatString("Unsupported LUT interpolation mode(%d)",
                                                         static_cast<int>(settings_->interpolation)));
        }
        break;
    default:
        if (log)
            log->writeError("%s(%d): Unsupported LUT mode(%d).\n", routine, __LINE__,
                            static_cast<int>(settings_->mode));
        RaiseInternalException(routine,
                               FormatString("Unsupported LUT mode(%d)", static_cast<int>(settings_->mode)));
    }
    if (!request)
        RaiseInternalException(routine, "no request carries the LUTs");
    // Outside interpolated mode the levels that came with the LUT are ignored and the identity
    // table takes their place.
    const bool direct = settings_->mode != lmInterpolated;
    const std::vector<Ipp32s>& identity = IdentityLevels();
    for (int k = 0; k < n; ++k) {
        const ProcHeadLUT& lut = request->GetLUT(luts[k]);
        const std::vector<int32_t>& levels = direct ? identity : lut.levels;
        // Both tables are read up to the level count, so it is the shorter
        // of the two, and never more than the identity table holds.
        const size_t count =
            std::min({lut.values.size(), levels.size(), static_cast<size_t>(kIdentityLevels)});
        // Only pointers are stored, no copies. A direct LUT of 4096 values gets the count 4096,
        // although the identity table is longer.
        tables.values[k] = lut.values.data();
        tables.levels[k] = levels.data();
        tables.counts[k] = static_cast<int>(count);
    }
    return interpolation;
}

CImageLayout2D* CFltLUT::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    static const char* const kFunction = "zk::CFltLUT::DoExecute";
    const int format = input->GetPixelFormat();
    SetOutputFormat(format);
    // Entry k names the LUT for the k-th sample of a pixel in memory. With kRGB the first sample
    // goes through LUT 3 and the third through LUT 1; with kUYV the leading U takes LUT 2 and Y
    // takes LUT 1.
    static const int kMono[1] = {0};
    static const int kRGB[3] = {3, 2, 1};
    static const int kBGR[3] = {1, 2, 3};
    static const int kUYV[3] = {2, 1, 3};
    switch (format) {
    case ibpfMono8: {
        Tables t;
        const IppiInterpolationType type = Prepare(driver, request, kMono, 1, kFunction, t);
        ippLUTFunctionCall(&ippiLUT_Init_8u, &ippiLUT_8u_C1IR, input->GetBufferPointer(), *input, ipp8u, type,
                           ippC1, t.values, t.levels, t.counts);
        break;
    }
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16: {
        // Samples of 10 to 16 bits all lie in 16-bit words and are looked up unscaled, so the
        // levels must be in the units of the samples.
        Tables t;
        const IppiInterpolationType type = Prepare(driver, request, kMono, 1, kFunction, t);
        ippLUTFunctionCall(&ippiLUT_Init_16u, &ippiLUT_16u_C1IR,
                           reinterpret_cast<Ipp16u*>(input->GetBufferPointer()), *input, ipp16u, type, ippC1,
                           t.values, t.levels, t.counts);
        break;
    }
    case ibpfRGB888Packed:
        Process_8u_C3_Data(driver, request, input, kRGB);
        break;
    // Both formats take LUTs 1, 2, 3 in memory order, so they share one table order.
    case ibpfBGR888Packed:
    case ibpfYUV444Packed:
        Process_8u_C3_Data(driver, request, input, kBGR);
        break;
    case ibpfYUV444_UYVPacked:
        Process_8u_C3_Data(driver, request, input, kUYV);
        break;
    case ibpfRGBx888Packed: {
        Tables t;
        const IppiInterpolationType type = Prepare(driver, request, kRGB, 3, kFunction, t);
        // The AC4 primitive leaves the fourth byte of each pixel alone, which is why three tables
        // are enough for four-byte pixels.
        ippLUTFunctionCall(&ippiLUT_Init_8u, &ippiLUT_8u_AC4IR, input->GetBufferPointer(), *input, ipp8u,
                           type, ippAC4, t.values, t.levels, t.counts);
        break;
    }
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
        Process_16u_C3_Data(driver, request, input, kRGB);
        break;
    case ibpfYUV444_UYV_10Packed:
        Process_16u_C3_Data(driver, request, input, kUYV);
        break;
    case ibpfYUV444_10Packed:
        Process_16u_C3_Data(driver, request, input, kBGR);
        break;
    default:
        throw EInvalidInputFormat(GetName());
    }
    // The samples were replaced in place, so the input layout itself becomes the output.
    SetCurrentOutput(input);
    return input;
}

void CFltLUT::Process_8u_C3_Data(CDriver* driver, CProcHead* request, CImageLayout2D* layout,
                                 const int luts[3]) {
    Tables t;
    const IppiInterpolationType type =
        Prepare(driver, request, luts, 3, "zk::CFltLUT::Process_8u_C3_Data", t);
    ippLUTFunctionCall(&ippiLUT_Init_8u, &ippiLUT_8u_C3IR, layout->GetBufferPointer(), *layout, ipp8u, type,
                       ippC3, t.values, t.levels, t.counts);
}

void CFltLUT::Process_16u_C3_Data(CDriver* driver, CProcHead* request, CImageLayout2D* layout,
                                  const int luts[3]) {
    Tables t;
    const IppiInterpolationType type =
        Prepare(driver, request, luts, 3, "zk::CFltLUT::Process_16u_C3_Data", t);
    ippLUTFunctionCall(&ippiLUT_Init_16u, &ippiLUT_16u_C3IR,
                       reinterpret_cast<Ipp16u*>(layout->GetBufferPointer()), *layout, ipp16u, type, ippC3,
                       t.values, t.levels, t.counts);
}

} // namespace zk
