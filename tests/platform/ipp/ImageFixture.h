// Test images for the primitives: random pixels with padded lines and a
// region of interest one pixel in from the top-left corner, so a primitive
// that writes outside its region, into the padding or past a line end
// shows up as a changed byte.
#pragma once

#include <hwy/highway.h>
#include <hwy/targets.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

namespace ipptest {

template <class T>
struct Img {
    // A w x h region with `channels` elements per pixel inside a
    // (w + 2) x (h + 2) image whose lines carry three elements of padding.
    Img(int w, int h, int channels, uint32_t seed)
        : w(w)
        , h(h)
        , ch(channels)
        , W(w + 2)
        , H(h + 2)
        , step(static_cast<int>(((w + 2) * channels + 3) * sizeof(T)))
        , bytes(static_cast<size_t>(step) * (h + 2)) {
        std::mt19937 rng(seed);
        for (auto& b : bytes)
            b = static_cast<uint8_t>(rng());
    }
    T* Row(int y) { return reinterpret_cast<T*>(bytes.data() + static_cast<size_t>(step) * y); }
    const T* Row(int y) const {
        return reinterpret_cast<const T*>(bytes.data() + static_cast<size_t>(step) * y);
    }
    // Element c of region pixel (x, y).
    T& At(int x, int y, int c = 0) { return Row(y + 1)[(x + 1) * ch + c]; }
    T* Roi(int c = 0) { return &At(0, 0, c); }
    void Fill(std::function<T(int x, int y, int c)> f) {
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < ch; ++c)
                    At(x, y, c) = f(x, y, c);
    }

    int w, h, ch, W, H, step;
    std::vector<uint8_t> bytes;
};

// Exact everywhere, except region elements of the first `tolChannels`
// channels, which may differ by `tol`.
template <class T>
::testing::AssertionResult Same(const Img<T>& expect, const Img<T>& actual, int tol = 0,
                                int tolChannels = 0) {
    for (int y = 0; y < expect.H; ++y) {
        const T* e = expect.Row(y);
        const T* a = actual.Row(y);
        const int elements = expect.step / static_cast<int>(sizeof(T));
        for (int i = 0; i < elements; ++i) {
            const int x = i / expect.ch - 1, c = i % expect.ch;
            const bool inside = y >= 1 && y <= expect.h && x >= 0 && x < expect.w && i < expect.W * expect.ch;
            const int allowed = inside && c < tolChannels ? tol : 0;
            if (std::abs(int(e[i]) - int(a[i])) > allowed)
                return ::testing::AssertionFailure()
                       << "element " << i << " of line " << y << " (region x " << x << ", channel " << c
                       << "): expected " << int(e[i]) << ", got " << int(a[i]);
        }
    }
    return ::testing::AssertionSuccess();
}

// Runs `body` once per SIMD target this machine and build have.
inline void ForEachTarget(const std::function<void()>& body) {
    for (int64_t target : hwy::SupportedAndGeneratedTargets()) {
        hwy::SetSupportedTargetsForTest(target);
        SCOPED_TRACE(hwy::TargetName(target));
        body();
    }
    hwy::SetSupportedTargetsForTest(0);
}

// Widths 1 to 17 (vectors, their tails and the odd cases) and a few
// longer ones that run several whole vectors.
inline std::vector<int> Widths() {
    std::vector<int> w;
    for (int i = 1; i <= 17; ++i)
        w.push_back(i);
    for (int i : {31, 33, 64, 67, 130})
        w.push_back(i);
    return w;
}

} // namespace ipptest
