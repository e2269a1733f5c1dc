// The plane copies and the widening store their vectors aligned from the
// second one on, overlapping the first (and the last with the one before);
// the byte interleaves send outputs of 4 MiB and more past the caches, and
// the deinterleaves and the widening ask for the lines ahead there. Each
// path must give what a plain loop gives, whatever the output's offset to
// the vector size, with padded lines, on every SIMD target: a wrong first
// aligned index, an overlap that reads the wrong pixels, a streamed store
// at an unaligned address or one past the line shows up as a changed byte,
// also in the padding and around the image. The three-byte channel swap
// between two images and the narrowing store the same way; the swap's
// shifted loads must stay inside the source, which the exact-size buffers
// below show under ASan.
#include "ImageFixture.h"

#include "ipp/ipp.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using ipptest::ForEachTarget;

constexpr int kGuard = 64; // bytes around each image that nothing may touch
constexpr uint8_t kUntouched = 0xA5;

// An image of `h` lines `step` bytes apart, `offset` bytes past a 64-byte
// boundary, with at least kGuard bytes before and after. A copy has the
// same bytes at the same indices (its own address may sit elsewhere).
struct Area {
    Area(int step, int h, int offset)
        : step(step)
        , storage(static_cast<size_t>(step) * h + 2 * kGuard + 128, kUntouched) {
        const auto base = reinterpret_cast<uintptr_t>(storage.data()) + kGuard;
        at = static_cast<size_t>(((base + 63) & ~uintptr_t{63}) -
                                 reinterpret_cast<uintptr_t>(storage.data())) +
             static_cast<size_t>(offset);
    }
    void Randomise(uint32_t seed) {
        uint64_t x = 0x9E3779B97F4A7C15ull * (seed + 1);
        for (auto& b : storage) {
            x ^= x << 13, x ^= x >> 7, x ^= x << 17;
            b = static_cast<uint8_t>(x >> 24);
        }
    }
    template <class T>
    T* Line(int y) {
        return reinterpret_cast<T*>(storage.data() + at + static_cast<size_t>(step) * y);
    }
    int step;
    std::vector<uint8_t> storage;
    size_t at = 0;
};

struct Shape {
    const char* name; // what the row guards against
    int w, h, pad;    // pad: elements of padding per line
    std::vector<int> offsets;
};

std::vector<Shape> Shapes() {
    std::vector<int> every;
    for (int o = 0; o < 64; ++o)
        every.push_back(o);
    return {
        {"widths around the vector sizes, every offset", 0, 3, 5, every},
        {"one tight image walked as one line, every offset", 97, 5, 0, every},
        {"an output above 4 MiB (streamed by the byte interleaves), padded lines", 1531, 920, 7, {17}},
        {"an output above 4 MiB as one tight line", 1536, 920, 0, {0}},
        {"outputs above 4 MiB of every copy (the loops that ask for lines ahead), odd width and height",
         2053,
         1031,
         3,
         {5, 48}},
    };
}

// Widths for the first shape: below, at and around 16, 32 and 64 pixels.
const int kWidths[] = {15, 16, 17, 31, 32, 33, 47, 48, 63, 64, 65, 95, 96, 97, 129};

// Byte offsets at which a T may start.
template <class T>
int ElementOffset(int offset) {
    return offset & ~(int(sizeof(T)) - 1);
}

template <class Body>
void ForEachShape(Body body) {
    ForEachTarget([&] {
        for (const Shape& s : Shapes()) {
            SCOPED_TRACE(s.name);
            std::vector<int> widths = {s.w};
            if (s.w == 0)
                widths.assign(std::begin(kWidths), std::end(kWidths));
            for (int w : widths)
                for (int offset : s.offsets) {
                    SCOPED_TRACE(::testing::Message() << "width " << w << ", offset " << offset);
                    body(w, s.h, s.pad, offset);
                    if (::testing::Test::HasFatalFailure())
                        return;
                }
        }
    });
}

::testing::AssertionResult SameBytes(const std::vector<uint8_t>& expect, const std::vector<uint8_t>& actual) {
    for (size_t i = 0; i < expect.size(); ++i)
        if (expect[i] != actual[i])
            return ::testing::AssertionFailure()
                   << "byte " << i << ": expected " << int(expect[i]) << ", got " << int(actual[i]);
    return ::testing::AssertionSuccess();
}

// ---- planes to pixels ---------------------------------------------------------------------------

template <class T, int C>
using FromPlanesFn = IppStatus (*)(const T* const[C], int, T*, int, IppiSize);

template <class T, int C>
void CheckFromPlanes(FromPlanesFn<T, C> fn, bool samePlane) {
    ForEachShape([&](int w, int h, int pad, int offset) {
        const int planeStep = (w + pad) * int(sizeof(T));
        std::vector<Area> planes;
        for (int c = 0; c < C; ++c) {
            planes.emplace_back(planeStep, h, ElementOffset<T>((offset * 5 + c) % 64));
            planes.back().Randomise(uint32_t(100 + c + w));
        }
        const int lineBytes = C * w * int(sizeof(T));
        Area dst(lineBytes + pad * int(sizeof(T)), h, ElementOffset<T>(offset)), expect = dst;
        const T* p[C];
        for (int c = 0; c < C; ++c)
            p[c] = planes[samePlane ? 0 : c].template Line<T>(0);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < C; ++c)
                    expect.Line<T>(y)[C * x + c] = planes[samePlane ? 0 : c].template Line<T>(y)[x];
        ASSERT_EQ(fn(p, planeStep, dst.Line<T>(0), dst.step, {w, h}), ippStsNoErr);
        ASSERT_TRUE(SameBytes(expect.storage, dst.storage));
    });
}

TEST(IppCopyAlignment, PlanesToPixelsAtEveryOutputOffset) {
    {
        SCOPED_TRACE("8u P3C3R");
        CheckFromPlanes<Ipp8u, 3>(ippiCopy_8u_P3C3R, false);
    }
    {
        SCOPED_TRACE("8u P3C3R of one plane three times (mono to colour)");
        CheckFromPlanes<Ipp8u, 3>(ippiCopy_8u_P3C3R, true);
    }
    {
        SCOPED_TRACE("8u P4C4R");
        CheckFromPlanes<Ipp8u, 4>(ippiCopy_8u_P4C4R, false);
    }
    {
        SCOPED_TRACE("8u P4C4R of one plane four times");
        CheckFromPlanes<Ipp8u, 4>(ippiCopy_8u_P4C4R, true);
    }
    {
        SCOPED_TRACE("16u P3C3R");
        CheckFromPlanes<Ipp16u, 3>(ippiCopy_16u_P3C3R, false);
    }
}

// ---- pixels to planes ---------------------------------------------------------------------------

template <class T, int C>
using ToPlanesFn = IppStatus (*)(const T*, int, T* const[C], int, IppiSize);

// `shared`: the planes share their offset to 64 bytes (one buffer, as the
// filters lay them out), else each plane has its own.
template <class T, int C>
void CheckToPlanes(ToPlanesFn<T, C> fn, bool shared) {
    ForEachShape([&](int w, int h, int pad, int offset) {
        const int lineBytes = C * w * int(sizeof(T));
        Area src(lineBytes + pad * int(sizeof(T)), h, ElementOffset<T>((offset * 3) % 64));
        src.Randomise(uint32_t(7 + w));
        const int planeStep = (w + pad) * int(sizeof(T));
        std::vector<Area> planes, expect;
        for (int c = 0; c < C; ++c) {
            planes.emplace_back(planeStep, h, ElementOffset<T>(shared ? offset : (offset + 7 * c) % 64));
            planes.back().Randomise(uint32_t(50 + c));
        }
        expect = planes;
        T* p[C];
        for (int c = 0; c < C; ++c) {
            p[c] = planes[c].template Line<T>(0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    expect[c].template Line<T>(y)[x] = src.Line<T>(y)[C * x + c];
        }
        ASSERT_EQ(fn(src.Line<T>(0), src.step, p, planeStep, {w, h}), ippStsNoErr);
        for (int c = 0; c < C; ++c)
            ASSERT_TRUE(SameBytes(expect[c].storage, planes[c].storage)) << "plane " << c;
    });
}

TEST(IppCopyAlignment, PixelsToPlanesAtEveryOutputOffset) {
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "planes sharing their offset" : "planes at offsets of their own");
        {
            SCOPED_TRACE("8u C3P3R");
            CheckToPlanes<Ipp8u, 3>(ippiCopy_8u_C3P3R, shared);
        }
        {
            SCOPED_TRACE("8u C4P4R");
            CheckToPlanes<Ipp8u, 4>(ippiCopy_8u_C4P4R, shared);
        }
        {
            SCOPED_TRACE("16u C3P3R");
            CheckToPlanes<Ipp16u, 3>(ippiCopy_16u_C3P3R, shared);
        }
    }
}

// ---- widening -----------------------------------------------------------------------------------

TEST(IppCopyAlignment, WideningAtEveryOutputOffset) {
    ForEachShape([&](int w, int h, int pad, int offset) {
        Area src(w + pad, h, (offset * 7) % 64);
        src.Randomise(uint32_t(3 + w));
        Area dst(2 * w + 2 * pad, h, ElementOffset<Ipp16u>(offset)), expect = dst;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                expect.Line<Ipp16u>(y)[x] = src.Line<Ipp8u>(y)[x];
        ASSERT_EQ(ippiConvert_8u16u_C1R(src.Line<Ipp8u>(0), src.step, dst.Line<Ipp16u>(0), dst.step, {w, h}),
                  ippStsNoErr);
        ASSERT_TRUE(SameBytes(expect.storage, dst.storage));
    });
}

// ---- channel swaps between two images -------------------------------------------------------

struct SwapOrder {
    const char* name; // what the row guards against
    int order[3];
};

// Each order moves the channels by its own distances (-2 .. 2 bytes).
const SwapOrder kSwapOrders[] = {
    {"reversed (shifts of 2, 0 and -2 bytes)", {2, 1, 0}},
    {"unchanged (no shift)", {0, 1, 2}},
    {"rotated left (1, 1, -2)", {1, 2, 0}},
    {"rotated right (2, -1, -1)", {2, 0, 1}},
    {"one source channel in all three", {1, 1, 1}},
    {"first and last exchanged, middle repeated", {2, 2, 0}},
};

TEST(IppCopyAlignment, SwapChannelsAtEveryOffset) {
    ForEachShape([&](int w, int h, int pad, int offset) {
        const int lineBytes = 3 * w;
        Area src(lineBytes + pad, h, (offset * 3) % 64);
        src.Randomise(uint32_t(11 + w));
        // Large images with a few orders only: every order has run at every
        // offset on the short lines.
        const bool large = int64_t{w} * h > 100000;
        for (const SwapOrder& o : kSwapOrders) {
            if (large && o.order[0] != 2 && o.order[0] != 1)
                continue;
            SCOPED_TRACE(o.name);
            Area dst(lineBytes + pad, h, offset), expect = dst;
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        expect.Line<Ipp8u>(y)[3 * x + c] = src.Line<Ipp8u>(y)[3 * x + o.order[c]];
            ASSERT_EQ(ippiSwapChannels_8u_C3R(src.Line<Ipp8u>(0), src.step, dst.Line<Ipp8u>(0), dst.step,
                                              {w, h}, o.order),
                      ippStsNoErr);
            ASSERT_TRUE(SameBytes(expect.storage, dst.storage));
        }
    });
}

// A source exactly as large as its pixels, so that a load before its first
// or past its last byte is a heap overflow.
TEST(IppCopyAlignment, SwapChannelsReadsOnlyTheSource) {
    ForEachTarget([&] {
        for (int w : {1, 2, 15, 16, 17, 31, 32, 33, 63, 64, 65, 66, 95, 96, 97, 127, 128, 129, 200, 1001}) {
            SCOPED_TRACE(w);
            for (const SwapOrder& o : kSwapOrders) {
                SCOPED_TRACE(o.name);
                auto src = std::make_unique<Ipp8u[]>(3 * size_t(w));
                for (int i = 0; i < 3 * w; ++i)
                    src[i] = static_cast<Ipp8u>(i * 7 + 3);
                auto dst = std::make_unique<Ipp8u[]>(3 * size_t(w));
                ASSERT_EQ(ippiSwapChannels_8u_C3R(src.get(), 3 * w, dst.get(), 3 * w, {w, 1}, o.order),
                          ippStsNoErr);
                for (int x = 0; x < w; ++x)
                    for (int c = 0; c < 3; ++c)
                        ASSERT_EQ(dst[3 * x + c], src[3 * x + o.order[c]])
                            << "pixel " << x << " channel " << c;
            }
        }
    });
}

// ---- narrowing ---------------------------------------------------------------------------------

// Samples over the whole 16-bit range: above 255 saturate (also those with
// the top bit set, which a signed narrowing would take for negative).
TEST(IppCopyAlignment, NarrowingAtEveryOffset) {
    ForEachShape([&](int w, int h, int pad, int offset) {
        Area src(2 * w + 2 * pad, h, ElementOffset<Ipp16u>((offset * 7) % 64));
        src.Randomise(uint32_t(5 + w));
        // Half the samples below 256, so both sides of the clamp show.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; x += 2)
                src.Line<Ipp16u>(y)[x] &= 0xFF;
        Area dst(w + pad, h, offset), expect = dst;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const unsigned v = src.Line<Ipp16u>(y)[x];
                expect.Line<Ipp8u>(y)[x] = static_cast<Ipp8u>(v > 255 ? 255 : v);
            }
        ASSERT_EQ(ippiConvert_16u8u_C1R(src.Line<Ipp16u>(0), src.step, dst.Line<Ipp8u>(0), dst.step, {w, h}),
                  ippStsNoErr);
        ASSERT_TRUE(SameBytes(expect.storage, dst.storage));
    });
}

} // namespace
