/*
 * Keeps a shared list of defective pixels and, depending on the mode, either fills it by comparing
 * samples with their local mean or repairs the listed pixels in the image itself. Detection builds
 * summed-area tables once, tests the lines against them, adds hits through AddPixel and sorts the
 * list at the end. Replacement holds the list's lock for its whole run and relies on the sorted
 * order to recognise listed neighbours. List coordinates include the image offsets, so both
 * directions convert between list and image positions. Two further methods pack the list into a
 * block of 12-bit values and merge such a block back.
 */
#include "filters/FltDefectivePixel.h"

#include "driver/Driver.h"
#include "foundation/CCriticalSection.h"
#include "foundation/LogMsgWriter.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <numeric>

namespace zk {

namespace {

constexpr const char* kDetectFunction = "zk::CFltDefectivePixel::DetectDefectivePixels";

// Grey has one sample per pixel and Colour three; the digit is the number of bytes that hold a
// sample.
enum class Group { None, Grey1, Grey2, Colour1, Colour2 };

Group GroupOf(int format) {
    switch (format) {
    case ibpfMono8:
        return Group::Grey1;
    case ibpfMono10:
    case ibpfMono12:
    case ibpfMono14:
    case ibpfMono16:
        return Group::Grey2;
    case ibpfRGBx888Packed:
    case ibpfRGB888Packed:
    case ibpfBGR888Packed:
    case ibpfYUV444_UYVPacked:
    case ibpfYUV444Packed:
        return Group::Colour1;
    case ibpfRGB101010Packed:
    case ibpfRGB121212Packed:
    case ibpfRGB141414Packed:
    case ibpfRGB161616Packed:
    case ibpfYUV444_UYV_10Packed:
    case ibpfYUV444_10Packed:
        return Group::Colour2;
    default:
        return Group::None;
    }
}

std::string InvalidFormatText(int format, const std::string& filter, const char* modeName) {
    return "Invalid input format(" + PixelFormatName(format) + ") reached filter " + filter + " in '" +
           modeName + "' mode";
}

// The default also names any value outside the enumerated modes, so the text in an error message
// is not proof of the mode that was set.
const char* ModeName(uint32_t mode) {
    switch (mode) {
    case CFltDefectivePixel::dpm3x1Average:
        return "3x1Average";
    case CFltDefectivePixel::dpm3x3Median:
        return "3x3Median";
    case CFltDefectivePixel::dpmCalibrateLeakyPixel:
        return "CalibrateLeakyPixel";
    case CFltDefectivePixel::dpmCalibrateColdPixel:
        return "CalibrateColdPixel";
    case CFltDefectivePixel::dpmCalibrateHotPixel:
        return "CalibrateHotPixel";
    case CFltDefectivePixel::dpmCalibrateHotAndColdPixel:
        return "CalibrateHotAndColdPixel";
    default:
        return "ReplaceDefectivePixelAfter3x3Filter";
    }
}

// Colour of a Bayer phase: 0 red, 1 green, 2 blue (phases 0 and 3 green).
int ColourOfPhase(int phase) {
    return phase == 1 ? 0 : (phase == 2 ? 2 : 1);
}

// The samples of an image: `samples` per pixel of T, `pixelPitch` bytes apart.
template <class T>
struct Samples {
    unsigned char* data;
    int64_t pitch;
    int pixelPitch;
    int samples;
    int width;
    int height;
    // Const applies to the descriptor and not to the pixels, so const users such as Replacer can
    // write through it. With 6 bytes per pixel and 16-bit samples, At(10, y, 2) lies 60 + 4 = 64
    // bytes into the line. Since pixelPitch is separate from `samples`, a padding byte in a pixel
    // is stepped over.
    T& At(int x, int y, int k) const {
        return *reinterpret_cast<T*>(data + y * pitch + int64_t(x) * pixelPitch +
                                     int64_t(k) * int(sizeof(T)));
    }
};

// A summed-area table with wrapping 32-bit sums: the sum of any window below
// 2^32 (at most 20 x 20 samples of 16 bits) comes out exact.
class Integral {
public:
    // The extra column and line of zeros in front let Build and Sum work at the image border
    // without special cases.
    Integral(int width, int height)
        : stride_(width + 1)
        , sums_(size_t(width + 1) * size_t(height + 1), 0u) {}
    uint32_t& Cell(int x, int y) { return sums_[size_t(y) * stride_ + x]; }
    // Uses the cells to the left, above and diagonally above, so positions must be fed line by
    // line from left to right, without gaps.
    void Build(int x, int y, uint32_t value) {
        Cell(x + 1, y + 1) = value + Cell(x, y + 1) + Cell(x + 1, y) - Cell(x, y);
    }
    // Columns x0 .. x1 - 1, lines y0 .. y1 - 1.
    uint32_t Sum(int x0, int y0, int x1, int y1) const {
        // In a table built from ones, Sum(2, 1, 5, 3) is 15 - 5 - 6 + 2 = 6, the 3 x 2 samples of
        // the window. Intermediate wrapping cancels out in the differences.
        return sums_[size_t(y1) * stride_ + x1] - sums_[size_t(y0) * stride_ + x1] -
               sums_[size_t(y1) * stride_ + x0] + sums_[size_t(y0) * stride_ + x0];
    }

private:
    size_t stride_;
    std::vector<uint32_t> sums_;
};

// The window of position p among n for local area size a: 2a positions,
// moved inwards at the borders and cut to the image.
void Window(int p, int n, int a, int& lo, int& hi) {
    // With n = 100 and a = 10, position 3 gets 0 .. 19, position 50 gets 40 .. 59 and position 95
    // gets 80 .. 99. Border pixels are thus compared with as many samples as inner ones.
    if (p < a) {
        lo = 0;
        hi = 2 * a;
    } else if (p > n - a) {
        lo = n - 2 * a;
        hi = n;
    } else {
        lo = p - a;
        hi = p + a;
    }
    // Needed when 2a exceeds n: for n = 1 and a = 1 the window 0 .. 1 is cut to the single
    // position 0.
    lo = std::max(lo, 0);
    hi = std::min(hi, n);
}

} // namespace

// A linear search over the common length of both lists. AddPixel runs it for each candidate, so
// adding gets slower as the list grows.
bool IsPixelInList(int32_t x, int32_t y, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys) {
    const size_t n = std::min(xs.size(), ys.size());
    for (size_t i = 0; i < n; ++i)
        if (xs[i] == x && ys[i] == y)
            return true;
    return false;
}

// Orders by line, then by column, which puts listed pixels that touch within a line next to each
// other; Average3x1 looks for them there. Lists of unequal length are left alone, because their
// entries cannot be paired reliably.
void SortPixelList(std::vector<int32_t>& xs, std::vector<int32_t>& ys) {
    if (xs.empty() || xs.size() != ys.size())
        return;
    std::vector<std::pair<int32_t, int32_t>> pairs(xs.size());
    for (size_t i = 0; i < xs.size(); ++i)
        pairs[i] = {ys[i], xs[i]};
    std::sort(pairs.begin(), pairs.end());
    for (size_t i = 0; i < pairs.size(); ++i) {
        ys[i] = pairs[i].first;
        xs[i] = pairs[i].second;
    }
}

// The lock, both lists and the limit belong to the caller and are kept as pointers, so they must
// outlive the filter. Access to the lists from elsewhere has to take the same lock.
CFltDefectivePixel::CFltDefectivePixel(CCriticalSection* lock, std::vector<int32_t>* xs,
                                       std::vector<int32_t>* ys, uint32_t* maximumCount)
    : CFltBase("DefectivePixel", true)
    , lock_(lock)
    , xs_(xs)
    , ys_(ys)
    , maximumCount_(maximumCount) {
    // These formats are the ones GroupOf sorts into a group. A format added here needs a group
    // there too, otherwise detection and replacement throw for it.
    for (int format : {ibpfMono8, ibpfMono10, ibpfMono12, ibpfMono14, ibpfMono16, ibpfBGR888Packed,
                       ibpfRGB888Packed, ibpfRGB101010Packed, ibpfRGB121212Packed, ibpfRGB141414Packed,
                       ibpfRGB161616Packed, ibpfRGBx888Packed, ibpfYUV444_UYVPacked, ibpfYUV444_UYV_10Packed,
                       ibpfYUV444Packed, ibpfYUV444_10Packed})
        AddSupportedFormat(format);
}

bool CFltDefectivePixel::IsActive() const {
    // The replacing modes have nothing to do with an empty list. The calibrating modes must still
    // run then, since they are what fills it.
    if (mode == dpm3x1Average || mode == dpm3x3Median || mode == dpmReplaceDefectivePixelAfter3x3Filter) {
        CCriticalSectionLock guard(*lock_);
        if (xs_->empty())
            return false;
    }
    return CFltBase::IsActive();
}

// False means that the list is full, even if the pixel is already in it; a duplicate in a list
// with room left counts as success and is not added again. The lock is taken per call, so several
// line blocks may add pixels at the same time.
bool CFltDefectivePixel::AddPixel(int32_t x, int32_t y) {
    CCriticalSectionLock guard(*lock_);
    const size_t n = std::min(xs_->size(), ys_->size());
    if (n >= *maximumCount_)
        return false;
    if (!IsPixelInList(x, y, *xs_, *ys_)) {
        // Lists of unequal length (filled separately by the owner) are
        // first cut to their common length, so that the pairs stay pairs.
        xs_->resize(n);
        ys_->resize(n);
        xs_->push_back(x);
        ys_->push_back(y);
    }
    return true;
}

// Adds the pixels of a stored block to the list without clearing it first. The block has a 16-byte
// header, with the number of values (two per pixel) in bytes 2 and 3, low byte first, followed by
// 32-bit words of packed 12-bit values. A block with no bytes after the header is ignored.
void CFltDefectivePixel::MergePixelBlock(const void* block, uint64_t size) {
    if (!block || size <= 16)
        return;
    const auto* bytes = static_cast<const unsigned char*>(block);
    const uint32_t count = uint32_t(bytes[2]) | uint32_t(bytes[3]) << 8;
    // One to three bytes left over at the end do not make a word and are dropped.
    std::vector<uint32_t> words((size - 16) / 4);
    for (size_t i = 0; i < words.size(); ++i) {
        const unsigned char* w = bytes + 16 + 4 * i;
        // Putting the word together byte by byte gives the same value on any host byte order and
        // needs no alignment of the block.
        words[i] = uint32_t(w[0]) | uint32_t(w[1]) << 8 | uint32_t(w[2]) << 16 | uint32_t(w[3]) << 24;
    }
    std::vector<uint32_t> values;
    bitAlign_.Unpack(words, values, 12, count);
    // Values alternate between x and y; an odd last one has no partner and is skipped. Once
    // AddPixel reports a full list, the rest cannot be stored either.
    for (size_t i = 0; i + 1 < values.size(); i += 2)
        if (!AddPixel(static_cast<int32_t>(values[i]), static_cast<int32_t>(values[i + 1])))
            break;
    CCriticalSectionLock guard(*lock_);
    SortPixelList(*xs_, *ys_);
}

// The counterpart of MergePixelBlock. On failure it logs the reason, returns false and leaves
// `block` as it was, because `block` is first written after the checks have passed.
bool CFltDefectivePixel::BuildPixelBlock(const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
                                         std::vector<unsigned char>& block, LogMsgWriter* log) {
    const size_t n = std::min(xs.size(), ys.size());
    // The header has 16 bits for the number of values, two per pixel: 32767 pixels give 65534 and
    // fit, 32768 give 65536 and do not.
    if (2 * n > 0xFFFF) {
        log->writeError("%s: %zu defective pixels do not fit the stored list.\n",
                        "zk::CFltDefectivePixel::BuildPixelBlock", n);
        return false;
    }
    std::vector<uint32_t> values;
    values.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        // A 12-bit value would silently wrap a larger coordinate.
        if (xs[i] < 0 || xs[i] > 4095 || ys[i] < 0 || ys[i] > 4095) {
            log->writeError("%s: Defective pixel (%d, %d) lies outside 0..4095 and cannot be stored.\n",
                            "zk::CFltDefectivePixel::BuildPixelBlock", xs[i], ys[i]);
            return false;
        }
        values.push_back(static_cast<uint32_t>(xs[i]));
        values.push_back(static_cast<uint32_t>(ys[i]));
    }
    std::vector<uint32_t> words;
    CBitAlign().Pack(values, 12, words);
    block.assign(16 + 4 * words.size(), 0);
    // The header records the width of a value in bits, then the count with its low byte first: 300
    // pixels make 600 values, 0x258, stored as 0x58 and 0x02. Header bytes not set here stay zero.
    block[0] = 12;
    block[2] = static_cast<unsigned char>(values.size());
    block[3] = static_cast<unsigned char>(values.size() >> 8);
    for (size_t i = 0; i < words.size(); ++i)
        for (int b = 0; b < 4; ++b)
            block[16 + 4 * i + b] = static_cast<unsigned char>(words[i] >> (8 * b));
    return true;
}

namespace {

// The detection over one image: integral tables of the channels and the
// tests of one mode.
template <class T>
class Detector {
public:
    // Fills the tables in one pass on the calling thread. Afterwards the object is just read, so
    // line blocks can share it without a lock.
    Detector(const Samples<T>& s, bool bayer, int parity, int a)
        : s_(s)
        , bayer_(bayer)
        , parity_(parity)
        , a_(a) {
        const int planes = bayer ? 3 : s.samples;
        for (int k = 0; k < planes; ++k)
            sums_.emplace_back(s.width, s.height);
        if (bayer)
            for (int k = 0; k < 3; ++k)
                counts_.emplace_back(s.width, s.height);
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x) {
                if (bayer) {
                    const int c = Colour(x, y);
                    for (int k = 0; k < 3; ++k) {
                        // Each colour has a full-size table with zeros at the positions of the
                        // other colours, and counts_ records how many samples really contributed.
                        // A 20 x 20 window then holds 200 green, 100 red and 100 blue samples, and
                        // dividing by 400 would give far too low a mean.
                        sums_[k].Build(x, y, k == c ? s.At(x, y, 0) : 0u);
                        counts_[k].Build(x, y, k == c ? 1u : 0u);
                    }
                } else {
                    for (int k = 0; k < planes; ++k)
                        sums_[k].Build(x, y, s.At(x, y, k));
                }
            }
    }

    int Colour(int x, int y) const { return ColourOfPhase(parity_ ^ (x & 1) ^ ((y & 1) << 1)); }

    // The local mean that applies to sample k of (x, y).
    int64_t Mean(int x, int y, int k) const {
        // The window includes the tested pixel itself, so a strong outlier pulls its own reference
        // slightly towards it. The quotient is rounded down.
        int x0, x1, y0, y1;
        Window(x, s_.width, a_, x0, x1);
        Window(y, s_.height, a_, y0, y1);
        if (bayer_) {
            const int c = Colour(x, y);
            const uint32_t count = counts_[c].Sum(x0, y0, x1, y1);
            return count == 0 ? 0 : sums_[c].Sum(x0, y0, x1, y1) / count;
        }
        const uint32_t count = uint32_t(x1 - x0) * uint32_t(y1 - y0);
        return count == 0 ? 0 : sums_[k].Sum(x0, y0, x1, y1) / count;
    }

    // One sample out of range is enough to mark the whole pixel. The leaky test uses an absolute
    // margin: with mean 100 and `leaky` 30, values from 131 are defective. The hot and cold tests
    // use percent of the mean: with mean 100 and deviation 20, values below 80 are cold and those
    // above 120 hot, while 80 and 120 themselves pass.
    bool Defective(int x, int y, uint32_t mode, int64_t deviation, int64_t leaky) const {
        const int samples = bayer_ ? 1 : s_.samples;
        for (int k = 0; k < samples; ++k) {
            const int64_t v = s_.At(x, y, k);
            const int64_t m = Mean(x, y, k);
            if (mode == CFltDefectivePixel::dpmCalibrateLeakyPixel) {
                if (v > m + leaky)
                    return true;
                continue;
            }
            if ((mode == CFltDefectivePixel::dpmCalibrateColdPixel ||
                 mode == CFltDefectivePixel::dpmCalibrateHotAndColdPixel) &&
                v < (100 - deviation) * m / 100)
                return true;
            if ((mode == CFltDefectivePixel::dpmCalibrateHotPixel ||
                 mode == CFltDefectivePixel::dpmCalibrateHotAndColdPixel) &&
                v > (100 + deviation) * m / 100)
                return true;
        }
        return false;
    }

private:
    Samples<T> s_;
    bool bayer_;
    int parity_;
    int a_;
    std::vector<Integral> sums_;
    std::vector<Integral> counts_;
};

template <class T>
void Detect(CFltDefectivePixel& filter, const Samples<T>& s, bool bayer, int parity, int a, bool serial,
            int offsetX, int offsetY) {
    const Detector<T> detector(s, bayer, parity, a);
    // The settings are read once before the lines are split up, so every block tests with the same
    // limits.
    const uint32_t mode = filter.mode;
    const int64_t deviation = filter.deviation, leaky = filter.leakyLimit;
    auto lines = [&](int first, int count) {
        for (int y = first; y < first + count; ++y)
            for (int x = 0; x < s.width; ++x)
                if (detector.Defective(x, y, mode, deviation, leaky) &&
                    !filter.AddPixel(offsetX + x, offsetY + y))
                    return LineBlockStatus{}; // the list is full: this block stops adding
        return LineBlockStatus{};
    };
    if (serial)
        lines(0, s.height);
    else
        CFltBase::ForEachLineBlock(kDetectFunction, s.width, s.height, lines);
}

} // namespace

void CFltDefectivePixel::DetectDefectivePixels(CImageLayout2D* image, LogMsgWriter* log) {
    {
        // A full list ends the search before any table is built. The lock is released again here
        // because AddPixel takes it for each hit.
        CCriticalSectionLock guard(*lock_);
        if (std::min(xs_->size(), ys_->size()) >= *maximumCount_)
            return;
    }
    const int format = image->GetPixelFormat();
    const Group group = GroupOf(format);
    if (group == Group::None)
        throw EInvalidInputFormat(InvalidFormatText(format, GetName(), ModeName(mode)));
    const int w = image->GetWidth(), h = image->GetHeight();
    if (!image->GetBufferPointer() || w <= 0 || h <= 0)
        return;
    // `a` is half the window side. An image of 16 x 200 gets a = 8 and a 16 x 16 window; from 20 x
    // 20 upwards a is 10. The lower bound of 1 keeps the window from being empty in an image one
    // pixel wide or high.
    int a = std::max(1, std::min(w, h) / 2);
    if (a < 10)
        log->writeWarning(
            "%s(%d): Forcefully decreasing local area size from %dx%d to %dx%d due to small input "
            "image size(%dx%d)!\n",
            kDetectFunction, __LINE__, 10, 10, a, a, w, h);
    else
        a = 10;
    int parity = 0;
    const bool grey = group == Group::Grey1 || group == Group::Grey2;
    // The leaky search treats Bayer data as plain grey, so its mean runs over the samples of all
    // colours in the window.
    const bool bayer = grey && image->GetAttribute(0, parity) && mode != dpmCalibrateLeakyPixel;
    // The grey hot and cold search runs in line order on this thread; with
    // a full list it keeps the first pixels in line order.
    const bool serial = grey && !bayer && mode != dpmCalibrateLeakyPixel;
    int offsetX = 0, offsetY = 0;
    image->GetAttribute(1, offsetX);
    image->GetAttribute(2, offsetY);
    const int samples = grey ? 1 : 3;
    const int pixelPitch = image->GetLayoutBytesPerPixel();
    if (group == Group::Grey1 || group == Group::Colour1)
        Detect(*this,
               Samples<uint8_t>{image->GetBufferPointer(), image->GetLinePitch(0), pixelPitch, samples, w, h},
               bayer, parity, a, serial, offsetX, offsetY);
    else
        Detect(
            *this,
            Samples<uint16_t>{image->GetBufferPointer(), image->GetLinePitch(0), pixelPitch, samples, w, h},
            bayer, parity, a, serial, offsetX, offsetY);
    // Hits from parallel blocks arrive in no fixed order; the replacing modes need the list
    // sorted.
    CCriticalSectionLock guard(*lock_);
    SortPixelList(*xs_, *ys_);
}

CImageLayout2D* CFltDefectivePixel::DoExecute(CDriver* driver, CProcHead*, CImageLayout2D* input) {
    // Detection and replacement both keep the pixel format and work on the input buffer, so the
    // input is also the output. An unknown mode passes the image through unchanged.
    SetOutputFormat(input->GetPixelFormat());
    SetCurrentOutput(input);
    switch (mode) {
    case dpm3x1Average:
    case dpm3x3Median:
    case dpmReplaceDefectivePixelAfter3x3Filter:
        Replace(input);
        break;
    case dpmCalibrateLeakyPixel:
    case dpmCalibrateColdPixel:
    case dpmCalibrateHotPixel:
    case dpmCalibrateHotAndColdPixel:
        DetectDefectivePixels(input, driver->GetLogWriter());
        break;
    default:
        break;
    }
    return input;
}

// ---- replacement ---------------------------------------------------------------------

namespace {

// One listed pixel's neighbourhood: the list entries around it and the image.
template <class T>
struct Replacer {
    Samples<T> s;
    // References to the shared lists: whoever creates a Replacer must hold the lock until Run has
    // returned.
    const std::vector<int32_t>& xs;
    const std::vector<int32_t>& ys;
    size_t n;
    int offsetX, offsetY;

    // The check of j against n lets callers ask for entries beyond the end of the list.
    bool Listed(size_t j, int32_t x, int32_t y) const { return j < n && xs[j] == x && ys[j] == y; }

    // Average of the two neighbours `step` pixels away in the line.
    void Average3x1(size_t i, int rx, int ry, int step) const {
        // x and y are list coordinates, used to look up neighbours; rx and ry are the same pixel
        // inside the image, used to reach samples and test borders.
        const int32_t x = xs[i], y = ys[i];
        const bool leftListed = i > 0 && Listed(i - 1, x - step, y);
        const bool rightListed = Listed(i + 1, x + step, y);
        for (int k = 0; k < s.samples; ++k) {
            T& p = s.At(rx, ry, k);
            if (rx >= step && rx + step < s.width) {
                const T l = s.At(rx - step, ry, k), r = s.At(rx + step, ry, k);
                // Good neighbours of 100 and 103 give 203 >> 1 = 101. If just the left one is
                // listed, the right one is copied. If both are, the left one is taken, because its
                // entry comes earlier in the list and has already been repaired.
                if (!leftListed && !rightListed)
                    p = static_cast<T>((uint32_t(l) + r) >> 1);
                else if (leftListed && !rightListed)
                    p = r;
                else
                    p = l;
            } else if (rx >= step) {
                p = s.At(rx - step, ry, k);
            } else if (rightListed && rx + 2 * step < s.width) {
                // At the left border with a listed right neighbour, the next sample beyond it is
                // used. If that one is listed as well, the pixel keeps its value.
                if (!Listed(i + 2, x + 2 * step, y))
                    p = s.At(rx + 2 * step, ry, k);
            } else if (rx + step < s.width) {
                p = s.At(rx + step, ry, k);
            }
        }
    }

    void Median3x3(int rx, int ry, int step) const {
        for (int k = 0; k < s.samples; ++k) {
            uint32_t values[8];
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    const int nx = rx + dx * step, ny = ry + dy * step;
                    // Neighbours outside the image are left out, so with step 1 in an image of at
                    // least 2 x 2 a corner has three values and a border pixel five. An image of
                    // one pixel has none and stays unchanged.
                    if (nx < 0 || nx >= s.width || ny < 0 || ny >= s.height)
                        continue;
                    values[count++] = s.At(nx, ny, k);
                }
            if (count == 0)
                continue;
            // Insertion sort of at most eight values.
            for (int a = 1; a < count; ++a)
                for (int b = a; b > 0 && values[b - 1] > values[b]; --b)
                    std::swap(values[b - 1], values[b]);
            // An odd count takes the middle value, an even one the mean of the two middle values:
            // with eight sorted values whose fourth and fifth are 14 and 17, the result is 31 >> 1
            // = 15.
            s.At(rx, ry, k) = static_cast<T>(count % 2 ? values[(count - 1) / 2]
                                                       : (values[count / 2 - 1] + values[count / 2]) >> 1);
        }
    }

    // Rewrites the 3 x 3 block around the pixel from the ring at distance 2.
    // Block pixels on a border side, and those whose ring pixels lie outside
    // the image (images 3 pixels wide or high), stay as they are.
    void After3x3Filter(int rx, int ry) const {
        // A 3 x 3 filter run earlier spreads a bad pixel over its eight neighbours, so the ring at
        // distance 2 is the nearest one it did not reach. These flags tell on which sides that
        // ring is missing; left and top win where a narrow image would meet both conditions.
        const bool left = rx < 2, right = !left && rx >= s.width - 2;
        const bool top = ry < 2, bottom = !top && ry >= s.height - 2;
        auto inside = [&](int dx, int dy) {
            const int x = rx + dx, y = ry + dy;
            return x >= 0 && x < s.width && y >= 0 && y < s.height;
        };
        for (int k = 0; k < s.samples; ++k) {
            auto P = [&](int dx, int dy) -> uint32_t { return s.At(rx + dx, ry + dy, k); };
            struct Out {
                int dx, dy;
                bool write;
                uint32_t value;
            } out[9];
            // One centre, up to four sides and up to four corners: the nine entries of `out` are
            // enough.
            int outs = 0;
            // Notes the mean of two ring pixels as the new value of a block pixel. If one of the
            // three positions lies outside the image, the entry is marked as not to be written,
            // and nothing is read for it.
            auto pair = [&](int dx, int dy, int ax, int ay, int bx, int by) {
                const bool ok = inside(dx, dy) && inside(ax, ay) && inside(bx, by);
                out[outs++] = {dx, dy, ok, ok ? (P(ax, ay) + P(bx, by)) >> 1 : 0};
            };
            // The centre: the mean of the ring pixels beside it that are usable.
            {
                uint32_t sum = 0;
                int count = 0;
                const int ring[4][2] = {{0, -2}, {0, 2}, {-2, 0}, {2, 0}};
                const bool side[4] = {top, bottom, left, right};
                for (int r = 0; r < 4; ++r)
                    if (!side[r] && inside(ring[r][0], ring[r][1])) {
                        sum += P(ring[r][0], ring[r][1]);
                        ++count;
                    }
                // A pixel in an image corner has two usable ring pixels, one at a single border
                // three. With none, the sum is 0 and the centre is not written.
                const uint32_t mean =
                    count == 4 ? sum >> 2 : (count == 3 ? sum / 3 : (count == 2 ? sum >> 1 : sum));
                out[outs++] = {0, 0, count > 0, mean};
            }
            // A side pixel takes the two ring pixels diagonally beyond it. At a left or right
            // border the missing one is replaced by the ring pixel straight above the centre; the
            // three calls below do the same for their sides.
            if (!top)
                pair(0, -1, left ? 0 : -1, -2, right ? 0 : 1, -2);
            if (!bottom)
                pair(0, 1, left ? 0 : -1, 2, right ? 0 : 1, 2);
            if (!left)
                pair(-1, 0, -2, top ? 0 : -1, -2, bottom ? 0 : 1);
            if (!right)
                pair(1, 0, 2, top ? 0 : -1, 2, bottom ? 0 : 1);
            // A corner of the block takes the two ring pixels that touch it: (-1, -1) becomes the
            // mean of (-2, -1) and (-1, -2).
            if (!left && !top)
                pair(-1, -1, -2, -1, -1, -2);
            if (!right && !top)
                pair(1, -1, 2, -1, 1, -2);
            if (!left && !bottom)
                pair(-1, 1, -2, 1, -1, 2);
            if (!right && !bottom)
                pair(1, 1, 2, 1, 1, 2);
            // Every value was read above; now write.
            for (int o = 0; o < outs; ++o)
                if (out[o].write)
                    s.At(rx + out[o].dx, ry + out[o].dy, k) = static_cast<T>(out[o].value);
        }
    }

    void Run(uint32_t mode, int step) const {
        // Entry by entry in list order: every run gives the same pixels.
        for (size_t i = 0; i < n; ++i) {
            // Turns list coordinates into image coordinates: entry (100, 50) with offsets 64 and
            // 32 is pixel (36, 18). The difference is taken in 64 bits so that extreme entries
            // cannot overflow, and entries outside the image are skipped. Later entries may read
            // pixels that earlier ones repaired, so the loop cannot be split among threads without
            // changing results.
            const int64_t rx = int64_t(xs[i]) - offsetX, ry = int64_t(ys[i]) - offsetY;
            if (rx < 0 || ry < 0 || rx >= s.width || ry >= s.height)
                continue;
            if (mode == CFltDefectivePixel::dpm3x1Average)
                Average3x1(i, int(rx), int(ry), step);
            else if (mode == CFltDefectivePixel::dpm3x3Median)
                Median3x3(int(rx), int(ry), step);
            else
                After3x3Filter(int(rx), int(ry));
        }
    }
};

} // namespace

void CFltDefectivePixel::Replace(CImageLayout2D* image) {
    // Held until the end of the function, since Replacer reads the lists by reference and another
    // thread adding a pixel could move their storage.
    CCriticalSectionLock guard(*lock_);
    const size_t n = std::min(xs_->size(), ys_->size());
    if (n == 0)
        return;
    const int format = image->GetPixelFormat();
    const Group group = GroupOf(format);
    const bool grey = group == Group::Grey1 || group == Group::Grey2;
    const int w = image->GetWidth(), h = image->GetHeight();
    // This mode accepts colour formats alone, in images of at least 3 x 3 pixels; the other
    // replacing modes also take grey ones. An empty list returns before these checks, so a wrong
    // format goes unreported then.
    if (mode == dpmReplaceDefectivePixelAfter3x3Filter) {
        if (group == Group::None || grey)
            throw EInvalidInputFormat(InvalidFormatText(format, GetName(), ModeName(mode)));
        if (w < 3 || h < 3) {
            char text[256];
            std::snprintf(
                text, sizeof(text),
                "When operating the filter %s in 'ReplaceDefectivePixelAfter3x3Filter' mode the minimum "
                "image size is 3x3. Here we got %ux%u",
                GetName().c_str(), unsigned(w), unsigned(h));
            throw EInvalidInputFormat(text);
        }
    } else if (group == Group::None) {
        throw EInvalidInputFormat(InvalidFormatText(format, GetName(), ModeName(mode)));
    }
    if (!image->GetBufferPointer())
        return;
    int offsetX = 0, offsetY = 0;
    image->GetAttribute(1, offsetX);
    image->GetAttribute(2, offsetY);
    // Bayer data: the next sample of the same colour is two pixels away.
    const int step = grey && image->HasAttribute(0) ? 2 : 1;
    // For colour data three samples are repaired independently of each other, each from the same
    // component of the neighbouring pixels.
    const int samples = grey ? 1 : 3;
    const int pixelPitch = image->GetLayoutBytesPerPixel();
    if (group == Group::Grey1 || group == Group::Colour1)
        Replacer<uint8_t>{{image->GetBufferPointer(), image->GetLinePitch(0), pixelPitch, samples, w, h},
                          *xs_,
                          *ys_,
                          n,
                          offsetX,
                          offsetY}
            .Run(mode, step);
    else
        Replacer<uint16_t>{{image->GetBufferPointer(), image->GetLinePitch(0), pixelPitch, samples, w, h},
                           *xs_,
                           *ys_,
                           n,
                           offsetX,
                           offsetY}
            .Run(mode, step);
}

} // namespace zk
