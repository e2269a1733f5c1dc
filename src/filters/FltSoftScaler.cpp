/*
 * Resizes an image with IPP's resize functions, one call of DoExecute per image. DoExecute checks
 * the sizes, obtains the output buffer, turns the area of interest into a source size and byte
 * offset, prepares the IPP state for the sample type and then runs the resize that matches the
 * pixel format. The sizes, the interpolation and three memory blocks (spec, init, work) live in
 * FltSoftScalerImpl and pass between these steps as shared state. The source size has to be set
 * before a prepare call, and a prepare call has to come before the resize that reads the spec and
 * the work buffer. The blocks are kept from image to image, but the spec is filled anew each time.
 */
#include "filters/FltSoftScaler.h"

#include "driver/Driver.h"
#include "driver/ImageBuffer.h"
#include "foundation/FormatString.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>
#include <string>

namespace zk {

namespace {

constexpr const char* kExecute = "zk::CFltSoftScaler::DoExecute";
constexpr const char* kPrepare = "zk::FltSoftScalerImpl::allocateExternalResizeBuffer";
constexpr const char* kPrepare422 = "zk::FltSoftScalerImpl::allocateExternalResizeBufferYUV422";

// Raises on any status other than ippStsNoErr, so IPP's warnings, which are positive codes, end
// the processing just as its errors do. The name of the failed call goes into the message in
// brackets, for example "(pGetSize)".
void Check(IppStatus status, const char* function, const char* call) {
    if (status != ippStsNoErr)
        CFltBase::RaiseInternalExceptionWithCode(function, status, std::string("(") + call + ")");
}

// Clears the pointer and the size together, so that the later tests for a block that can be reused
// never match freed memory.
void Release(FltSoftScalerImpl::Block& block) {
    ippFree(block.data);
    block.data = nullptr;
    block.size = 0;
}

// Does not free what the block held before, so callers release it first. If ippMalloc fails, data
// is null and size is 0, and the prepare functions report that by returning false.
void Allocate(FltSoftScalerImpl::Block& block, int size) {
    block.data = static_cast<Ipp8u*>(ippMalloc(size));
    block.size = block.data ? static_cast<Ipp32u>(size) : 0;
}

// The AOI's extent along one axis: {start, length} inside 0 .. size, at
// least 4 long (size >= 4).
std::pair<int, int> AoiExtent(int pos, int len, int size) {
    // A negative start moves to 0 and the length stays as it is: -10 with length 50 becomes {0,
    // 50}.
    pos = std::max(pos, 0);
    std::int64_t length = len;
    // The sum is formed in 64 bits because a large start and length could overflow an int. With
    // size 120, start 100 and length 50 the end would be 150, so the length is cut to the 20
    // pixels that remain.
    if (static_cast<std::int64_t>(pos) + len > size)
        length = size - static_cast<std::int64_t>(pos) > 3 ? size - static_cast<std::int64_t>(pos) : 4;
    // A start among the last three pixels moves back so that four pixels fit. With size 120, start
    // 118 and length 50, only 2 pixels remain, so the length becomes 4, the start 116 and the
    // result {116, 4}.
    const int start = pos >= size - 3 ? size - 4 : pos;
    // A length of 0 or less is refused by the resize itself.
    return {start, static_cast<int>(std::min<std::int64_t>(length, size - start))};
}

} // namespace

FltSoftScalerImpl::~FltSoftScalerImpl() {
    Release(init);
    Release(spec);
    Release(work);
}

// Both blocks are kept only if both sizes match exactly and both pointers are set. The comparison
// is done in 64 bits because the stored sizes are unsigned and the requested ones signed: a
// negative request must not match a large stored value.
void FltSoftScalerImpl::ResizeSpecBlocks(int specSize, int initSize) {
    if (static_cast<std::int64_t>(initSize) == init.size &&
        static_cast<std::int64_t>(specSize) == spec.size && spec.data && init.data)
        return;
    Release(spec);
    Release(init);
    Allocate(spec, specSize);
    Allocate(init, initSize);
}

// The function pointers select the sample type, and the channel count enters only the size of the
// work buffer. The order is fixed: the sizes first, then the blocks, then the init call that fills
// the spec, and last the work buffer, whose size is read from the filled spec. Reads sourceSize,
// destinationSize and interpolation, so the caller sets them beforehand.
bool FltSoftScalerImpl::allocateExternalResizeBuffer(GetSizeFn pGetSize, InitFn pNearestInit,
                                                     InitFn pLinearInit, CubicInitFn pCubicInit,
                                                     BufferSizeFn pGetBufferSize, Ipp32u channels) {
    int specSize = 0, initSize = 0;
    Check(pGetSize(sourceSize, destinationSize, static_cast<IppiInterpolationType>(interpolation), 0,
                   &specSize, &initSize),
          kPrepare, "pGetSize");
    ResizeSpecBlocks(specSize, initSize);
    if (!spec.data || !init.data)
        return false;
    auto* s = reinterpret_cast<IppiResizeSpec_32f*>(spec.data);
    // The init call runs even when the blocks were reused, because two different pairs of image
    // sizes can need the same number of bytes. Cubic is the only one that uses the init block; its
    // two 1.0f are the B and C parameters that shape the cubic filter.
    if (interpolation == ippLinear)
        Check(pLinearInit(sourceSize, destinationSize, s), kPrepare, "pLinearInit");
    else if (interpolation == ippCubic)
        Check(pCubicInit(sourceSize, destinationSize, 1.0f, 1.0f, s, init.data), kPrepare, "pCubicInit");
    else
        Check(pNearestInit(sourceSize, destinationSize, s), kPrepare, "pNearestInit");
    int bufferSize = 0;
    Check(pGetBufferSize(s, destinationSize, channels, &bufferSize), kPrepare, "pGetBufferSize");
    // The work buffer is replaced whenever its size differs, whether larger or smaller, and also
    // after an earlier allocation failed.
    if (static_cast<std::int64_t>(bufferSize) != work.size || !work.data) {
        Release(work);
        Allocate(work, bufferSize);
    }
    return work.data != nullptr;
}

// IPP resizes packed 4:2:2 data only with nearest or linear, so cubic takes the linear path here.
// The spec goes into the same block as the other formats' spec but has another type, so it may be
// read only as IppiResizeYUV422Spec until the next prepare call.
bool FltSoftScalerImpl::allocateExternalResizeBufferYUV422() {
    const bool linear = interpolation == ippLinear || interpolation == ippCubic;
    int specSize = 0, initSize = 0;
    Check(ippiResizeYUV422GetSize(sourceSize, destinationSize, linear ? ippLinear : ippNearest, 0, &specSize,
                                  &initSize),
          kPrepare422, "ippiResizeYUV422GetSize");
    ResizeSpecBlocks(specSize, initSize);
    if (!spec.data || !init.data)
        return false;
    auto* s = reinterpret_cast<IppiResizeYUV422Spec*>(spec.data);
    // Neither of these init calls takes the init block; it is sized and allocated only because
    // ResizeSpecBlocks handles the two blocks as a pair.
    if (linear)
        Check(ippiResizeYUV422LinearInit(sourceSize, destinationSize, s), kPrepare422,
              "ippiResizeYUV422LinearInit");
    else
        Check(ippiResizeYUV422NearestInit(sourceSize, destinationSize, s), kPrepare422,
              "ippiResizeYUV422NearestInit");
    int bufferSize = 0;
    Check(ippiResizeYUV422GetBufSize(s, destinationSize, &bufferSize), kPrepare422,
          "ippiResizeYUV422GetBufSize");
    if (static_cast<std::int64_t>(bufferSize) != work.size || !work.data) {
        Release(work);
        Allocate(work, bufferSize);
    }
    return work.data != nullptr;
}

CFltSoftScaler::CFltSoftScaler()
    : CFltBase("SoftScaler", false) {
    // Each format registered here has its own case in the switch of DoExecute; a new format needs
    // both.
    for (int f : {ibpfMono8,
                  ibpfMono10,
                  ibpfMono12,
                  ibpfMono14,
                  ibpfMono16,
                  ibpfBGR888Packed,
                  ibpfRGB888Packed,
                  ibpfRGB101010Packed,
                  ibpfRGB121212Packed,
                  ibpfRGB141414Packed,
                  ibpfRGB161616Packed,
                  ibpfRGBx888Packed,
                  ibpfRGB888Planar,
                  ibpfRGBx888Planar,
                  ibpfYUV422Packed,
                  ibpfYUV422_UYVYPacked,
                  ibpfYUV444_UYVPacked,
                  ibpfYUV444_UYV_10Packed,
                  ibpfYUV444Packed,
                  ibpfYUV444_10Packed})
        AddSupportedFormat(f);
    // Starts with nearest neighbour, the area of interest off and an output size of 0 x 0, which
    // DoExecute refuses until SetOutputSize has supplied a real one.
    impl_ = new FltSoftScalerImpl;
}

CFltSoftScaler::~CFltSoftScaler() {
    delete impl_;
}

void CFltSoftScaler::SetInterpolationMode(int mode) {
    switch (mode) {
    case 0:
        impl_->interpolation = ippNearest;
        break;
    case 1:
        impl_->interpolation = ippLinear;
        break;
    case 2:
        impl_->interpolation = ippCubic;
        break;
    default:
        break;
    }
}

// Accepts any values; DoExecute raises an exception when the width or height is below 1.
void CFltSoftScaler::SetOutputSize(int width, int height) {
    impl_->destinationSize = {width, height};
}

// Either pointer may be null if the caller wants only the other value.
void CFltSoftScaler::GetOutputSize(int* width, int* height) const {
    if (width)
        *width = impl_->destinationSize.width;
    if (height)
        *height = impl_->destinationSize.height;
}

// The setters below write only what changes: they run for every request,
// and the thread that runs the filter reads the fields.
void CFltSoftScaler::SetSourceAoi(int x, int y, int width, int height) {
    IppiRect& aoi = impl_->aoi;
    if (aoi.x != x || aoi.y != y || aoi.width != width || aoi.height != height)
        aoi = {x, y, width, height};
}

void CFltSoftScaler::SetAoiEnable(Ipp32u enable) {
    if (impl_->aoiEnable != enable)
        impl_->aoiEnable = enable;
}

CImageLayout2D* CFltSoftScaler::DoExecute(CDriver* driver, CProcHead* request, CImageLayout2D* input) {
    FltSoftScalerImpl& impl = *impl_;
    const int w = input->GetWidth(), h = input->GetHeight();
    const int format = input->GetPixelFormat();
    // The AOI clamps keep at least 4 x 4 pixels inside the image; a smaller
    // image has no such area.
    if (impl.aoiEnable && (w < 4 || h < 4))
        ThrowImageProcessingException(
            FormatString("Scaler AOI needs an input image with at least 4x4 pixels (got %dx%d)", w, h));
    const IppiSize dstSize = impl.destinationSize;
    if (dstSize.width < 1 || dstSize.height < 1)
        ThrowImageProcessingException(
            FormatString("Invalid scaler output size(width: %d, height: %d)", dstSize.width, dstSize.height));

    // Constructed only after the size checks, so a refused image requests no output. An exception
    // in a later step leaves the function before Commit is reached.
    OutputBuffer out(*this, driver, request, GetOutputFormat(), dstSize.width, dstSize.height);
    CImageLayout2D* output = out.Layout();
    if (output != input)
        output->CopyAttributes(*input);

    int x0 = 0, y0 = 0;
    // The prepare calls read sourceSize, so it is set for every image: the whole image here, or
    // the clamped area below.
    impl.sourceSize = {w, h};
    if (impl.aoiEnable) {
        const auto [sx, sw] = AoiExtent(impl.aoi.x, impl.aoi.width, w);
        const auto [sy, sh] = AoiExtent(impl.aoi.y, impl.aoi.height, h);
        x0 = sx, y0 = sy;
        impl.sourceSize = {sw, sh};
    }
    // In planar data neighbouring samples are 1 byte apart, in packed data a whole pixel. At 3
    // bytes per pixel and a pitch of 1920, an area starting at (10, 2) begins at 10 * 3 + 2 * 1920
    // = 3870 bytes. For planar formats the same offset is added within each plane.
    const bool planar = format == ibpfRGB888Planar || format == ibpfRGBx888Planar;
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(x0) * (planar ? 1 : input->GetLayoutBytesPerPixel()) +
        static_cast<std::ptrdiff_t>(y0) * input->GetLinePitch(0);

    Ipp8u* src = input->GetBufferPointer() + offset;
    Ipp8u* dst = output->GetBufferPointer();
    const int srcStep = input->GetLinePitch(0), dstStep = output->GetLinePitch(0);
    const IppiPoint origin{0, 0};
    const Ipp32u interpolation = impl.interpolation;

    // Fills the spec and work blocks for 8-bit samples. The channel count has to agree with the
    // C1R, C3R or C4R suffix of the resize that follows, since the work buffer is sized for it.
    auto prepare8 = [&](Ipp32u channels) {
        if (!impl.allocateExternalResizeBuffer(ippiResizeGetSize_8u, ippiResizeNearestInit_8u,
                                               ippiResizeLinearInit_8u, ippiResizeCubicInit_8u,
                                               ippiResizeGetBufferSize_8u, channels))
            RaiseInternalException(kExecute, "(ippMalloc)");
    };
    auto prepare16 = [&](Ipp32u channels) {
        if (!impl.allocateExternalResizeBuffer(ippiResizeGetSize_16u, ippiResizeNearestInit_16u,
                                               ippiResizeLinearInit_16u, ippiResizeCubicInit_16u,
                                               ippiResizeGetBufferSize_16u, channels))
            RaiseInternalException(kExecute, "(ippMalloc)");
    };

// Pastes the suffix onto the IPP function name, so one body serves every sample type and channel
// count; do/while (0) makes it a single statement. Linear and cubic need neighbours beyond the
// edge of the source, and ippBorderRepl repeats the edge pixels for them. Pixels outside the area
// of interest therefore never enter the result.
#define ZK_RESIZE(suffix, T, s, d, ss, ds)                                                                   \
    do {                                                                                                     \
        const T* s_ = reinterpret_cast<const T*>(s);                                                         \
        T* d_ = reinterpret_cast<T*>(d);                                                                     \
        const auto* spec = reinterpret_cast<const IppiResizeSpec_32f*>(impl.spec.data);                      \
        if (interpolation == ippLinear)                                                                      \
            Check(ippiResizeLinear_##suffix(s_, ss, d_, ds, origin, dstSize, ippBorderRepl, nullptr, spec,   \
                                            impl.work.data),                                                 \
                  kExecute, "ippiResizeLinear_" #suffix);                                                    \
        else if (interpolation == ippCubic)                                                                  \
            Check(ippiResizeCubic_##suffix(s_, ss, d_, ds, origin, dstSize, ippBorderRepl, nullptr, spec,    \
                                           impl.work.data),                                                  \
                  kExecute, "ippiResizeCubic_" #suffix);                                                     \
        else                                                                                                 \
            Check(ippiResizeNearest_##suffix(s_, ss, d_, ds, origin, dstSize, spec, impl.work.data),         \
                  kExecute, "ippiResizeNearest_" #suffix);                                                   \
    } while (0)

    // Cubic interpolation can overshoot near sharp edges, while nearest and linear stay within the
    // range of the source samples. In a 16-bit container IPP saturates only at 65535, so a 10-bit
    // sample could come out as 1040; with a maximum of 1023 it is set back to 1023.
    const auto clip = [&](int channels) {
        if (interpolation != ippCubic)
            return;
        const Ipp16u max = static_cast<Ipp16u>(input->GetMaxValue());
        auto* d = reinterpret_cast<Ipp16u*>(dst);
        if (channels == 1) {
            Check(ippiThreshold_GT_16u_C1IR(d, dstStep, dstSize, max), kExecute, "ippiThreshold_GT_16u_C1IR");
        } else {
            const Ipp16u t[3] = {max, max, max};
            Check(ippiThreshold_GT_16u_C3IR(d, dstStep, dstSize, t), kExecute, "ippiThreshold_GT_16u_C3IR");
        }
    };

    switch (format) {
    case ibpfMono8:
        prepare8(1);
        ZK_RESIZE(8u_C1R, Ipp8u, src, dst, srcStep, dstStep);
        break;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
        prepare16(1);
        ZK_RESIZE(16u_C1R, Ipp16u, src, dst, srcStep, dstStep);
        clip(1);
        break;
    // Samples that use all 16 bits need no clip, because the saturation of the data type is
    // already their limit.
    case ibpfMono16:
        prepare16(1);
        ZK_RESIZE(16u_C1R, Ipp16u, src, dst, srcStep, dstStep);
        break;
    // The fourth byte is resampled along with the others as a fourth channel.
    case ibpfRGBx888Packed:
        prepare8(4);
        ZK_RESIZE(8u_C4R, Ipp8u, src, dst, srcStep, dstStep);
        break;
    // Each channel is resampled on its own, so the order and meaning of the components do not
    // matter and these formats share one path.
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        prepare8(3);
        ZK_RESIZE(8u_C3R, Ipp8u, src, dst, srcStep, dstStep);
        break;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        prepare16(3);
        ZK_RESIZE(16u_C3R, Ipp16u, src, dst, srcStep, dstStep);
        clip(3);
        break;
    case ibpfRGB161616Packed:
        prepare16(3);
        ZK_RESIZE(16u_C3R, Ipp16u, src, dst, srcStep, dstStep);
        break;
    case ibpfRGB888Planar:
    case ibpfRGBx888Planar:
        // The planes have equal sizes, so one prepared spec and work buffer serve all three
        // passes. A fourth plane is not written.
        prepare8(1);
        for (int plane = 0; plane < 3; ++plane) {
            Ipp8u* ps = src + GetLayoutChannelOffset(*input, plane);
            Ipp8u* pd = dst + GetLayoutChannelOffset(*output, plane);
            ZK_RESIZE(8u_C1R, Ipp8u, ps, pd, input->GetLinePitch(plane), output->GetLinePitch(plane));
        }
        break;
    case ibpfYUV422Packed:
    case ibpfYUV422_UYVYPacked: {
        // The AOI's size applies, its position does not; a pixel pair is the
        // smallest unit of the data.
        src = input->GetBufferPointer();
        // Rounds an odd width down to whole pixel pairs, 641 to 640, and keeps at least one pair.
        impl.sourceSize.width = std::max(impl.sourceSize.width & ~1, 2);
        if (!impl.allocateExternalResizeBufferYUV422())
            RaiseInternalException(kExecute, "(ippMalloc)");
        const auto* s422 = reinterpret_cast<const IppiResizeYUV422Spec*>(impl.spec.data);
        const bool uyvy = format == ibpfYUV422_UYVYPacked;
        // Exchanges the bytes within each pair of pixels, U Y V Y to Y U Y V. The same order
        // applied again restores the first, so it serves both before and after the resize.
        static constexpr int kOrder[4] = {1, 0, 3, 2};
        if (uyvy)
            Check(ippiSwapChannels_8u_C4IR(src, srcStep, IppiSize{w >> 1, h}, kOrder), kExecute,
                  "ippiSwapChannels_8u_C4IR");
        // Has to make the same choice as allocateExternalResizeBufferYUV422, which builds a linear
        // spec for cubic as well.
        if (interpolation == ippLinear || interpolation == ippCubic)
            Check(ippiResizeYUV422Linear_8u_C2R(src, srcStep, dst, dstStep, origin, dstSize, ippBorderRepl,
                                                nullptr, s422, impl.work.data),
                  kExecute, "ippiResizeYUV422Linear_8u_C2R");
        else
            Check(ippiResizeYUV422Nearest_8u_C2R(src, srcStep, dst, dstStep, origin, dstSize, s422,
                                                 impl.work.data),
                  kExecute, "ippiResizeYUV422Nearest_8u_C2R");
        // The resize wrote Y U Y V, so the output is turned back into the byte order its format
        // promises.
        if (uyvy)
            Check(
                ippiSwapChannels_8u_C4IR(dst, dstStep, IppiSize{dstSize.width >> 1, dstSize.height}, kOrder),
                kExecute, "ippiSwapChannels_8u_C4IR");
        break;
    }
    default:
        if (LogMsgWriter* log = driver ? driver->GetLogWriter() : nullptr)
            log->writeError("%s: ERROR!!! Unsupported pixel format: %s.\n", kExecute,
                            CImageLayout2D::GetPixelFormatAsString(format).c_str());
        break;
    }
#undef ZK_RESIZE
    input->UnlockBuffer();
    return out.Commit();
}

} // namespace zk
