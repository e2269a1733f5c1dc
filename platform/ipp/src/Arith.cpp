// Arithmetic with a constant per channel, integer-scaled: the exact result
// of the operation is multiplied by 2^-scaleFactor, rounded half to even and
// saturated.
#include "Common.h"
#include "Kernels.h"

namespace zkipp {
namespace {

// Adds, subtracts or multiplies each channel of an image by a constant, in place. The entry points
// stamped out by the macro at the end only forward to Run, which checks the arguments, copies the
// constants and picks a path. Bytes with a moderate scale go to a row kernel; the rest goes
// element by element through Apply. Op reaches the kernel as a plain integer, so the order of its
// enumerators matters.
enum class Op { Add, Sub, Mul };

// Widens to 64 bits first, because a 16-bit product such as 65535 * 65535 does not fit an int.
// With Mul and scale 1, 5 * 1 gives 2.5 and becomes 2, while 7 * 1 gives 3.5 and becomes 4.
template <Op op, class T>
inline T Apply(T v, T c, int scale) {
    std::int64_t x;
    if constexpr (op == Op::Add)
        x = std::int64_t{v} + c;
    else if constexpr (op == Op::Sub)
        x = std::int64_t{v} - c;
    else
        x = std::int64_t{v} * c;
    return ScaleSaturate<T>(x, scale);
}

// `channels` values; `elements` per pixel (4 for AC4, whose fourth stays).
template <Op op, class T>
IppStatus Run(const T* values, int channels, int elements, T* p, int step, IppiSize roi, int scale) {
    if (IppStatus s = Check({values, p}, roi, {step}))
        return s;
    // For AC4 only three constants are read from the caller; the fourth entry stays zero.
    T c[4] = {};
    for (int i = 0; i < channels; ++i)
        c[i] = values[i];
    if constexpr (sizeof(T) == 1) {
        // Outside this range byte results are trivial, and the loop below yields them: from 17 up
        // even 255 * 255 rounds to 0, and from -8 down every nonzero result saturates.
        if (scale >= -7 && scale <= 16) {
            const int period = elements == 4 ? 4 : channels;
            // Every line starts a period, so lines without gaps make one.
            roi = AsOneLine(roi, {{step, std::int64_t{elements} * roi.width}});
            // The length counts elements, not pixels. The flag marks AC4, whose zero constant
            // alone would not preserve the fourth byte under Mul or a nonzero scale.
            for (int y = 0; y < roi.height; ++y)
                kernels::ArithC_8u(Row(p, step, y), static_cast<size_t>(roi.width) * elements, c, period,
                                   elements == 4 && channels == 3, static_cast<int>(op), scale);
            return ippStsNoErr;
        }
    }
    for (int y = 0; y < roi.height; ++y) {
        T* r = Row(p, step, y);
        // Only 16-bit data get here with scale 0. The literal 0 reduces ScaleSaturate to a clamp.
        if (channels == 1 && scale == 0) {
            for (int x = 0; x < roi.width; ++x)
                r[x] = Apply<op, T>(r[x], c[0], 0);
            continue;
        }
        // Steps by `elements` but touches only `channels` of them, which leaves the fourth byte of
        // AC4 alone.
        for (int x = 0; x < roi.width; ++x)
            for (int k = 0; k < channels; ++k)
                r[x * elements + k] = Apply<op, T>(r[x * elements + k], c[k], scale);
    }
    return ippStsNoErr;
}

} // namespace
} // namespace zkipp

using namespace zkipp;

// The single-channel forms pass the address of their own parameter, which lives until Run returns.
#define ZK_IPP_ARITH_C(name, op)                                                                             \
    IppStatus ippi##name##_8u_C1IRSfs(Ipp8u value, Ipp8u* p, int step, IppiSize roi, int scale) {            \
        return Run<op, Ipp8u>(&value, 1, 1, p, step, roi, scale);                                            \
    }                                                                                                        \
    IppStatus ippi##name##_16u_C1IRSfs(Ipp16u value, Ipp16u* p, int step, IppiSize roi, int scale) {         \
        return Run<op, Ipp16u>(&value, 1, 1, p, step, roi, scale);                                           \
    }                                                                                                        \
    IppStatus ippi##name##_8u_C3IRSfs(const Ipp8u value[3], Ipp8u* p, int step, IppiSize roi, int scale) {   \
        return Run<op, Ipp8u>(value, 3, 3, p, step, roi, scale);                                             \
    }                                                                                                        \
    IppStatus ippi##name##_8u_AC4IRSfs(const Ipp8u value[3], Ipp8u* p, int step, IppiSize roi, int scale) {  \
        return Run<op, Ipp8u>(value, 3, 4, p, step, roi, scale);                                             \
    }                                                                                                        \
    IppStatus ippi##name##_8u_C4IRSfs(const Ipp8u value[4], Ipp8u* p, int step, IppiSize roi, int scale) {   \
        return Run<op, Ipp8u>(value, 4, 4, p, step, roi, scale);                                             \
    }                                                                                                        \
    IppStatus ippi##name##_16u_C3IRSfs(const Ipp16u value[3], Ipp16u* p, int step, IppiSize roi,             \
                                       int scale) {                                                          \
        return Run<op, Ipp16u>(value, 3, 3, p, step, roi, scale);                                            \
    }                                                                                                        \
    IppStatus ippi##name##_16u_C4IRSfs(const Ipp16u value[4], Ipp16u* p, int step, IppiSize roi,             \
                                       int scale) {                                                          \
        return Run<op, Ipp16u>(value, 4, 4, p, step, roi, scale);                                            \
    }

extern "C" {
// Sub takes the constant from the pixel, so 10 with a constant of 20 saturates to 0.
ZK_IPP_ARITH_C(AddC, Op::Add)
ZK_IPP_ARITH_C(SubC, Op::Sub)
ZK_IPP_ARITH_C(MulC, Op::Mul)
}
