// Dark-current and flat-field correction through the exports, over the
// simulated camera in Mono8 and Mono12: a calibration over N captured images
// ends with Mode "Off" and a "DAED" block in the step's DeviceSpecificData
// entry; the next images are corrected as computed here from the
// calibration images (a correction calibrated on the pattern flattens it to
// its mean); after saving the settings, reopening and loading them, the same
// pixels come back. Hostile blocks loaded with the settings are refused and
// leave the correction as it was.
#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr int kWidth = 64;
constexpr int kHeight = 8;
constexpr int kImages = 3;

// One captured image as plain numbers, row by row without line padding, so the same arithmetic
// serves 8-bit and 12-bit cameras.
struct Image {
    int bytesPerPixel = 1;
    std::vector<uint32_t> pixels; // kWidth x kHeight
};

struct Case {
    const char* step;   // the step's list
    const char* entry;  // its DeviceSpecificData entry
    const char* format; // the camera's PixelFormat
    int bits;
};

// GoogleTest finds this by argument-dependent lookup and prints the step and format in its
// messages instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.step << " " << c.format;
}

class CorrectionsThroughTheExports : public testing::TestWithParam<Case> {
protected:
    CorrectionsThroughTheExports() { Restart(); }
    // The device goes before the host it was opened from, and the old host before the new one is
    // made. What a later LoadSettings brings back must therefore have outlived both objects.
    // Enumerate has to run before Open selects the camera.
    void Restart() {
        device_.reset();
        host_.reset();
        host_ = std::make_unique<zkhost::Host>();
        host_->Enumerate();
    }
    // The geometry is set here on each opening, because CorrectionFrom indexes exactly 64 x 8 =
    // 512 pixels per image.
    void Open() {
        device_ = host_->Open(host_->SelectDevice(kCamera));
        device_->Set("PixelFormat", GetParam().format);
        device_->Set("Width", std::to_string(kWidth));
        device_->Set("Height", std::to_string(kHeight));
    }
    int32_t Call(const std::string& method, const std::vector<zkhost::MethodArg>& args = {}) {
        return device_->Call(method, args).value;
    }
    std::string Step(const std::string& name) const {
        return std::string("ImagingSubsystem/Setting/Base/ImageProcessing/") + GetParam().step + "/" + name;
    }
    std::string EntryPath() const {
        return std::string("ImagingSubsystem/DeviceSpecificData/") + GetParam().entry;
    }
    // Queues `count` requests (each prepared with the setting as it is at
    // that moment) and returns their images in capture order.
    std::vector<Image> Capture(int count) {
        for (int i = 0; i < count; ++i)
            EXPECT_GE(Call("ImageRequestSingle@ii", {0}), 0) << prop::LastErrorText();
        EXPECT_EQ(Call("Methods/AcquisitionStart@i"), 0);
        std::vector<Image> images;
        // A timeout ends the loop early and returns fewer images than asked for, so callers check
        // the count before they index the result.
        for (int i = 0; i < count; ++i) {
            const int32_t n = Call("ImageRequestWaitFor@iii", {5000, 0});
            if (n < 0) {
                ADD_FAILURE() << "no image within 5 s";
                break;
            }
            const std::string entry = "Requests/Entry " + std::to_string(n) + "/Image/";
            const int32_t pitch = prop::ReadInt(device_->Resolve(entry + "LinePitch"));
            const auto* data =
                static_cast<const uint8_t*>(prop::ReadPointer(device_->Resolve(entry + "Data")));
            Image image;
            image.bytesPerPixel = GetParam().bits > 8 ? 2 : 1;
            EXPECT_NE(data, nullptr);
            EXPECT_EQ(prop::ReadInt(device_->Resolve(entry + "Width")), kWidth);
            EXPECT_EQ(prop::ReadInt(device_->Resolve(entry + "Height")), kHeight);
            for (int y = 0; data && y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    const uint8_t* p = data + y * pitch + x * image.bytesPerPixel;
                    // Mono12 samples arrive as two bytes, low byte first: 0x34, 0x02 becomes 0x234
                    // = 564.
                    image.pixels.push_back(image.bytesPerPixel == 2 ? uint32_t(p[0] | p[1] << 8) : p[0]);
                }
            images.push_back(image);
            // The pixels have been copied by now, so the request's memory is no longer needed.
            EXPECT_EQ(Call("ImageRequestUnlock@ii", {n}), 0);
        }
        EXPECT_EQ(Call("Methods/AcquisitionStop@i"), 0);
        return images;
    }

    // The correction values the calibration images give, computed here.
    std::vector<int32_t> CorrectionFrom(const std::vector<Image>& calibration) const {
        const size_t n = size_t(kWidth) * kHeight;
        // The number of grey levels, 256 for Mono8 and 4096 for Mono12. It also serves as the gain
        // that means a factor of 1.
        const uint32_t range = 1u << GetParam().bits;
        std::vector<uint32_t> average(n);
        for (size_t i = 0; i < n; ++i) {
            uint64_t sum = 0;
            for (const Image& image : calibration)
                sum += image.pixels[i];
            // Integer division drops the fraction: 10, 11 and 11 average to 32 / 3 = 10. The exact
            // comparison later depends on this truncation.
            average[i] = uint32_t(sum / calibration.size());
        }
        uint64_t total = 0;
        for (uint32_t a : average)
            total += std::min(a, range - 1);
        const uint64_t mean = total / n;
        std::vector<int32_t> correction(n);
        for (size_t i = 0; i < n; ++i) {
            if (IsDark()) {
                // Signed, since a pixel darker than the mean gets a negative value. With average
                // 100 and mean 127 it is -27, and subtracting that lifts 100 to 127.
                correction[i] = int32_t(average[i]) - int32_t(mean);
            } else {
                const uint64_t m = mean == 0 ? 1 : mean;
                // A fixed-point gain with as many fraction bits as the pixel has. In Mono8, mean
                // 127 and average 100 give 127 * 256 / 100 = 325. A zero mean or average counts as
                // 1, which avoids a division by zero and a gain of 0 for the whole image.
                const uint64_t gain = m * range / (average[i] == 0 ? 1 : average[i]);
                // The limit matters for very dark pixels: in Mono12 a mean of 2000 over an average
                // of 0 gives 8192000, which is held at 65535, a factor of just under 16.
                correction[i] = int32_t(std::min<uint64_t>(gain, 0xFFFF)); // stored as 16 bits
            }
        }
        return correction;
    }
    std::vector<uint32_t> Corrected(const Image& image, const std::vector<int32_t>& correction) const {
        const int64_t max = (int64_t(1) << GetParam().bits) - 1;
        std::vector<uint32_t> out(image.pixels.size());
        for (size_t i = 0; i < out.size(); ++i) {
            const int64_t p = image.pixels[i];
            // The dark step can leave the range at both ends, the gain only at the top because it
            // is never negative. The shift truncates: 100 * 325 >> 8 = 126, one below the mean of
            // 127, so a flattened image may sit slightly under it.
            out[i] = uint32_t(IsDark() ? std::clamp<int64_t>(p - correction[i], 0, max)
                                       : std::min<int64_t>((p * correction[i]) >> GetParam().bits, max));
        }
        return out;
    }
    bool IsDark() const { return std::string(GetParam().step) == "DarkCurrentFilter"; }

    void ExpectPixels(const Image& got, const std::vector<uint32_t>& expected, const std::string& what) {
        // A fatal check leaves only this method, not the calling test, but it keeps the loop from
        // indexing past the shorter vector.
        ASSERT_EQ(got.pixels.size(), expected.size()) << what;
        int wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i)
            if (got.pixels[i] != expected[i] && ++wrong <= 5)
                ADD_FAILURE() << what << ": pixel (" << i % kWidth << ", " << i / kWidth << ") is "
                              << got.pixels[i] << " instead of " << expected[i];
        EXPECT_EQ(wrong, 0) << what;
    }

    // Reads a little-endian 32-bit value, highest byte first, so 40 00 00 00 in hex gives 64. A
    // position beyond the block throws from at() instead of reading outside it.
    static uint32_t Word(const std::string& bytes, size_t at) {
        uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | uint8_t(bytes.at(at + size_t(i)));
        return v;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    // Set once per test and untouched by Restart, so the settings saved by the first host are
    // looked up in the same directory by the second.
    zktest::ScopedEnv data_{"HALVORA_ACQUIRE_DATA_DIR", zktest::MakeTempDirectory("e2e-corrections")};
    std::unique_ptr<zkhost::Host> host_;
    std::unique_ptr<zkhost::Device> device_;
};

TEST_P(CorrectionsThroughTheExports, CalibrationIsStoredAppliedAndRestoredWithTheSettings) {
    Open();
    device_->Set(Step("CalibrationImageCount"), std::to_string(kImages));
    // Must precede Capture, because each request takes the setting as it is when queued.
    device_->Set(Step("Mode"), "Calibrate");
    const std::vector<Image> calibration = Capture(kImages);
    ASSERT_EQ(calibration.size(), size_t(kImages));
    EXPECT_EQ(device_->Get(Step("Mode")), "Off") << "the last calibration image switches the step off";

    const std::string block = prop::ReadString(device_->Resolve(EntryPath()));
    // The smallest size that holds 8 bytes of tag and length, 272 of header and one 16-bit value
    // per pixel: 8 + 272 + 1024 = 1304. It also keeps the fixed offsets read and altered below
    // inside the block.
    ASSERT_GE(block.size(), 8u + 272u + 2u * kWidth * kHeight);
    EXPECT_EQ(block.substr(0, 4), "DAED");
    EXPECT_EQ(Word(block, 4), 8u);
    EXPECT_EQ(Word(block, 8), uint32_t(kWidth));
    EXPECT_EQ(Word(block, 12), uint32_t(kHeight));
    EXPECT_EQ(Word(block, 16), 11u) << "Mono32";

    const std::vector<int32_t> correction = CorrectionFrom(calibration);
    device_->Set(Step("Mode"), "On");
    std::vector<Image> corrected = Capture(1);
    ASSERT_EQ(corrected.size(), 1u);
    std::vector<uint32_t> expected = Corrected(calibration[0], correction);
    // Beyond the frame number in the first 8 bytes every image is the
    // pattern, which the calibration turned into its mean (or close to it
    // where values saturate); compare there exactly.
    const size_t skip = 8 / size_t(corrected[0].bytesPerPixel);
    // Drops the pixels that hold the frame number: 8 of them in Mono8, 4 in Mono12. Expected and
    // captured pixels must both pass through it to stay aligned.
    auto tail = [&](const std::vector<uint32_t>& v) {
        return std::vector<uint32_t>(v.begin() + long(skip), v.end());
    };
    // Without this, a correction that did nothing could pass the comparison below.
    ASSERT_NE(tail(expected), tail(calibration[0].pixels)) << "the correction must change the pattern";
    Image got;
    got.pixels = tail(corrected[0].pixels);
    ExpectPixels(got, tail(expected), "after the calibration");

    ASSERT_EQ(Call("SaveSettings@isii", {"Corrections", 0, 1}), 0) << prop::LastErrorText();
    Restart();
    Open();
    ASSERT_EQ(Call("LoadSettings@isii", {"Corrections", 0, 1}), 0) << prop::LastErrorText();
    // The whole block is compared, zero bytes included, since std::string carries its own length.
    EXPECT_EQ(prop::ReadString(device_->Resolve(EntryPath())), block)
        << "the block is stored with the settings";
    device_->Set(Step("Mode"), "On");
    corrected = Capture(1);
    ASSERT_EQ(corrected.size(), 1u);
    got.pixels = tail(corrected[0].pixels);
    ExpectPixels(got, tail(expected), "after saving, reopening and loading");

    // Hostile blocks written into the entry and loaded with the settings are
    // refused; the correction in use stays.
    struct Hostile {
        const char* fault;
        std::string bytes;
    };
    std::string tooManyAttributes = block;
    // Offset 20 is the low byte of the attribute count; 33 is the first value above the limit of
    // 32.
    tooManyAttributes[20] = char(33);
    std::string biggerThanItsData = block;
    // Byte 9 is the second byte of the little-endian width at offset 8, so it adds 0x10 * 256 =
    // 4096. The block then claims 4160 x 8 = 33280 samples but carries 512.
    biggerThanItsData[9] = char(0x10); // width 64 + 4096
    // Keeps the first 8 bytes and only 100 of the 272 header bytes.
    std::string shortHeader = block.substr(0, 8 + 100);
    std::string hugeHeaderLength = block;
    // The top byte of the length at offset 4, turning 8 into 0x7F000008, which is still positive
    // as a signed number.
    hugeHeaderLength[7] = char(0x7F);
    const Hostile hostile[] = {
        {"an attribute count above 32 reads past the header", tooManyAttributes},
        {"a geometry larger than the samples overflows the image", biggerThanItsData},
        {"a payload shorter than the header", shortHeader},
        {"a header length beyond the block", hugeHeaderLength},
        {"an unknown tag", std::string("XXXX\x08\0\0\0", 8) + block.substr(8)},
    };
    // Saving and loading must both report success even though the block is refused, so the refusal
    // shows only in the pixels. The same expected values serve each round, which also proves that
    // an earlier block left nothing behind.
    for (const Hostile& h : hostile) {
        prop::WriteString(device_->Resolve(EntryPath()), h.bytes);
        ASSERT_EQ(Call("SaveSettings@isii", {"Hostile", 0, 1}), 0) << prop::LastErrorText();
        ASSERT_EQ(Call("LoadSettings@isii", {"Hostile", 0, 1}), 0)
            << h.fault << ": " << prop::LastErrorText();
        device_->Set(Step("Mode"), "On");
        corrected = Capture(1);
        ASSERT_EQ(corrected.size(), 1u) << h.fault;
        got.pixels = tail(corrected[0].pixels);
        ExpectPixels(got, tail(expected), h.fault);
    }
}

INSTANTIATE_TEST_SUITE_P(StepsAndFormats, CorrectionsThroughTheExports,
                         testing::Values(Case{"DarkCurrentFilter", "DarkCurrentFilterParameter", "Mono8", 8},
                                         Case{"DarkCurrentFilter", "DarkCurrentFilterParameter", "Mono12",
                                              12},
                                         Case{"FlatFieldFilter", "FlatFieldFilterParameter", "Mono8", 8},
                                         Case{"FlatFieldFilter", "FlatFieldFilterParameter", "Mono12", 12}),
                         [](const testing::TestParamInfo<Case>& info) {
                             // Gives names such as DarkMono8 and FlatMono12. GoogleTest requires
                             // them to be unique, and four letters are enough to tell the two
                             // steps apart.
                             return std::string(info.param.step).substr(0, 4) + info.param.format;
                         });

} // namespace
