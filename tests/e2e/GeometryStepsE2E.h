// What the end-to-end tests of the geometry and reformatting steps share:
// the simulated camera opened through the host library, one captured image
// read back from the request's "Image" list, and the camera's pattern as the
// test expects it (rendered here from the pattern's formulas, with the bytes
// that carry the frame number marked unknown).
#pragma once

#include "host/Host.h"
#include "host/Methods.h"
#include "propstore/PropClient.h"
#include "simproducer/TestPattern.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace geometrye2e {

namespace prop = zk::prop;

constexpr const char* kCamera = "SC000001";
constexpr const char* kImageProcessing = "ImagingSubsystem/Setting/Base/ImageProcessing/";
constexpr const char* kDestination = "ImagingSubsystem/Setting/Base/ImageDestination/";
constexpr const char* kRequestControl = "ImagingSubsystem/ImageRequestCtrl/Base/";
constexpr int kUnknown = -1;

// Buffer pixel formats the tests meet.
enum : int32_t {
    Mono8 = 1,
    Mono16 = 2,
    RGBx888Packed = 3,
    YUV422Packed = 4,
    Mono12 = 7,
    RGB888Packed = 9, // blue, green, red bytes
    BGR888Packed = 22 // red, green, blue bytes
};

struct CameraFormat {
    const char* name;
    uint64_t pfnc;
    int bytesPerPixel; // of the delivered buffer
};
constexpr CameraFormat kMono8{"Mono8", 0x01080001, 1};
constexpr CameraFormat kRGB8{"RGB8", 0x02180014, 3};
constexpr CameraFormat kBayerGR8{"BayerGR8", 0x01080008, 1};
constexpr CameraFormat kBayerRG8{"BayerRG8", 0x01080009, 1};
constexpr CameraFormat kBayerGB8{"BayerGB8", 0x0108000A, 1};
constexpr CameraFormat kBayerBG8{"BayerBG8", 0x0108000B, 1};
constexpr CameraFormat kMono12{"Mono12", 0x01100005, 2};
constexpr CameraFormat kYUV422{"YUV422_8", 0x02100032, 2};

// Bytes per pixel; `values` line by line without padding, kUnknown where the
// camera writes the frame number.
struct Picture {
    int width = 0;
    int height = 0;
    int bytesPerPixel = 1;
    std::vector<int> values;

    int At(int x, int y, int byte = 0) const {
        return values.at(size_t((int64_t(y) * width + x) * bytesPerPixel + byte));
    }
    int& At(int x, int y, int byte = 0) {
        return values.at(size_t((int64_t(y) * width + x) * bytesPerPixel + byte));
    }
};

// The camera's image as it leaves the camera.
inline Picture CameraPicture(const CameraFormat& f, int width, int height) {
    std::vector<uint8_t> raw(zksim::ImageBytes(f.pfnc, uint32_t(width), uint32_t(height)));
    zksim::RenderPattern(f.pfnc, uint32_t(width), uint32_t(height), 0, 0, raw.data());
    Picture p{width, height, f.bytesPerPixel, std::vector<int>(raw.begin(), raw.end())};
    for (size_t i = 0; i < 8 && i < p.values.size(); ++i)
        p.values[i] = kUnknown;
    return p;
}

// The image as delivered.
struct Image {
    int32_t result = -1;
    int32_t format = -1;
    int32_t width = 0;
    int32_t height = 0;
    int32_t linePitch = 0;
    int32_t bayerParity = -2;
    int32_t channelCount = 0;
    std::vector<uint8_t> bytes;
    // "ImageProcessingResults" by step name ("NotActive", "Applied", ...).
    std::map<std::string, std::string> steps;

    int Byte(int x, int y, int byteInPixel, int bytesPerPixel) const {
        return bytes.at(size_t(int64_t(y) * linePitch + int64_t(x) * bytesPerPixel + byteInPixel));
    }
};

// Compares every byte the expectation knows; reports the first few wrong
// ones with their position.
inline void ExpectPicture(const Image& image, const Picture& expected, int tolerance = 0) {
    ASSERT_EQ(image.width, expected.width);
    ASSERT_EQ(image.height, expected.height);
    ASSERT_GE(int64_t(image.bytes.size()), int64_t(image.linePitch) * (expected.height - 1) +
                                               int64_t(expected.width) * expected.bytesPerPixel);
    int wrong = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            for (int b = 0; b < expected.bytesPerPixel; ++b) {
                const int want = expected.At(x, y, b);
                if (want == kUnknown)
                    continue;
                const int got = image.Byte(x, y, b, expected.bytesPerPixel);
                if (std::abs(got - want) > tolerance && ++wrong <= 5)
                    ADD_FAILURE() << "(" << x << ", " << y << ") byte " << b << ": " << got << " instead of "
                                  << want;
            }
    EXPECT_EQ(wrong, 0) << "wrong bytes";
}

class StepsThroughTheExports : public testing::Test {
protected:
    StepsThroughTheExports() { host_.Enumerate(); }

    // The camera in that format and size.
    std::unique_ptr<zkhost::Device> Open(const CameraFormat& f, int width, int height) {
        std::unique_ptr<zkhost::Device> device;
        for (const zkhost::DeviceInfo& info : host_.Devices())
            if (info.serial == kCamera)
                device = host_.Open(info);
        if (!device) {
            ADD_FAILURE() << "no device " << kCamera;
            return nullptr;
        }
        device->Set("PixelFormat", f.name);
        device->Set("Width", std::to_string(width));
        device->Set("Height", std::to_string(height));
        // Mosaic data stays a mosaic here: these tests check the raw pixels
        // and the parity the geometry steps hand on.
        if (std::string(f.name).rfind("Bayer", 0) == 0)
            device->Set("ImagingSubsystem/Setting/Base/ImageProcessing/ColorProcessing", "Raw");
        return device;
    }

    static int32_t Call(zkhost::Device& device, const std::string& method,
                        const std::vector<zkhost::MethodArg>& args) {
        return zkhost::CallMethod(device.Resolve(method), args).value;
    }
    static void Set(zkhost::Device& device, const std::string& path, const std::string& value) {
        device.Set(path, value);
        ASSERT_EQ(device.Get(path), value) << path;
    }

    static Image ReadImage(zkhost::Device& device, const std::string& request) {
        Image image;
        const std::string entry = request + "Image/";
        image.result = prop::ReadInt(device.Resolve(request + "Result"));
        image.format = prop::ReadInt(device.Resolve(entry + "PixelFormat"));
        image.width = prop::ReadInt(device.Resolve(entry + "Width"));
        image.height = prop::ReadInt(device.Resolve(entry + "Height"));
        image.linePitch = prop::ReadInt(device.Resolve(entry + "LinePitch"));
        image.bayerParity = prop::ReadInt(device.Resolve(entry + "BayerMosaicParity"));
        image.channelCount = prop::ReadInt(device.Resolve(entry + "ChannelCount"));
        const auto* data = static_cast<const uint8_t*>(prop::ReadPointer(device.Resolve(entry + "Data")));
        const int32_t size = prop::ReadInt(device.Resolve(entry + "Size"));
        if (data && size > 0)
            image.bytes.assign(data, data + size);
        for (const char* step : {"FormatReinterpreter", "PolarizedDataExtraction", "Mirror", "SoftScaler",
                                 "ChannelSplit", "WatermarkGenerator", "Rotation", "FormatConvert", "Buffer"})
            image.steps[step] = device.Get(request + "Info/ImageProcessingResults/" + step);
        return image;
    }

    // One image through the request methods; the request is unlocked again.
    Image Capture(zkhost::Device& device) {
        Image image;
        EXPECT_GE(Call(device, "ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call(device, "Methods/AcquisitionStart@i", {}), 0);
        const int32_t n = Call(device, "ImageRequestWaitFor@iii", {5000, 0});
        EXPECT_GE(n, 0) << "no image within 5 s";
        if (n >= 0) {
            image = ReadImage(device, "Requests/Entry " + std::to_string(n) + "/");
            EXPECT_EQ(Call(device, "ImageRequestUnlock@ii", {n}), 0);
        }
        EXPECT_EQ(Call(device, "Methods/AcquisitionStop@i", {}), 0);
        return image;
    }

    // The geometry an "UpdateBufferLayout" request reports for the setting.
    struct Layout {
        int32_t status = -1;
        int32_t format = -1;
        int32_t width = 0;
        int32_t height = 0;
    };
    static Layout LayoutRequest(zkhost::Device& device) {
        Layout layout;
        const std::string mode = std::string(kRequestControl) + "Mode";
        const std::string before = device.Get(mode);
        device.Set(mode, "UpdateBufferLayout");
        layout.status = Call(device, "ImageRequestSingle@ii", {0});
        const std::string image = "Info/CurrentRequestLayout/Image/";
        layout.format = prop::ReadInt(device.Resolve(image + "PixelFormat"));
        layout.width = prop::ReadInt(device.Resolve(image + "Width"));
        layout.height = prop::ReadInt(device.Resolve(image + "Height"));
        device.Set(mode, before);
        return layout;
    }
    static bool Hidden(zkhost::Device& device, const std::string& path) {
        return (prop::Flags(device.Resolve(path)) & ZKPROP_FLAG_INVISIBLE) != 0;
    }

    zktest::ScopedEnv path_{"GENICAM_GENTL64_PATH", zktest::ProducerDirectory()};
    zkhost::Host host_;
};

} // namespace geometrye2e
