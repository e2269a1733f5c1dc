// Bad arguments: a null pointer, a region below 1 x 1 or a step below 1
// gives its status and touches no memory; the aligned allocator.
#include "ipp/ipp.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

// One row of the table below. The lambda supplies valid values for every argument it is not
// handed, so a refusal can be traced to the one argument that was spoiled.
struct Call {
    const char* name;
    // Runs the primitive on `dst` (8 x 2 pixels of up to 4 x 16 bits) with
    // the pointer nulled, the ROI or the step given.
    std::function<IppStatus(bool nullPointer, IppiSize roi, int step)> run;
};

// Both buffers are shared by all the calls. The destination is filled once with 0xAB and not reset
// between calls, so a stray write shows up in the check after the call that made it and in the
// later ones too.
std::vector<unsigned char> g_src(512, 7);
std::vector<unsigned char> g_dst(512, 0xAB);

template <class T>
T* D(bool null) {
    // The same helper yields the valid and the null destination, so the two kinds of call differ
    // in nothing but the pointer.
    return null ? nullptr : reinterpret_cast<T*>(g_dst.data());
}
template <class T>
const T* S() {
    return reinterpret_cast<const T*>(g_src.data());
}

TEST(IppArguments, NullRoiAndStepAreRefusedBeforeAnyWrite) {
    // Static storage lets the lambdas below use these tables without capturing them, since their
    // capture lists are empty.
    static const int order[3] = {2, 1, 0};
    static const Ipp16u thresholds[3] = {1, 1, 1};
    static const Ipp8u values[4] = {1, 1, 1, 1};
    static const Ipp32f twist[3][4] = {};
    const std::vector<Call> calls = {
        {"ippiCopy_8u_C1R",
         [](bool n, IppiSize r, int s) { return ippiCopy_8u_C1R(S<Ipp8u>(), 64, D<Ipp8u>(n), s, r); }},
        {"ippiCopy_8u_C3P3R",
         [](bool n, IppiSize r, int s) {
             // Only the middle plane is nulled, so a primitive that checks just the first pointer
             // of the array fails here.
             Ipp8u* planes[3] = {D<Ipp8u>(false), D<Ipp8u>(n), D<Ipp8u>(false)};
             return ippiCopy_8u_C3P3R(S<Ipp8u>(), 64, planes, s, r);
         }},
        {"ippiCopy_8u_P3C3R",
         [](bool n, IppiSize r, int s) {
             // The source planes stay valid; the null goes to the single destination.
             const Ipp8u* planes[3] = {S<Ipp8u>(), S<Ipp8u>(), S<Ipp8u>()};
             return ippiCopy_8u_P3C3R(planes, 64, D<Ipp8u>(n), s, r);
         }},
        {"ippiCopy_16u_C1C4R",
         [](bool n, IppiSize r, int s) { return ippiCopy_16u_C1C4R(S<Ipp16u>(), 64, D<Ipp16u>(n), s, r); }},
        {"ippiSet_8u_C1R", [](bool n, IppiSize r, int s) { return ippiSet_8u_C1R(128, D<Ipp8u>(n), s, r); }},
        {"ippiSwapChannels_8u_C3IR",
         [](bool n, IppiSize r, int s) { return ippiSwapChannels_8u_C3IR(D<Ipp8u>(n), s, r, order); }},
        {"ippiConvert_16u8u_C1R",
         [](bool n, IppiSize r, int s) { return ippiConvert_16u8u_C1R(S<Ipp16u>(), 64, D<Ipp8u>(n), s, r); }},
        {"ippiLShiftC_16u_C1IR",
         [](bool n, IppiSize r, int s) { return ippiLShiftC_16u_C1IR(2, D<Ipp16u>(n), s, r); }},
        {"ippiMulC_8u_C3IRSfs",
         [](bool n, IppiSize r, int s) { return ippiMulC_8u_C3IRSfs(values, D<Ipp8u>(n), s, r, 4); }},
        {"ippiThreshold_GT_16u_C3IR",
         [](bool n, IppiSize r, int s) { return ippiThreshold_GT_16u_C3IR(D<Ipp16u>(n), s, r, thresholds); }},
        {"ippiRGBToYUV_8u_C3R",
         [](bool n, IppiSize r, int s) { return ippiRGBToYUV_8u_C3R(S<Ipp8u>(), 64, D<Ipp8u>(n), s, r); }},
        {"ippiYUV422ToRGB_8u_P3C3R",
         [](bool n, IppiSize r, int s) {
             const Ipp8u* planes[3] = {S<Ipp8u>(), S<Ipp8u>(), S<Ipp8u>()};
             int steps[3] = {64, 64, 64};
             return ippiYUV422ToRGB_8u_P3C3R(planes, steps, D<Ipp8u>(n), s, r);
         }},
        {"ippiRGBToGray_8u_C3C1R",
         [](bool n, IppiSize r, int s) { return ippiRGBToGray_8u_C3C1R(S<Ipp8u>(), 64, D<Ipp8u>(n), s, r); }},
        {"ippiColorTwist32f_8u_C3IR",
         [](bool n, IppiSize r, int s) { return ippiColorTwist32f_8u_C3IR(D<Ipp8u>(n), s, r, twist); }},
        {"ippiMirror_8u_C1IR",
         [](bool n, IppiSize r, int s) { return ippiMirror_8u_C1IR(D<Ipp8u>(n), s, r, ippAxsBoth); }},
    };
    for (const Call& call : calls) {
        SCOPED_TRACE(call.name);
        // From here each call spoils one argument and keeps the others good: first the pointer,
        // then a zero width, a zero height and a negative width, then a zero and a negative step.
        EXPECT_EQ(call.run(true, {8, 2}, 64), ippStsNullPtrErr);
        EXPECT_EQ(call.run(false, {0, 2}, 64), ippStsSizeErr);
        EXPECT_EQ(call.run(false, {8, 0}, 64), ippStsSizeErr);
        EXPECT_EQ(call.run(false, {-3, 2}, 64), ippStsSizeErr);
        EXPECT_EQ(call.run(false, {8, 2}, 0), ippStsStepErr);
        EXPECT_EQ(call.run(false, {8, 2}, -64), ippStsStepErr);
        // With all three arguments bad at once, the status shows the order of the checks: the
        // pointer comes before the region and the step.
        EXPECT_EQ(call.run(true, {0, 0}, 0), ippStsNullPtrErr) << "the null pointer is reported first";
        // Compares all 512 bytes, not only the 8 x 2 region, so a write through a bad step or size
        // is caught as well.
        EXPECT_EQ(g_dst, std::vector<unsigned char>(512, 0xAB)) << "a refused call wrote";
    }
}

TEST(IppArguments, MirrorRefusesAnUnknownAxis) {
    Ipp8u data[4] = {1, 2, 3, 4};
    // Pointer, step and region are all valid here, which leaves the axis value 3 as the only
    // reason to refuse.
    EXPECT_EQ(ippiMirror_8u_C1IR(data, 4, {4, 1}, IppiAxis(3)), ippStsBadArgErr);
    // A left-to-right mirror of this line would have put 4 in the first byte.
    EXPECT_EQ(data[0], 1);
}

TEST(IppMemory, AlignedAndNullForNoLength) {
    // 63, 64 and 65 sit around the alignment itself, where an allocator that rounds sizes wrongly
    // would slip.
    for (int length : {1, 63, 64, 65, 1000, 1 << 20}) {
        void* p = ippMalloc(length);
        ASSERT_NE(p, nullptr) << length;
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 64, 0u) << length;
        static_cast<unsigned char*>(p)[length - 1] = 1; // the whole length is usable
        ippFree(p);
    }
    EXPECT_EQ(ippMalloc(0), nullptr);
    EXPECT_EQ(ippMalloc(-5), nullptr);
    // Freeing null must be harmless, as it is with free, so callers may release the result of a
    // refused allocation.
    ippFree(nullptr);
}

} // namespace
