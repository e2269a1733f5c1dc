// The soft scaler and the rotation through the exports: sizes and pixels of
// the delivered images against a resize and a rotation computed here from
// the camera's pattern (pixel-centre mapping with nearest, linear and (1, 1)
// cubic taps and replicated edges; the inverse of the counter-clockwise
// rotation into the bounding box, nearest source pixel, 0 outside), the
// layout requests' geometry, and an application buffer too small for the
// rotated image.
#include "GeometryStepsE2E.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace geometrye2e;

const std::string kRotation = std::string(kImageProcessing) + "Rotation/";

// ---- resize ---------------------------------------------------------------------------------------

enum class Method { Nearest, Linear, Cubic };

// With B = C = 1 the inner branch reduces to (4 - 3x^3) / 6 and the outer one to (-7x^3 + 36x^2 -
// 60x + 32) / 6. Both give 1/6 at x = 1, and the outer one reaches 0 at x = 2, so the curve has no
// jumps.
double CubicWeight(double x) {
    // The (B, C) family with B = C = 1.
    constexpr double b = 1.0, c = 1.0;
    // The kernel is symmetric, so callers may pass signed distances; Taps does so for the samples
    // to the right of the position.
    x = std::fabs(x);
    if (x < 1)
        return ((12 - 9 * b - 6 * c) * x * x * x + (-18 + 12 * b + 6 * c) * x * x + (6 - 2 * b)) / 6;
    // This part is partly negative: x = 1.5 gives about -0.104. A resized value can therefore
    // leave 0..255, which is why Resized clamps its sums.
    if (x < 2)
        return ((-b - 6 * c) * x * x * x + (6 * b + 30 * c) * x * x + (-12 * b - 48 * c) * x +
                (8 * b + 24 * c)) /
               6;
    // Nothing at a distance of 2 or more contributes, so four neighbouring samples are enough in
    // Taps.
    return 0;
}

// The source positions and weights of destination position d along one
// axis of `length` source samples.
std::vector<std::pair<int, double>> Taps(int d, int length, int dstLength, Method m) {
    // Pixel centres lie at half positions, hence the two halves. Halving 640 to 320 puts d = 0 at
    // 0.5 * 2 - 0.5 = 0.5; equal lengths give pos = d exactly.
    const double pos = (d + 0.5) * length / dstLength - 0.5;
    // Positions outside the axis fall back to its first or last sample. Enlarging 640 to 800 puts
    // d = 0 at -0.1, so linear asks for samples -1 and 0 and gets sample 0 twice, with weights 0.1
    // and 0.9.
    auto clamp = [&](long long i) { return int(std::clamp<long long>(i, 0, length - 1)); };
    // A tie goes to the higher sample: the 0.5 of a halving becomes floor(1.0) = 1, so nearest
    // halving picks samples 1, 3, 5 and so on.
    if (m == Method::Nearest)
        return {{clamp((long long)std::floor(pos + 0.5)), 1.0}};
    // floor and not a cast, because pos can be negative and a cast would round towards zero,
    // leaving t below 0.
    const double fl = std::floor(pos), t = pos - fl;
    if (m == Method::Linear)
        return {{clamp((long long)fl), 1 - t}, {clamp((long long)fl + 1), t}};
    std::vector<std::pair<int, double>> taps;
    // The taps run from fl - 1 to fl + 2. With t = 0 their weights are 1/6, 4/6, 1/6 and 0, so
    // cubic blends neighbours even at an unchanged size. Samples clamped to the same index stay
    // separate entries whose weights add up.
    for (int k = 0; k < 4; ++k)
        taps.push_back({clamp((long long)fl + k - 1), CubicWeight(t - (k - 1))});
    return taps;
}

// The area (x0, y0, w, h) of `in` resized to dw x dh; unknown wherever a
// weighted tap is unknown.
Picture Resized(const Picture& in, int x0, int y0, int w, int h, int dw, int dh, Method m) {
    Picture out{dw, dh, in.bytesPerPixel, std::vector<int>(size_t(dw) * dh * in.bytesPerPixel)};
    for (int y = 0; y < dh; ++y) {
        // The taps are relative to the area and clamped to its w and h before x0 and y0 are added.
        // Edges are thus replicated at the area's own border, and pixels of `in` outside the area
        // are not read.
        const auto ty = Taps(y, h, dh, m);
        for (int x = 0; x < dw; ++x) {
            const auto tx = Taps(x, w, dw, m);
            for (int b = 0; b < in.bytesPerPixel; ++b) {
                double v = 0;
                bool known = true;
                for (const auto& [sy, wy] : ty)
                    for (const auto& [sx, wx] : tx) {
                        const int s = in.At(x0 + sx, y0 + sy, b);
                        // An unknown sample with weight 0 does no harm, as with linear at t = 0,
                        // where the second tap adds nothing; only a tap that really contributes
                        // makes the result unknown.
                        if (s == kUnknown && wx * wy != 0)
                            known = false;
                        v += wx * wy * s;
                    }
                // Rounding comes once, after both axes are summed. nearbyint follows the current
                // rounding mode, by default ties to even, so 2.5 becomes 2 and 3.5 becomes 4.
                out.At(x, y, b) = known ? int(std::clamp(std::nearbyint(v), 0.0, 255.0)) : kUnknown;
            }
        }
    }
    return out;
}

// The rotation of `in` by `degrees` counter-clockwise into its bounding box.
Picture Rotated(const Picture& in, double degrees) {
    // Image rows grow downwards, so the counter-clockwise turn is x' = x * c + y * s and y' = -x *
    // s + y * c. At 90 degrees the top right pixel of a 48 x 20 image, (47, 0), goes to (0, -47),
    // the top left of the box.
    double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    // Quarter turns keep the pixel grid.
    if (std::fmod(degrees, 90.0) == 0) {
        // cos and sin of a quarter turn in floating point are not exactly 0, and the tiny rest
        // could tip the truncated box size or a source position. 270 gives q = 3, and 360 gives 4
        // % 4 = 0, the same as no turn.
        const int q = int(degrees / 90) % 4;
        c = q == 0 ? 1 : q == 2 ? -1 : 0;
        s = q == 1 ? 1 : q == 3 ? -1 : 0;
    }
    // The box is spanned by the turned centres of the four corner pixels. Its minimum can be
    // negative and is added back to each output position before the inverse mapping.
    double minX = 1e300, maxX = -1e300, minY = 1e300, maxY = -1e300;
    for (const int cx : {0, in.width - 1})
        for (const int cy : {0, in.height - 1}) {
            const double x = cx * c + cy * s, y = -cx * s + cy * c;
            minX = std::min(minX, x), maxX = std::max(maxX, x);
            minY = std::min(minY, y), maxY = std::max(maxY, y);
        }
    // The spans are distances between pixel centres, so one is added to count pixels. For 48 x 20,
    // 90 degrees spans 19 and 47 and gives 20 x 48; 45 degrees spans 66 * 0.7071 = 46.67 both ways
    // and gives 47 x 47.
    const int w = int(maxX - minX) + 1, h = int(maxY - minY) + 1;
    Picture out{w, h, in.bytesPerPixel, std::vector<int>(size_t(w) * h * in.bytesPerPixel, 0)};
    for (int Y = 0; Y < h; ++Y)
        for (int X = 0; X < w; ++X) {
            const double u = X + minX, v = Y + minY;
            // The inverse of the corner mapping above; the signs of the s terms must stay opposite
            // to those there.
            const double x = u * c - v * s, y = u * s + v * c;
            // A position on a rounding boundary may go either way.
            const bool ambiguous =
                std::fabs(x - std::floor(x) - 0.5) < 1e-6 || std::fabs(y - std::floor(y) - 0.5) < 1e-6;
            // floor before lround sends ties upwards, also for negative positions: -0.5 becomes 0,
            // where lround alone would give -1.
            const long sx = std::lround(std::floor(x + 0.5)), sy = std::lround(std::floor(y + 0.5));
            const bool inside = sx >= 0 && sx < in.width && sy >= 0 && sy < in.height;
            for (int b = 0; b < in.bytesPerPixel; ++b)
                out.At(X, Y, b) = ambiguous ? kUnknown : inside ? in.At(int(sx), int(sy), b) : 0;
        }
    return out;
}

// ---- scaler ------------------------------------------------------------------------------------------

constexpr int kCameraWidth = 640;
// The clipped areas in kScalerRows are worked out for this camera size by hand and have to change
// with it.
constexpr int kCameraHeight = 480;

// One resize case. `interpolation` is written to the device and `method` drives the expected
// picture, so the two must name the same filter. The AOI as written goes to the device, the
// clipped one to Resized.
struct ScalerRow {
    const char* fault;
    const char* interpolation;
    Method method;
    int width, height;
    bool aoi;
    int x, y, w, h;     // the AOI as written
    int cx, cy, cw, ch; // the AOI clipped to the image
};

// Rows without an AOI carry the whole 640 x 480 image as their clipped area. The last row starts
// at (600, 400) and asks for 320 x 240, of which 640 - 600 = 40 columns and 480 - 400 = 80 rows
// lie in the image.
const ScalerRow kScalerRows[] = {
    {"a same-size nearest resize is no copy", "NearestNeighbor", Method::Nearest, 640, 480, false, 0, 0, 0, 0,
     0, 0, 640, 480},
    {"nearest halving takes the wrong pixels", "NearestNeighbor", Method::Nearest, 320, 240, false, 0, 0, 0,
     0, 0, 0, 640, 480},
    {"linear halving is off", "Linear", Method::Linear, 320, 240, false, 0, 0, 0, 0, 0, 0, 640, 480},
    {"cubic halving is off", "Cubic", Method::Cubic, 320, 240, false, 0, 0, 0, 0, 0, 0, 640, 480},
    {"linear enlarging is off", "Linear", Method::Linear, 800, 600, false, 0, 0, 0, 0, 0, 0, 640, 480},
    {"the AOI is not the source", "Linear", Method::Linear, 320, 240, true, 100, 50, 200, 150, 100, 50, 200,
     150},
    {"a cubic AOI resize is off", "Cubic", Method::Cubic, 64, 48, true, 17, 9, 100, 60, 17, 9, 100, 60},
    {"an AOI beyond the image is not clipped to it", "NearestNeighbor", Method::Nearest, 320, 240, true, 600,
     400, 320, 240, 600, 400, 40, 80},
};

class ScalerThroughTheExports : public StepsThroughTheExports,
                                public testing::WithParamInterface<CameraFormat> {};

// All rows run on one device, so a row starts from what the previous one wrote. Each therefore
// writes the filter, the size and the AOI switch, and the AOI's numbers when it is switched on.
TEST_P(ScalerThroughTheExports, SizesAndPixelsFollowTheResize) {
    const CameraFormat& f = GetParam();
    const std::unique_ptr<zkhost::Device> device = Open(f, kCameraWidth, kCameraHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(f, kCameraWidth, kCameraHeight);
    {
        SCOPED_TRACE("ScalerMode Off");
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.steps.at("SoftScaler"), "NotActive");
        ExpectPicture(image, camera);
    }
    Set(*device, std::string(kDestination) + "ScalerMode", "On");
    for (const ScalerRow& row : kScalerRows) {
        SCOPED_TRACE(row.fault);
        Set(*device, std::string(kDestination) + "ScalerInterpolationMode", row.interpolation);
        Set(*device, std::string(kDestination) + "ImageWidth", std::to_string(row.width));
        Set(*device, std::string(kDestination) + "ImageHeight", std::to_string(row.height));
        Set(*device, std::string(kDestination) + "ScalerAoiEnable", row.aoi ? "On" : "Off");
        if (row.aoi) {
            const std::string aoi = std::string(kDestination) + "ScalerAoi/";
            Set(*device, aoi + "X", std::to_string(row.x));
            Set(*device, aoi + "Y", std::to_string(row.y));
            Set(*device, aoi + "W", std::to_string(row.w));
            Set(*device, aoi + "H", std::to_string(row.h));
        }
        // The layout request comes before the capture, so its geometry is what the settings
        // predict and not a result of this row's image.
        const Layout layout = LayoutRequest(*device);
        EXPECT_EQ(layout.status, 0);
        EXPECT_EQ(layout.width, row.width) << "the layout request's width";
        EXPECT_EQ(layout.height, row.height) << "the layout request's height";
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        // The first row asks for the camera's own size, so the step is expected to count as
        // applied even when no pixel changes.
        EXPECT_EQ(image.steps.at("SoftScaler"), "Applied");
        ExpectPicture(image,
                      Resized(camera, row.cx, row.cy, row.cw, row.ch, row.width, row.height, row.method), 1);
    }
}

// The format's name becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Formats, ScalerThroughTheExports, testing::Values(kMono8, kRGB8),
                         [](const testing::TestParamInfo<CameraFormat>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StepsThroughTheExports, ScalerLimitsAndVisibility) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 64, 48);
    ASSERT_TRUE(device);
    const std::string d = kDestination;
    struct Limit {
        std::string path;
        int32_t minimum;
        int32_t maximum;
    };
    // The size minima equal the 64 x 48 opened above but do not follow the camera: a row of
    // kScalerRows asks for 64 x 48 from a 640 x 480 image.
    for (const Limit& l : {Limit{d + "ImageWidth", 64, 2147483647}, Limit{d + "ImageHeight", 48, 2147483647},
                           Limit{d + "ScalerAoi/X", 0, 10000}, Limit{d + "ScalerAoi/Y", 0, 10000},
                           Limit{d + "ScalerAoi/W", 4, 10000}, Limit{d + "ScalerAoi/H", 4, 10000}}) {
        SCOPED_TRACE(l.path);
        const zkhost::Handle h = device->Resolve(l.path);
        EXPECT_EQ(prop::ReadInt(h, ZKPROP_INDEX_MIN), l.minimum);
        EXPECT_EQ(prop::ReadInt(h, ZKPROP_INDEX_MAX), l.maximum);
        // Leaves the property at its minimum, so that the last read in this loop shows that the
        // refused writes changed nothing.
        prop::WriteInt(h, l.minimum);
        EXPECT_EQ(prop::ReadInt(h), l.minimum) << "the minimum itself was refused";
        if (l.minimum > 0) {
            EXPECT_THROW(prop::WriteInt(h, l.minimum - 1), std::exception) << "a value below the minimum";
        }
        // The sizes' maximum is the largest int32_t, and adding 1 to it would overflow, so only
        // the AOI limits are tried from above.
        if (l.maximum < 2147483647) {
            EXPECT_THROW(prop::WriteInt(h, l.maximum + 1), std::exception) << "a value above the maximum";
        }
        EXPECT_EQ(prop::ReadInt(h), l.minimum);
    }
    const char* const shownWithTheMode[] = {"ScalerInterpolationMode", "ImageHeight", "ImageWidth",
                                            "ScalerAoiEnable"};
    struct Row {
        const char* mode;
        const char* aoi;
        bool modeShown;
        bool aoiShown;
    };
    // From row to row just one of the two switches changes. The third row keeps ScalerAoiEnable on
    // while the mode is off and expects the AOI values hidden as well; they need both switches.
    for (const Row row :
         {Row{"On", "Off", true, false}, Row{"On", "On", true, true}, Row{"Off", "On", false, false},
          Row{"On", "On", true, true}, Row{"On", "Off", true, false}}) {
        SCOPED_TRACE(std::string("ScalerMode ") + row.mode + ", ScalerAoiEnable " + row.aoi);
        Set(*device, d + "ScalerMode", row.mode);
        Set(*device, d + "ScalerAoiEnable", row.aoi);
        for (const char* name : shownWithTheMode)
            EXPECT_EQ(Hidden(*device, d + name), !row.modeShown) << name;
        for (const char* name : {"X", "Y", "W", "H"})
            EXPECT_EQ(Hidden(*device, d + "ScalerAoi/" + name), !row.aoiShown) << name;
    }
}

// A wanted size at the limits, far beyond any buffer: the scaler fails the
// image, the request is delivered, and the layout request reports an error.
TEST_F(StepsThroughTheExports, ScalerSizeAtItsMaximumFailsTheImageOnly) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 64, 48);
    ASSERT_TRUE(device);
    Set(*device, std::string(kDestination) + "ImageWidth", "2147483647");
    Set(*device, std::string(kDestination) + "ImageHeight", "2147483647");
    Set(*device, std::string(kDestination) + "ScalerMode", "On");
    EXPECT_NE(LayoutRequest(*device).status, 0) << "a layout that cannot exist was reported";
    const Image image = Capture(*device);
    EXPECT_EQ(image.steps.at("SoftScaler"), "Failed");
    EXPECT_EQ(image.width, 64) << "the request did not go on with the camera's image";
    EXPECT_EQ(image.height, 48);
    // The next image at a sane size is right again.
    Set(*device, std::string(kDestination) + "ImageWidth", "64");
    // The scaler stays on, now from 64 x 48 to 64 x 48. Nearest and linear return each pixel as it
    // is at equal sizes, cubic would not, so comparing with the camera's picture relies on no
    // interpolation mode having been set here.
    Set(*device, std::string(kDestination) + "ImageHeight", "48");
    const Image next = Capture(*device);
    EXPECT_EQ(next.result, 0);
    EXPECT_EQ(next.steps.at("SoftScaler"), "Applied");
    ExpectPicture(next, CameraPicture(kMono8, 64, 48));
}

// ---- rotation ----------------------------------------------------------------------------------------

class RotationThroughTheExports : public StepsThroughTheExports,
                                  public testing::WithParamInterface<CameraFormat> {};

TEST_P(RotationThroughTheExports, BoundingBoxAndNearestInverseMapping) {
    const CameraFormat& f = GetParam();
    // Unequal sides, so that a box with width and height exchanged shows up at the quarter turns.
    constexpr int kWidth = 48, kHeight = 20;
    const std::unique_ptr<zkhost::Device> device = Open(f, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(f, kWidth, kHeight);
    Set(*device, kRotation + "RotationEnable", "On");
    // The angles go up and down on one device, so a size or table kept from an earlier angle would
    // show. 0 and 360 must both give the camera's picture.
    for (const double angle : {90.0, 180.0, 45.0, 270.0, 30.5, 0.0, 360.0}) {
        SCOPED_TRACE("angle " + std::to_string(angle));
        prop::WriteDouble(device->Resolve(kRotation + "RotationAngle"), angle);
        const Picture expected = Rotated(camera, angle);
        const Layout layout = LayoutRequest(*device);
        EXPECT_EQ(layout.status, 0);
        EXPECT_EQ(layout.width, expected.width) << "the layout request's width";
        EXPECT_EQ(layout.height, expected.height) << "the layout request's height";
        EXPECT_EQ(layout.format, f.bytesPerPixel == 1 ? Mono8 : BGR888Packed);
        const Image image = Capture(*device);
        ASSERT_EQ(image.result, 0);
        ExpectPicture(image, expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, RotationThroughTheExports, testing::Values(kMono8, kRGB8),
                         [](const testing::TestParamInfo<CameraFormat>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(StepsThroughTheExports, RotationAngleLimitsAndVisibility) {
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, 32, 16);
    ASSERT_TRUE(device);
    const zkhost::Handle angle = device->Resolve(kRotation + "RotationAngle");
    EXPECT_EQ(device->Get(kRotation + "RotationEnable"), "Off");
    EXPECT_TRUE(Hidden(*device, kRotation + "RotationAngle")) << "a new setting shows the angle";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(angle), 90.0);
    EXPECT_THROW(prop::WriteDouble(angle, 360.5), std::exception);
    EXPECT_THROW(prop::WriteDouble(angle, -0.5), std::exception);
    // NaN compares false with both limits, so a check made only of "below the minimum" and "above
    // the maximum" would let it through.
    EXPECT_THROW(prop::WriteDouble(angle, std::nan("")), std::exception) << "NaN is an angle";
    EXPECT_DOUBLE_EQ(prop::ReadDouble(angle), 90.0);
    prop::WriteDouble(angle, 45.0);
    EXPECT_TRUE(Hidden(*device, kRotation + "RotationAngle")) << "an angle written while off showed it";
    Set(*device, kRotation + "RotationEnable", "On");
    EXPECT_FALSE(Hidden(*device, kRotation + "RotationAngle"));
    // The angle is left at 45, so the capture that follows tells whether the switch alone stops
    // the rotation.
    Set(*device, kRotation + "RotationEnable", "Off");
    EXPECT_TRUE(Hidden(*device, kRotation + "RotationAngle"));
    // Off, the image passes unchanged whatever the angle.
    const Image image = Capture(*device);
    ASSERT_EQ(image.result, 0);
    ExpectPicture(image, CameraPicture(kMono8, 32, 16));
}

} // namespace

namespace {

using namespace geometrye2e;

// An application buffer that holds the camera's image but not the rotated
// or enlarged one: the request fails, nothing is written past the buffer,
// and the next request in a driver buffer is right again.
TEST_F(StepsThroughTheExports, AnApplicationBufferTooSmallForTheGrownImageFailsCleanly) {
    constexpr int kWidth = 48, kHeight = 20;
    constexpr size_t kSize = size_t(kWidth) * kHeight; // Mono8
    // Large enough to catch a whole grown image written from the start of the buffer: 47 x 47 =
    // 2209 or 64 x 48 = 3072 bytes, against 960 + 4096.
    constexpr size_t kGuard = 4096;
    struct Row {
        const char* fault;
        bool rotate;
        Picture expected;
    };
    const Picture camera = CameraPicture(kMono8, kWidth, kHeight);
    const Row rows[] = {
        {"the rotation's bounding box overran the buffer", true, Rotated(camera, 45.0)},
        {"the scaler's larger size overran the buffer", false,
         Resized(camera, 0, 0, kWidth, kHeight, 64, 48, Method::Nearest)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new device for each row keeps the rotation, the scaler and the application's buffer of
        // one row out of the next.
        const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
        ASSERT_TRUE(device);
        if (row.rotate) {
            Set(*device, kRotation + "RotationEnable", "On");
            prop::WriteDouble(device->Resolve(kRotation + "RotationAngle"), 45.0);
        } else {
            // No interpolation mode is written, so the Method::Nearest in the expected picture
            // stands for the mode of a newly opened device.
            Set(*device, std::string(kDestination) + "ScalerMode", "On");
            Set(*device, std::string(kDestination) + "ImageWidth", "64");
            Set(*device, std::string(kDestination) + "ImageHeight", "48");
        }

        // Static, because request 0 still points here when the device is closed at the end of the
        // pass; an automatic array declared after `device` would be gone by then. Both rows share
        // it, hence the new fill each time.
        alignas(4096) static uint8_t memory[kSize + kGuard];
        std::fill(std::begin(memory), std::end(memory), uint8_t(0xA5));
        ASSERT_EQ(Call(*device, "ImageRequestConfigure@ii", {0}), 0);
        const std::string request = "Requests/Entry 0/";
        device->Set(request + "Image/MemoryMode", "User");
        prop::WritePointer(device->Resolve(request + "Image/Data"), memory);
        // Only the first 960 bytes are announced to the driver; the guard behind them belongs to
        // the test.
        prop::WriteInt(device->Resolve(request + "Image/Size"), int32_t(kSize));
        ASSERT_EQ(Call(*device, "ImageRequestUnlock@ii", {0}), 0);
        // Ties the next image to the request that holds the application's buffer; the wait below
        // expects its number, 0.
        Set(*device, std::string(kRequestControl) + "RequestToUse", "0");

        EXPECT_EQ(Call(*device, "ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call(*device, "Methods/AcquisitionStart@i", {}), 0);
        ASSERT_EQ(Call(*device, "ImageRequestWaitFor@iii", {5000, 0}), 0) << "the request was not delivered";
        const Image image = ReadImage(*device, request);
        EXPECT_NE(image.result, 0) << "an image that does not fit was reported as delivered";
        EXPECT_EQ(image.steps.at("Buffer"), "Failed");
        EXPECT_TRUE(std::all_of(memory + kSize, memory + kSize + kGuard, [](uint8_t b) { return b == 0xA5; }))
            << "the driver wrote past the application's buffer";
        const void* data = prop::ReadPointer(device->Resolve(request + "Image/Data"));
        // After the failure the request may publish this buffer or another one. If it is this one,
        // the size published with it must fit: 48 x 20 = 960 does, 47 x 47 does not.
        if (data == memory) {
            EXPECT_LE(int64_t(image.width) * image.height, int64_t(kSize))
                << "the application's buffer is published with an image larger than it";
        }
        EXPECT_GE(int64_t(image.bytes.size()), int64_t(image.width) * image.height)
            << "the published size does not cover the published image";
        EXPECT_EQ(Call(*device, "ImageRequestUnlock@ii", {0}), 0);
        EXPECT_EQ(Call(*device, "Methods/AcquisitionStop@i", {}), 0);

        // The driver's own buffers take the grown image.
        Set(*device, std::string(kRequestControl) + "RequestToUse", "1");
        const Image next = Capture(*device);
        EXPECT_EQ(next.result, 0);
        ExpectPicture(next, row.expected);
    }
}

} // namespace
