// Row kernels with Highway's run-time dispatch: whole vectors while they fit
// in the row, then the same arithmetic in scalar code.
#undef HWY_TARGET_INCLUDE
// Must name this very file: foreach_target.h includes it again for each target, with a different
// HWY_NAMESPACE each time. Everything down to HWY_AFTER_NAMESPACE is therefore compiled several
// times, while the HWY_ONCE part at the end is compiled once.
#define HWY_TARGET_INCLUDE "FilterKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep

#include <hwy/highway.h>

#include "FilterKernels.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

// From here to HWY_AFTER_NAMESPACE functions are compiled with the target's instruction set
// enabled. Lambdas do not take this over on every compiler, which is what HWY_ATTR on them is for.
HWY_BEFORE_NAMESPACE();
namespace zkipp::kernels {
namespace HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Each byte becomes (16 * centre - the eight neighbours) / 8. The weights add up to 8, so a flat
// area of 100 gives (1600 - 800) / 8 = 100. ps is the byte distance to the same channel of the
// next pixel. The rows are read from begin - ps up to end + ps - 1, so begin must be at least ps.
// With keepFourth every fourth byte of out stays as it was.
void Sharpen3x3_8u(const uint8_t* HWY_RESTRICT up, const uint8_t* HWY_RESTRICT mid,
                   const uint8_t* HWY_RESTRICT down, uint8_t* HWY_RESTRICT out, size_t begin, size_t end,
                   size_t ps, int keepFourth) {
    const hn::ScalableTag<int16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    // The mask counts lanes from the start of the vector, so it marks the same bytes as (i & 3) ==
    // 3 only while each vector starts at a multiple of four; begin has to be chosen accordingly.
    const auto keep = hn::Eq(hn::And(hn::Iota(d8, 0), hn::Set(d8, uint8_t{3})), hn::Set(d8, uint8_t{3}));
    const auto three = hn::Set(d16, int16_t{3});
    const auto one = hn::Set(d16, int16_t{1});
    auto at = [&](const uint8_t* row, size_t i) { return hn::PromoteTo(d16, hn::LoadU(d8, row + i)); };
    size_t i = begin;
    for (; i + lanes <= end; i += lanes) {
        // The neighbours add up to at most 2040 and the centre term to at most 4080, so 16-bit
        // lanes cannot overflow.
        const auto sum = hn::Add(
            hn::Add(hn::Add(at(up, i - ps), at(up, i)), hn::Add(at(up, i + ps), at(mid, i - ps))),
            hn::Add(hn::Add(at(mid, i + ps), at(down, i - ps)), hn::Add(at(down, i), at(down, i + ps))));
        const auto v = hn::Sub(hn::ShiftLeft<4>(at(mid, i)), sum);
        // v / 8 rounded half to even: add 3, and 1 more when the quotient is odd.
        const auto q = hn::ShiftRight<3>(hn::Add(hn::Add(v, three), hn::And(hn::ShiftRight<3>(v), one)));
        // The narrowing saturates: negative results become 0 and those above 255 become 255, as
        // std::clamp does in the scalar loop.
        auto r = hn::DemoteTo(d8, q);
        // Reads the current bytes of out and puts the fourth ones back, because the store covers
        // whole vectors.
        if (keepFourth)
            r = hn::IfThenElse(keep, hn::LoadU(d8, out + i), r);
        hn::StoreU(r, d8, out + i);
    }
    for (; i < end; ++i) {
        if (keepFourth && (i & 3) == 3)
            continue;
        const int sum = up[i - ps] + up[i] + up[i + ps] + mid[i - ps] + mid[i + ps] + down[i - ps] + down[i] +
                        down[i + ps];
        const int v = 16 * mid[i] - sum;
        const int q = (v + 3 + ((v >> 3) & 1)) >> 3;
        out[i] = static_cast<uint8_t>(std::clamp(q, 0, 255));
    }
}

template <class T>
void ResizeVerticalT(const T* const* HWY_RESTRICT rows, const float* HWY_RESTRICT weight, int taps,
                     float* HWY_RESTRICT line, size_t n) {
    // Blends taps source rows into one float line without rounding or clamping; that is left to
    // the horizontal pass. Only 2 and 4 taps have vector loops. For other counts e stays 0 and the
    // scalar loop does the whole row.
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<T, decltype(df)> dt;
    const size_t lanes = hn::Lanes(df);
    // Loads only as many samples as there are float lanes and widens them to 32 bits. The values
    // are at most 65535, so viewing them as signed changes nothing, and each converts to float
    // exactly.
    auto at = [&](int k, size_t e) {
        return hn::ConvertTo(df, hn::BitCast(di, hn::PromoteTo(hn::RebindToUnsigned<decltype(di)>(),
                                                               hn::LoadU(dt, rows[k] + e))));
    };
    size_t e = 0;
    if (taps == 2) {
        const auto w0 = hn::Set(df, weight[0]), w1 = hn::Set(df, weight[1]);
        for (; e + lanes <= n; e += lanes)
            hn::StoreU(hn::Add(hn::Mul(w0, at(0, e)), hn::Mul(w1, at(1, e))), df, line + e);
    } else if (taps == 4) {
        const auto w0 = hn::Set(df, weight[0]), w1 = hn::Set(df, weight[1]);
        const auto w2 = hn::Set(df, weight[2]), w3 = hn::Set(df, weight[3]);
        for (; e + lanes <= n; e += lanes) {
            // Products are added in tap order with separate Mul and Add, the same steps as the
            // scalar loop. A fused multiply-add would round once less and could change the last
            // bit between the vector part and the tail.
            auto v = hn::Add(hn::Mul(w0, at(0, e)), hn::Mul(w1, at(1, e)));
            v = hn::Add(v, hn::Mul(w2, at(2, e)));
            hn::StoreU(hn::Add(v, hn::Mul(w3, at(3, e))), df, line + e);
        }
    }
    for (; e < n; ++e) {
        float v = 0.0f;
        for (int k = 0; k < taps; ++k)
            v += weight[k] * static_cast<float>(rows[k][e]);
        line[e] = v;
    }
}

// A plain function around the template, so that HWY_EXPORT has one name per sample type to put in
// its table.
void ResizeVertical_8u(const uint8_t* const* rows, const float* weight, int taps, float* line, size_t n) {
    ResizeVerticalT(rows, weight, taps, line, n);
}

void ResizeVertical_16u(const uint16_t* const* rows, const float* weight, int taps, float* line, size_t n) {
    ResizeVerticalT(rows, weight, taps, line, n);
}

template <class T>
void ResizeHorizontalT(const float* HWY_RESTRICT line, size_t length, const int32_t* HWY_RESTRICT index,
                       const float* HWY_RESTRICT weight, size_t stride, int taps, T* HWY_RESTRICT out,
                       size_t n) {
    // ~T{0} is computed as int, so it is cast back to T first; the result is 255 or 65535.
    constexpr float hi = static_cast<float>(static_cast<T>(~T{0}));
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<T, decltype(df)> dt;
    const size_t lanes = hn::Lanes(df);
    const auto zero = hn::Zero(df), top = hn::Set(df, hi);
    // The number of lanes is a power of two, so masking with lanes - 1 gives the position within a
    // vector.
    const auto laneMask = hn::Set(di, static_cast<int32_t>(lanes - 1));
    const auto laneCount = hn::Set(di, static_cast<int32_t>(lanes));
    // The samples of one tap for lanes x .. x + lanes - 1: the indices rise,
    // so those within one or two vectors of the first are picked from
    // unaligned loads there; wider spans are gathered.
    const auto samples = [&](const int32_t* idx) HWY_ATTR {
        // With four lanes, indices 10, 10, 11, 12 span 2, so one load at 10 and the relative lanes
        // 0, 0, 1, 2 suffice. Indices 10, 12, 14, 15 span 5 and take two loads: relative 0 and 2
        // pick from the first, 4 and 5 from lanes 0 and 1 of the second.
        const auto v = hn::LoadU(di, idx);
        const size_t first = static_cast<size_t>(idx[0]);
        const size_t span = static_cast<size_t>(idx[lanes - 1]) - first;
        const auto rel = hn::Sub(v, hn::Set(di, idx[0]));
        // The second condition keeps the load inside the line. Near its end the indices may be
        // close together and still go to the gather, which reads just the indexed elements.
        if (span < lanes && first + lanes <= length)
            return hn::TableLookupLanes(hn::LoadU(df, line + first), hn::IndicesFromVec(df, rel));
        if (span < 2 * lanes && first + 2 * lanes <= length) {
            const auto low = hn::IndicesFromVec(df, hn::And(rel, laneMask));
            const auto a = hn::TableLookupLanes(hn::LoadU(df, line + first), low);
            const auto b = hn::TableLookupLanes(hn::LoadU(df, line + first + lanes), low);
            return hn::IfThenElse(hn::RebindMask(df, hn::Lt(rel, laneCount)), a, b);
        }
        return hn::GatherIndex(df, line, v);
    };
    for (; x + lanes <= n; x += lanes) {
        // Weights and indices are stored tap by tap, stride apart: with a stride of 100, tap 1 of
        // output 5 is at 105. One tap's weights for neighbouring outputs are thus adjacent and
        // load as a vector. The first tap starts the sum, so taps must be at least 1.
        auto v = hn::Mul(hn::LoadU(df, weight + x), samples(index + x));
        for (int k = 1; k < taps; ++k)
            v = hn::Add(v, hn::Mul(hn::LoadU(df, weight + k * stride + x), samples(index + k * stride + x)));
        // Clamped first, so rounding to even stays within the range.
        const auto r = hn::ConvertTo(di, hn::Round(hn::Min(hn::Max(v, zero), top)));
        hn::StoreU(hn::DemoteTo(dt, r), dt, out + x);
    }
#else
    (void)length;
#endif
    for (; x < n; ++x) {
        float v = 0.0f;
        for (int k = 0; k < taps; ++k)
            v += weight[k * stride + x] * line[index[k * stride + x]];
        // Written as a negated test so that NaN also gives 0. In the last branch, adding 2^23
        // moves v to where floats are one apart, so the addition rounds to the nearest integer,
        // ties to even, and the subtraction leaves it: 2.5 gives 2 and 3.5 gives 4. This relies on
        // the compiler not simplifying the expression.
        if (!(v > 0.0f))
            out[x] = 0;
        else if (v >= hi)
            out[x] = static_cast<T>(~T{0});
        else
            out[x] = static_cast<T>((v + 8388608.0f) - 8388608.0f);
    }
}

void ResizeHorizontal_8u(const float* line, size_t length, const int32_t* index, const float* weight,
                         size_t stride, int taps, uint8_t* out, size_t n) {
    ResizeHorizontalT(line, length, index, weight, stride, taps, out, n);
}

void ResizeHorizontal_16u(const float* line, size_t length, const int32_t* index, const float* weight,
                          size_t stride, int taps, uint16_t* out, size_t n) {
    ResizeHorizontalT(line, length, index, weight, stride, taps, out, n);
}

// Doubling: out[2m] = sum over k of even[k] ext[m + k], out[2m + 1] = sum
// over k of odd[k] ext[m + 1 + k], summed, clamped and rounded as the
// table-driven pass does.
template <class T>
void ResizeDoubleRowT(const float* HWY_RESTRICT ext, const float* HWY_RESTRICT even,
                      const float* HWY_RESTRICT odd, int taps, T* HWY_RESTRICT out, size_t sources) {
    // The last odd output reads ext[sources + taps - 1], so ext must hold sources + taps values,
    // including the border samples the caller adds. The vector loops read no further than that.
    // out receives 2 * sources samples.
    constexpr float hi = static_cast<float>(static_cast<T>(~T{0}));
    size_t m = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<T, decltype(df)> dt;
    const size_t lanes = hn::Lanes(df);
    const auto zero = hn::Zero(df), top = hn::Set(df, hi);
    // Clamps before rounding and converting, so the narrowing to T has nothing left to cut off.
    const auto finish = [&](hn::Vec<decltype(df)> v) HWY_ATTR {
        return hn::DemoteTo(dt, hn::ConvertTo(di, hn::Round(hn::Min(hn::Max(v, zero), top))));
    };
    if (taps == 4) {
        const auto e0 = hn::Set(df, even[0]), e1 = hn::Set(df, even[1]), e2 = hn::Set(df, even[2]),
                   e3 = hn::Set(df, even[3]);
        const auto o0 = hn::Set(df, odd[0]), o1 = hn::Set(df, odd[1]), o2 = hn::Set(df, odd[2]),
                   o3 = hn::Set(df, odd[3]);
        for (; m + lanes <= sources; m += lanes) {
            // Five loads, each one sample further on, serve both outputs: the even ones weight a
            // to d and the odd ones b to e. The windows differ by one sample.
            const auto a = hn::LoadU(df, ext + m), b = hn::LoadU(df, ext + m + 1);
            const auto c = hn::LoadU(df, ext + m + 2), d = hn::LoadU(df, ext + m + 3);
            const auto e = hn::LoadU(df, ext + m + 4);
            auto ve = hn::Add(hn::Mul(e0, a), hn::Mul(e1, b));
            ve = hn::Add(hn::Add(ve, hn::Mul(e2, c)), hn::Mul(e3, d));
            auto vo = hn::Add(hn::Mul(o0, b), hn::Mul(o1, c));
            vo = hn::Add(hn::Add(vo, hn::Mul(o2, d)), hn::Mul(o3, e));
            // Writes even and odd results alternately, so lanes sources fill 2 * lanes outputs.
            hn::StoreInterleaved2(finish(ve), finish(vo), dt, out + 2 * m);
        }
    } else if (taps == 2) {
        const auto e0 = hn::Set(df, even[0]), e1 = hn::Set(df, even[1]);
        const auto o0 = hn::Set(df, odd[0]), o1 = hn::Set(df, odd[1]);
        for (; m + lanes <= sources; m += lanes) {
            const auto a = hn::LoadU(df, ext + m), b = hn::LoadU(df, ext + m + 1);
            const auto c = hn::LoadU(df, ext + m + 2);
            hn::StoreInterleaved2(finish(hn::Add(hn::Mul(e0, a), hn::Mul(e1, b))),
                                  finish(hn::Add(hn::Mul(o0, b), hn::Mul(o1, c))), dt, out + 2 * m);
        }
    }
#endif
    // The same clamping and rounding as the tail of ResizeHorizontalT, which keeps the tail equal
    // to the vector part.
    const auto round = [](float v) {
        if (!(v > 0.0f))
            return T{0};
        if (v >= hi)
            return static_cast<T>(~T{0});
        return static_cast<T>((v + 8388608.0f) - 8388608.0f);
    };
    // Finishes the row, and does all of it for tap counts other than 2 and 4.
    for (; m < sources; ++m) {
        float ve = 0.0f, vo = 0.0f;
        for (int k = 0; k < taps; ++k) {
            ve += even[k] * ext[m + k];
            vo += odd[k] * ext[m + 1 + k];
        }
        out[2 * m] = round(ve);
        out[2 * m + 1] = round(vo);
    }
}

void ResizeDoubleRow_8u(const float* ext, const float* even, const float* odd, int taps, uint8_t* out,
                        size_t sources) {
    ResizeDoubleRowT(ext, even, odd, taps, out, sources);
}

void ResizeDoubleRow_16u(const float* ext, const float* even, const float* odd, int taps, uint16_t* out,
                         size_t sources) {
    ResizeDoubleRowT(ext, even, odd, taps, out, sources);
}

void ResizeHalf_8u(const uint8_t* HWY_RESTRICT r0, const uint8_t* HWY_RESTRICT r1, uint8_t* HWY_RESTRICT out,
                   size_t n) {
    // Each output is the mean of a 2 by 2 block, so both rows must hold 2 * n bytes.
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    // A byte pair read as one 16-bit lane: its low byte is the even column.
    const hn::ScalableTag<uint16_t> d16;
    const hn::Repartition<uint8_t, decltype(d16)> d8;
    const hn::Rebind<uint8_t, decltype(d16)> dHalf;
    const hn::RebindToSigned<decltype(d16)> di16;
    const size_t lanes = hn::Lanes(d16);
    const auto one = hn::Set(d16, uint16_t{1});
    const auto low = hn::Set(d16, uint16_t{0xFF});
    const auto quarter = [&](size_t i) HWY_ATTR {
        const auto a = hn::BitCast(d16, hn::LoadU(d8, r0 + 2 * i));
        const auto b = hn::BitCast(d16, hn::LoadU(d8, r1 + 2 * i));
        // Four bytes add up to at most 1020, well within 16 bits.
        const auto s = hn::Add(hn::Add(hn::And(a, low), hn::ShiftRight<8>(a)),
                               hn::Add(hn::And(b, low), hn::ShiftRight<8>(b)));
        // A quarter rounded half to even: s = 6 (1.5) has the odd quotient 1, so (6 + 1 + 1) >> 2
        // = 2; s = 10 (2.5) has the even quotient 2, so (10 + 1) >> 2 = 2.
        return hn::ShiftRight<2>(hn::Add(hn::Add(s, one), hn::And(hn::ShiftRight<2>(s), one)));
    };
    // Two vectors of results (each below 256) at a time: their low bytes.
    for (; x + 2 * lanes <= n; x += 2 * lanes)
        hn::StoreU(hn::ConcatEven(d8, hn::BitCast(d8, quarter(x + lanes)), hn::BitCast(d8, quarter(x))), d8,
                   out + x);
    // At most one more vector. The view as signed is harmless since the results are at most 255.
    for (; x + lanes <= n; x += lanes)
        hn::StoreU(hn::DemoteTo(dHalf, hn::BitCast(di16, quarter(x))), dHalf, out + x);
#endif
    for (; x < n; ++x) {
        const int s = r0[2 * x] + r0[2 * x + 1] + r1[2 * x] + r1[2 * x + 1];
        out[x] = static_cast<uint8_t>((s + 1 + ((s >> 2) & 1)) >> 2);
    }
}

void ResizeDouble_8u(const uint8_t* HWY_RESTRICT r0, const uint8_t* HWY_RESTRICT r1, int w0, int w1,
                     uint16_t* HWY_RESTRICT ext, uint8_t* HWY_RESTRICT out, size_t n) {
    // Doubles a row in integers in two steps: the rows are blended with w0 and w1 into ext, then
    // neighbours in ext are mixed 1 to 3. The final shift divides by 16 and the second step
    // accounts for 4 of it, so w0 + w1 has to be 4 for a flat area to keep its value. Sums then
    // stay within 4080.
    const hn::ScalableTag<uint16_t> d16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const size_t lanes = hn::Lanes(d16);
    const auto vw0 = hn::Set(d16, static_cast<uint16_t>(w0)), vw1 = hn::Set(d16, static_cast<uint16_t>(w1));
    size_t i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(hn::Add(hn::Mul(vw0, hn::PromoteTo(d16, hn::LoadU(d8, r0 + i))),
                           hn::Mul(vw1, hn::PromoteTo(d16, hn::LoadU(d8, r1 + i)))),
                   d16, ext + 1 + i);
    for (; i < n; ++i)
        ext[1 + i] = static_cast<uint16_t>(w0 * r0[i] + w1 * r1[i]);
    // Repeats the first and last blended samples beyond the ends, so the second step needs no
    // special case there. It must follow the blending, and n must be at least 1. ext needs room
    // for n + 2 values.
    ext[0] = ext[1];
    ext[n + 1] = ext[n];
    size_t m = 0;
#if HWY_TARGET != HWY_SCALAR
    const auto three = hn::Set(d16, uint16_t{3}), seven = hn::Set(d16, uint16_t{7});
    const auto one = hn::Set(d16, uint16_t{1});
    const hn::RebindToSigned<decltype(d16)> di16;
    auto round = [&](hn::Vec<decltype(d16)> v) {
        // Division by 16 rounded half to even. With ext values 40 and 80 side by side, the output
        // nearer to 40 is (120 + 80) / 16 = 12.5 and becomes 12; the one nearer to 80 is (40 +
        // 240) / 16 = 17.5 and becomes 18.
        const auto q = hn::ShiftRight<4>(hn::Add(hn::Add(v, seven), hn::And(hn::ShiftRight<4>(v), one)));
        return hn::DemoteTo(d8, hn::BitCast(di16, q));
    };
    for (; m + lanes <= n; m += lanes) {
        // Three times the nearer sample is common to both outputs of a source pixel; only the
        // farther neighbour differs, left for the even output and right for the odd one.
        const auto mid = hn::Mul(three, hn::LoadU(d16, ext + m + 1));
        const auto even = round(hn::Add(hn::LoadU(d16, ext + m), mid));
        const auto odd = round(hn::Add(mid, hn::LoadU(d16, ext + m + 2)));
        hn::StoreInterleaved2(even, odd, d8, out + 2 * m);
    }
#endif
    for (; m < n; ++m) {
        const int even = ext[m] + 3 * ext[m + 1], odd = 3 * ext[m + 1] + ext[m + 2];
        out[2 * m] = static_cast<uint8_t>((even + 7 + ((even >> 4) & 1)) >> 4);
        out[2 * m + 1] = static_cast<uint8_t>((odd + 7 + ((odd >> 4) & 1)) >> 4);
    }
}

// Nearest picks of whole pixels of `bytes` bytes, moved as one unsigned
// lane each.
template <class U>
void NearestPickEvenT(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<U> d;
    const hn::Repartition<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    // Two vectors hold pixels 2x .. 2x + 2 lanes - 1; the last one is read
    // only if pixel 2n - 1 exists, which the row need not have.
    for (; x + lanes < n; x += lanes) {
        // Loaded as bytes and then reinterpreted, so in needs no alignment for U.
        const auto lo = hn::BitCast(d, hn::LoadU(d8, in + 2 * x * sizeof(U)));
        const auto hi = hn::BitCast(d, hn::LoadU(d8, in + (2 * x + lanes) * sizeof(U)));
        // ConcatEven takes its low half from the last argument, so lo has to come last to keep the
        // pixels in order.
        hn::StoreU(hn::BitCast(d8, hn::ConcatEven(d, hi, lo)), d8, out + x * sizeof(U));
    }
#endif
    // Copies the remaining pixels, including the last one, which the strict comparison above
    // leaves for this loop.
    for (; x < n; ++x)
        std::memcpy(out + x * sizeof(U), in + 2 * x * sizeof(U), sizeof(U));
}

// Three-sample pixels of T: deinterlaced, the even pixels of two vectors
// kept, interlaced again.
template <class T>
void NearestPickEven3T(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n) {
    constexpr size_t kPixel = 3 * sizeof(T);
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<T> d;
    const size_t lanes = hn::Lanes(d);
    const T* src = reinterpret_cast<const T*>(in);
    T* dst = reinterpret_cast<T*>(out);
    for (; x + lanes < n; x += lanes) { // as above: pixel 2n - 1 is not read
        hn::Vec<decltype(d)> a0, a1, a2, b0, b1, b2;
        // Two source pixels of three samples make 6 * x samples to skip for x outputs. The second
        // load continues lanes pixels later.
        hn::LoadInterleaved3(d, src + 6 * x, a0, a1, a2);
        hn::LoadInterleaved3(d, src + 6 * x + 3 * lanes, b0, b1, b2);
        hn::StoreInterleaved3(hn::ConcatEven(d, b0, a0), hn::ConcatEven(d, b1, a1), hn::ConcatEven(d, b2, a2),
                              d, dst + 3 * x);
    }
#endif
    for (; x < n; ++x)
        std::memcpy(out + x * kPixel, in + 2 * x * kPixel, kPixel);
}

template <class U>
void NearestDoubleT(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n) {
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<U> d;
    const hn::Repartition<uint8_t, decltype(d)> d8;
    const size_t lanes = hn::Lanes(d);
    // x advances in steps of 2 * lanes, so x / 2 is exact here and one source vector supplies two
    // vectors of output.
    for (; x + 2 * lanes <= n; x += 2 * lanes) {
        const auto v = hn::BitCast(d, hn::LoadU(d8, in + x / 2 * sizeof(U)));
        // MaxLanes is a compile-time upper bound and can size the array; the copy below uses
        // lanes, the actual count. Going through tmp and memcpy asks no alignment for U of out.
        HWY_ALIGN U tmp[2 * hn::MaxLanes(d)];
        hn::StoreInterleaved2(v, v, d, tmp);
        std::memcpy(out + x * sizeof(U), tmp, 2 * lanes * sizeof(U));
    }
#endif
    // n counts output pixels and may be odd: n = 5 gives source pixels 0, 0, 1, 1, 2.
    for (; x < n; ++x)
        std::memcpy(out + x * sizeof(U), in + x / 2 * sizeof(U), sizeof(U));
}

// Three-sample pixels doubled: each sample plane's lanes duplicated, then
// interlaced again.
template <class T>
void NearestDouble3T(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n) {
    constexpr size_t kPixel = 3 * sizeof(T);
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<T> d;
    const size_t lanes = hn::Lanes(d);
    const T* src = reinterpret_cast<const T*>(in);
    T* dst = reinterpret_cast<T*>(out);
    for (; x + 2 * lanes <= n; x += 2 * lanes) {
        hn::Vec<decltype(d)> c0, c1, c2;
        hn::LoadInterleaved3(d, src + 3 * (x / 2), c0, c1, c2);
        // Holds each plane with every sample doubled, two vectors long. hn::Load needs aligned
        // addresses; t0 + lanes is one full vector further and so aligned as well.
        HWY_ALIGN T t0[2 * hn::MaxLanes(d)], t1[2 * hn::MaxLanes(d)], t2[2 * hn::MaxLanes(d)];
        hn::StoreInterleaved2(c0, c0, d, t0);
        hn::StoreInterleaved2(c1, c1, d, t1);
        hn::StoreInterleaved2(c2, c2, d, t2);
        hn::StoreInterleaved3(hn::Load(d, t0), hn::Load(d, t1), hn::Load(d, t2), d, dst + 3 * x);
        // The second halves of the planes give the next lanes output pixels.
        hn::StoreInterleaved3(hn::Load(d, t0 + lanes), hn::Load(d, t1 + lanes), hn::Load(d, t2 + lanes), d,
                              dst + 3 * (x + lanes));
    }
#endif
    for (; x < n; ++x)
        std::memcpy(out + x * kPixel, in + x / 2 * kPixel, kPixel);
}

// Packed 4:2:2 (Y0 U Y1 V) rows, nearest, in 16-byte blocks. Halving: out
// pair k = source bytes 8k + 2, 5, 6, 7 (Y of pixels 4k + 1 and 4k + 3, the
// chroma of pair 2k + 1). Doubling: out pairs 2j and 2j + 1 = source bytes
// 4j + 0, 1, 0, 3, 2, 1, 2, 3.
constexpr uint8_t kHalve422[4] = {2, 5, 6, 7};
constexpr uint8_t kDouble422[8] = {0, 1, 0, 3, 2, 1, 2, 3};

void Nearest422Halve(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t pairs) {
    // pairs counts output pairs of four bytes; the input must hold twice as many.
    const size_t bytes = 4 * pairs;
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    // Fixed at 16 bytes on all targets, because the byte lookup works within 128-bit blocks and
    // the tables are written for one block.
    const hn::Full128<uint8_t> d;
    // The upper half of each lookup repeats the lower one and is dropped.
    alignas(16) static constexpr uint8_t kPick[16] = {2, 5, 6, 7, 10, 13, 14, 15, 2, 5, 6, 7, 10, 13, 14, 15};
    const auto pick = hn::Load(d, kPick);
    for (; i + 16 <= bytes; i += 16) {
        const auto a = hn::TableLookupBytes(hn::LoadU(d, in + 2 * i), pick);
        const auto b = hn::TableLookupBytes(hn::LoadU(d, in + 2 * i + 16), pick);
        // a holds the earlier source bytes and is passed last, which puts its eight picked bytes
        // first.
        hn::StoreU(hn::ConcatLowerLower(d, b, a), d, out + i);
    }
#endif
    // Output byte 5 reads 8 * 1 + 5 = 13, the same byte that entry 5 of kPick selects.
    for (; i < bytes; ++i)
        out[i] = in[8 * (i / 4) + kHalve422[i % 4]];
}

void Nearest422Double(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t pairs) {
    const size_t bytes = 4 * pairs;
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d;
    alignas(16) static constexpr uint8_t kLow[16] = {0, 1, 0, 3, 2, 1, 2, 3, 4, 5, 4, 7, 6, 5, 6, 7};
    alignas(16) static constexpr uint8_t kHigh[16] = {8,  9,  8,  11, 10, 9,  10, 11,
                                                      12, 13, 12, 15, 14, 13, 14, 15};
    const auto low = hn::Load(d, kLow), high = hn::Load(d, kHigh);
    // Each 16 source bytes give 32 output bytes: kLow expands the first eight and kHigh, which is
    // kLow plus 8, the last eight. The scalar loop takes over when fewer than 32 are left.
    for (; i + 32 <= bytes; i += 32) {
        const auto v = hn::LoadU(d, in + i / 2);
        hn::StoreU(hn::TableLookupBytes(v, low), d, out + i);
        hn::StoreU(hn::TableLookupBytes(v, high), d, out + i + 16);
    }
#endif
    for (; i < bytes; ++i)
        out[i] = in[4 * (i / 8) + kDouble422[i % 8]];
}

void GatherBytes(const uint8_t* HWY_RESTRICT in, const int32_t* HWY_RESTRICT base,
                 const uint8_t* HWY_RESTRICT picks, uint8_t* HWY_RESTRICT out, size_t blocks) {
#if HWY_TARGET != HWY_SCALAR
    const hn::Full128<uint8_t> d;
    // Each block takes 16 bytes from anywhere in a 32-byte window, using 32 bytes of picks: the
    // first 16 look into the lower half of the window and the other 16 into the upper half. All 32
    // window bytes are loaded whichever are picked, so they must be readable.
    for (size_t j = 0; j < blocks; ++j) {
        const uint8_t* window = in + base[j];
        // An entry with its top bit set yields 0. For each output byte one of the two entries must
        // be such a blank, so that the Or below simply joins the halves.
        const auto lo = hn::TableLookupBytesOr0(hn::LoadU(d, window), hn::LoadU(d, picks + 32 * j));
        const auto hi = hn::TableLookupBytesOr0(hn::LoadU(d, window + 16), hn::LoadU(d, picks + 32 * j + 16));
        hn::StoreU(hn::Or(lo, hi), d, out + 16 * j);
    }
#else
    for (size_t j = 0; j < blocks; ++j)
        for (size_t i = 0; i < 16; ++i) {
            // An entry below 16 in the first half wins; otherwise the second is used. A blank
            // followed by 3 reads byte 19 of the window.
            const uint8_t a = picks[32 * j + i], b = picks[32 * j + 16 + i];
            out[16 * j + i] = in[base[j] + (a < 16 ? a : 16 + b)];
        }
#endif
}

// Runs `body` with the pixel's sample type and whether the pixel holds
// three samples, for the pixel sizes that have vector rows; false for the
// others.
template <class Body>
bool ForPixelBytes(size_t pixelBytes, Body body) {
    // The arguments only carry types: a zero of the sample type and a true or false constant, from
    // which a generic lambda picks its template. The comma drops the result of body and returns
    // true. In the default case body is not run.
    switch (pixelBytes) {
    case 1:
        return body(uint8_t{}, std::false_type{}), true;
    case 2:
        return body(uint16_t{}, std::false_type{}), true;
    case 3:
        return body(uint8_t{}, std::true_type{}), true;
    case 4:
        return body(uint32_t{}, std::false_type{}), true;
    case 6:
        return body(uint16_t{}, std::true_type{}), true;
    case 8:
        return body(uint64_t{}, std::false_type{}), true;
    default:
        return false;
    }
}

// Halving (even pixels picked) or doubling (pixels duplicated) of a row.
void NearestPattern(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n, size_t pixelBytes,
                    bool doubling) {
    const bool done = ForPixelBytes(pixelBytes, [&](auto sample, auto three) HWY_ATTR {
        using T = decltype(sample);
        // A compile-time constant, so that if constexpr instantiates only the matching helper; the
        // three-sample helpers are not built for 32-bit or 64-bit types.
        constexpr bool kThree = decltype(three)::value;
        if (doubling) {
            if constexpr (kThree)
                NearestDouble3T<T>(in, out, n);
            else
                NearestDoubleT<T>(in, out, n);
        } else {
            if constexpr (kThree)
                NearestPickEven3T<T>(in, out, n);
            else
                NearestPickEvenT<T>(in, out, n);
        }
    });
    // Sizes without vector rows, such as 12 bytes, are copied pixel by pixel with the same index
    // rule.
    if (!done)
        for (size_t x = 0; x < n; ++x)
            std::memcpy(out + x * pixelBytes, in + (doubling ? x / 2 : 2 * x) * pixelBytes, pixelBytes);
}

void NearestPickEven(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n, size_t pixelBytes) {
    NearestPattern(in, out, n, pixelBytes, false);
}

void NearestDouble(const uint8_t* HWY_RESTRICT in, uint8_t* HWY_RESTRICT out, size_t n, size_t pixelBytes) {
    NearestPattern(in, out, n, pixelBytes, true);
}

float HueToChannel(float p, float q, float t) {
    if (t < 0.0f)
        t += 1.0f;
    if (t > 1.0f)
        t -= 1.0f;
    if (t < 1.0f / 6.0f)
        return p + (q - p) * 6.0f * t;
    if (t < 0.5f)
        return q;
    if (t < 2.0f / 3.0f)
        return p + (q - p) * (2.0f / 3.0f - t) * 6.0f;
    return p;
}

// Clamps to a byte and rounds half to even by the addition of 2^23, as in the resize tails; NaN
// gives 0.
uint8_t RoundByte(float v) {
    if (!(v > 0.0f))
        return 0;
    if (v >= 255.0f)
        return 255;
    return static_cast<uint8_t>((v + 8388608.0f) - 8388608.0f);
}

void HLSToBGR_8u(const uint8_t* HWY_RESTRICT src, uint8_t* HWY_RESTRICT b, uint8_t* HWY_RESTRICT g,
                 uint8_t* HWY_RESTRICT r, size_t n) {
    // src holds H, L, S byte triples, each scaled so that 255 is 1, and for hue a full turn; the
    // results go to three separate planes. H = 0, L = 128, S = 255 gives q = 1 and p = 1/255,
    // hence red 255 and green and blue 1.
    size_t x = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<float> df;
    const hn::RebindToSigned<decltype(df)> di;
    const hn::Rebind<uint8_t, decltype(df)> d8;
    const size_t lanes = hn::Lanes(df);
    const auto zero = hn::Zero(df), one = hn::Set(df, 1.0f), half = hn::Set(df, 0.5f);
    const auto two = hn::Set(df, 2.0f), six = hn::Set(df, 6.0f), full = hn::Set(df, 255.0f);
    const auto third = hn::Set(df, 1.0f / 3.0f), sixth = hn::Set(df, 1.0f / 6.0f);
    const auto twoThirds = hn::Set(df, 2.0f / 3.0f);
    // HueToChannel for whole vectors: both ramps are computed in all lanes, then selected. The
    // nested choices test the limits in the same order as the scalar returns, and the factors are
    // multiplied in the same order.
    const auto channel = [&](auto p, auto q, auto t) {
        t = hn::IfThenElse(hn::Lt(t, zero), hn::Add(t, one), t);
        t = hn::IfThenElse(hn::Gt(t, one), hn::Sub(t, one), t);
        const auto d = hn::Sub(q, p);
        const auto rising = hn::Add(p, hn::Mul(hn::Mul(d, six), t));
        const auto falling = hn::Add(p, hn::Mul(hn::Mul(d, hn::Sub(twoThirds, t)), six));
        return hn::IfThenElse(
            hn::Lt(t, sixth), rising,
            hn::IfThenElse(hn::Lt(t, half), q, hn::IfThenElse(hn::Lt(t, twoThirds), falling, p)));
    };
    const auto store = [&](hn::Vec<decltype(df)> v, uint8_t* out) {
        const auto c = hn::Round(hn::Min(hn::Max(hn::Mul(v, full), zero), full));
        hn::StoreU(hn::DemoteTo(d8, hn::ConvertTo(di, c)), d8, out);
    };
    for (; x + lanes <= n; x += lanes) {
        hn::Vec<decltype(d8)> h8, l8, s8;
        hn::LoadInterleaved3(d8, src + 3 * x, h8, l8, s8);
        const auto h = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, h8)), full);
        const auto l = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, l8)), full);
        const auto s = hn::Div(hn::ConvertTo(df, hn::PromoteTo(di, s8)), full);
        const auto q = hn::IfThenElse(hn::Lt(l, half), hn::Mul(l, hn::Add(one, s)),
                                      hn::Sub(hn::Add(l, s), hn::Mul(l, s)));
        const auto p = hn::Sub(hn::Mul(two, l), q);
        // Without saturation all three channels take the lightness, as the scalar loop does by
        // skipping the conversion.
        const auto grey = hn::Le(s, zero);
        store(hn::IfThenElse(grey, l, channel(p, q, hn::Add(h, third))), r + x);
        store(hn::IfThenElse(grey, l, channel(p, q, h)), g + x);
        store(hn::IfThenElse(grey, l, channel(p, q, hn::Sub(h, third))), b + x);
    }
#endif
    for (; x < n; ++x) {
        const float h = src[3 * x] / 255.0f, l = src[3 * x + 1] / 255.0f, s = src[3 * x + 2] / 255.0f;
        float rv = l, gv = l, bv = l;
        if (s > 0.0f) {
            const float q = l < 0.5f ? l * (1.0f + s) : l + s - l * s;
            // p and q lie equally far from l, so l is the middle of the range the channels move
            // in.
            const float p = 2.0f * l - q;
            rv = HueToChannel(p, q, h + 1.0f / 3.0f);
            gv = HueToChannel(p, q, h);
            bv = HueToChannel(p, q, h - 1.0f / 3.0f);
        }
        r[x] = RoundByte(rv * 255.0f);
        g[x] = RoundByte(gv * 255.0f);
        b[x] = RoundByte(bv * 255.0f);
    }
}

void WarpOffsets(const double* HWY_RESTRICT m, int dx0, int dy, size_t n, int w, int h, int step,
                 int pixelBytes, int32_t* HWY_RESTRICT offsets) {
    // Maps the pixels (dx0 + i, dy) of one output row through the 2 by 3 matrix m and stores the
    // byte offset of the nearest source pixel, or -1 outside the image. The upper limits are
    // exclusive: with w = 4, 3.4 rounds to column 3, while 3.5 would round to 4 and is outside.
    const double xHi = w - 0.5, yHi = h - 0.5;
    // These terms are constant along the row, so they are computed once.
    const double ax = m[1] * dy, ay = m[4] * dy;
    size_t i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<double> dd;
    const hn::Rebind<int32_t, decltype(dd)> di;
    const size_t lanes = hn::Lanes(dd);
    const auto m0 = hn::Set(dd, m[0]), m2 = hn::Set(dd, m[2]), m3 = hn::Set(dd, m[3]), m5 = hn::Set(dd, m[5]);
    const auto vax = hn::Set(dd, ax), vay = hn::Set(dd, ay);
    const auto lo = hn::Set(dd, -0.5), half = hn::Set(dd, 0.5), vxHi = hn::Set(dd, xHi),
               vyHi = hn::Set(dd, yHi);
    const auto vStep = hn::Set(dd, static_cast<double>(step)),
               vPixel = hn::Set(dd, static_cast<double>(pixelBytes));
    const auto none = hn::Set(dd, -1.0);
    // Counts whole numbers in double, so the repeated advance stays exact and does not drift along
    // the row.
    auto dx = hn::Add(hn::Iota(dd, 0.0), hn::Set(dd, static_cast<double>(dx0)));
    const auto advance = hn::Set(dd, static_cast<double>(lanes));
    for (; i + lanes <= n; i += lanes, dx = hn::Add(dx, advance)) {
        // Adds in the same order as the scalar loop, so that a position close to a limit is judged
        // alike in both.
        const auto sx = hn::Add(hn::Add(hn::Mul(m0, dx), vax), m2);
        const auto sy = hn::Add(hn::Add(hn::Mul(m3, dx), vay), m5);
        // Inside means at least -0.5, so adding 0.5 gives no negative value and truncating equals
        // rounding down. A NaN position fails the comparisons and becomes -1.
        const auto inside =
            hn::And(hn::And(hn::Ge(sx, lo), hn::Lt(sx, vxHi)), hn::And(hn::Ge(sy, lo), hn::Lt(sy, vyHi)));
        // In double the offset is exact (below 2^31); outside lanes become -1.
        const auto offset = hn::Add(hn::Mul(hn::Trunc(hn::Add(sy, half)), vStep),
                                    hn::Mul(hn::Trunc(hn::Add(sx, half)), vPixel));
        hn::StoreU(hn::DemoteTo(di, hn::IfThenElse(inside, offset, none)), di, offsets + i);
    }
#endif
    // The offset is formed in int here, so every offset within the image has to fit in 31 bits.
    for (; i < n; ++i) {
        const double x = static_cast<double>(dx0 + static_cast<int>(i));
        const double sx = m[0] * x + ax + m[2], sy = m[3] * x + ay + m[5];
        if (sx >= -0.5 && sx < xHi && sy >= -0.5 && sy < yHi)
            offsets[i] = static_cast<int>(sy + 0.5) * step + static_cast<int>(sx + 0.5) * pixelBytes;
        else
            offsets[i] = -1;
    }
}

} // namespace HWY_NAMESPACE
} // namespace zkipp::kernels
// Ends the region compiled for the current target; the functions after it are ordinary code.
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace zkipp::kernels {

// Each export builds a table with one function pointer per compiled target, and has to stand in
// the namespace that encloses HWY_NAMESPACE. A new kernel needs three parts: the function above, a
// line here and a forwarding function below.
HWY_EXPORT(Sharpen3x3_8u);
HWY_EXPORT(ResizeVertical_8u);
HWY_EXPORT(ResizeVertical_16u);
HWY_EXPORT(ResizeHorizontal_8u);
HWY_EXPORT(ResizeHorizontal_16u);
HWY_EXPORT(ResizeDoubleRow_8u);
HWY_EXPORT(ResizeDoubleRow_16u);
HWY_EXPORT(ResizeHalf_8u);
HWY_EXPORT(ResizeDouble_8u);
HWY_EXPORT(NearestPickEven);
HWY_EXPORT(NearestDouble);
HWY_EXPORT(Nearest422Halve);
HWY_EXPORT(Nearest422Double);
HWY_EXPORT(GatherBytes);
HWY_EXPORT(HLSToBGR_8u);
HWY_EXPORT(WarpOffsets);

// The forwarding functions pick the version for the best target the running CPU supports. The
// kernels declare most of their pointers HWY_RESTRICT, so callers must not pass an output that
// overlaps an input, even though these signatures do not say so.
void Sharpen3x3_8u(const uint8_t* up, const uint8_t* mid, const uint8_t* down, uint8_t* out, size_t begin,
                   size_t end, size_t ps, int keepFourth) {
    HWY_DYNAMIC_DISPATCH(Sharpen3x3_8u)(up, mid, down, out, begin, end, ps, keepFourth);
}

void ResizeVertical_8u(const uint8_t* const* rows, const float* weight, int taps, float* line, size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeVertical_8u)(rows, weight, taps, line, n);
}
void ResizeVertical_16u(const uint16_t* const* rows, const float* weight, int taps, float* line, size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeVertical_16u)(rows, weight, taps, line, n);
}
// index values must lie in 0 to length - 1 and must not decrease from one output to the next
// within a tap.
void ResizeHorizontal_8u(const float* line, size_t length, const int32_t* index, const float* weight,
                         size_t stride, int taps, uint8_t* out, size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeHorizontal_8u)(line, length, index, weight, stride, taps, out, n);
}
void ResizeHorizontal_16u(const float* line, size_t length, const int32_t* index, const float* weight,
                          size_t stride, int taps, uint16_t* out, size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeHorizontal_16u)(line, length, index, weight, stride, taps, out, n);
}
void ResizeDoubleRow_8u(const float* ext, const float* even, const float* odd, int taps, uint8_t* out,
                        size_t sources) {
    HWY_DYNAMIC_DISPATCH(ResizeDoubleRow_8u)(ext, even, odd, taps, out, sources);
}
void ResizeDoubleRow_16u(const float* ext, const float* even, const float* odd, int taps, uint16_t* out,
                         size_t sources) {
    HWY_DYNAMIC_DISPATCH(ResizeDoubleRow_16u)(ext, even, odd, taps, out, sources);
}
void ResizeHalf_8u(const uint8_t* r0, const uint8_t* r1, uint8_t* out, size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeHalf_8u)(r0, r1, out, n);
}
// ext is scratch space from the caller and is overwritten.
void ResizeDouble_8u(const uint8_t* r0, const uint8_t* r1, int w0, int w1, uint16_t* ext, uint8_t* out,
                     size_t n) {
    HWY_DYNAMIC_DISPATCH(ResizeDouble_8u)(r0, r1, w0, w1, ext, out, n);
}
// n counts output pixels here and in NearestDouble, so this reads up to source pixel 2 * n - 2 and
// the other up to (n - 1) / 2.
void NearestPickEven(const uint8_t* in, uint8_t* out, size_t n, size_t pixelBytes) {
    HWY_DYNAMIC_DISPATCH(NearestPickEven)(in, out, n, pixelBytes);
}
void NearestDouble(const uint8_t* in, uint8_t* out, size_t n, size_t pixelBytes) {
    HWY_DYNAMIC_DISPATCH(NearestDouble)(in, out, n, pixelBytes);
}
void Nearest422Halve(const uint8_t* in, uint8_t* out, size_t pairs) {
    HWY_DYNAMIC_DISPATCH(Nearest422Halve)(in, out, pairs);
}
void Nearest422Double(const uint8_t* in, uint8_t* out, size_t pairs) {
    HWY_DYNAMIC_DISPATCH(Nearest422Double)(in, out, pairs);
}
// picks holds 32 bytes for each 16-byte output block, and base one window start in bytes relative
// to in.
void GatherBytes(const uint8_t* in, const int32_t* base, const uint8_t* picks, uint8_t* out, size_t blocks) {
    HWY_DYNAMIC_DISPATCH(GatherBytes)(in, base, picks, out, blocks);
}
void HLSToBGR_8u(const uint8_t* src, uint8_t* b, uint8_t* g, uint8_t* r, size_t n) {
    HWY_DYNAMIC_DISPATCH(HLSToBGR_8u)(src, b, g, r, n);
}
// m is read as two rows of three: m[0] to m[2] give the source x and m[3] to m[5] the source y. It
// therefore maps output positions to source positions.
void WarpOffsets(const double* m, int dx0, int dy, size_t n, int w, int h, int step, int pixelBytes,
                 int32_t* offsets) {
    HWY_DYNAMIC_DISPATCH(WarpOffsets)(m, dx0, dy, n, w, h, step, pixelBytes, offsets);
}

} // namespace zkipp::kernels
#endif
