// A request keeps what it found of its setting (the lists of the
// processing steps, the switches and modes the steps read) from one image
// to the next; these tests make sure it follows its setting all the same:
// one request, its request control naming one setting after another, a
// step's value changed (also one a derived setting shows from its base), and
// a setting removed and another made in its place (which may get the
// removed one's list numbers). The mirror step shows which values the
// request used: the delivered pixels against the unmirrored image, flipped
// here by the mode's definition.
#include "GeometryStepsE2E.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace geometrye2e;

constexpr const char* kMakerCamera = "TX000001"; // a camera whose driver offers further settings
constexpr int kFrameNumberBytes = 8;             // where the camera writes the frame number

std::string MirrorOf(const std::string& setting) {
    return "ImagingSubsystem/Setting/" + setting + "/ImageProcessing/Mirror/MirrorModeGlobal";
}

class RequestSettingThroughTheExports : public StepsThroughTheExports {
protected:
    void SetUp() override {
        device_ = host_.Open(host_.SelectDevice(kMakerCamera));
        ASSERT_TRUE(device_);
        // One request, so that every image goes through the same one.
        device_->Set("RequestCount", "1");
        Set(*device_, std::string(kRequestControl) + "Setting", "Base");
        reference_ = Capture(*device_);
        ASSERT_EQ(reference_.result, 0);
        ASSERT_EQ(reference_.steps.at("Mirror"), "NotActive");
        ASSERT_GT(reference_.width, 1);
        ASSERT_GT(reference_.height, 1);
        bytesPerPixel_ = reference_.linePitch / reference_.width;
        ASSERT_GE(bytesPerPixel_, 1);
    }
    void MakeSetting(const std::string& name, const std::string& mirror) {
        ASSERT_EQ(Call(*device_, "CreateSetting@iss", {name, std::string("Base")}), 0)
            << prop::LastErrorText();
        Set(*device_, MirrorOf(name), mirror);
    }
    // Captures through the request control naming `setting` and compares
    // with the unmirrored image flipped by `mode` (bit 1 top-down, bit 2
    // left-right), leaving out the frame number's bytes.
    void ExpectImageOf(const std::string& setting, int mode) {
        SCOPED_TRACE(setting + " mirrored " + std::to_string(mode));
        // Named by its handle: a setting removed through the store leaves
        // its name among the choices, with the value a new one may get.
        const zkhost::Handle handle = device_->Resolve("ImagingSubsystem/Setting/" + setting);
        const zkhost::Handle choice = device_->Resolve(std::string(kRequestControl) + "Setting");
        prop::WriteInt(choice, int32_t(handle));
        ASSERT_EQ(zkhost::Handle(prop::ReadInt(choice)), handle);
        const Image image = Capture(*device_);
        ASSERT_EQ(image.result, 0);
        EXPECT_EQ(image.steps.at("Mirror"), mode ? "Applied" : "NotActive");
        ASSERT_EQ(image.width, reference_.width);
        ASSERT_EQ(image.height, reference_.height);
        int wrong = 0;
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                const int sx = (mode & 2) ? image.width - 1 - x : x;
                const int sy = (mode & 1) ? image.height - 1 - y : y;
                for (int b = 0; b < bytesPerPixel_; ++b) {
                    if (sy == 0 && sx * bytesPerPixel_ + b < kFrameNumberBytes)
                        continue;
                    const int got = image.Byte(x, y, b, bytesPerPixel_);
                    const int want = reference_.Byte(sx, sy, b, bytesPerPixel_);
                    if (got != want && ++wrong <= 3)
                        ADD_FAILURE() << "(" << x << ", " << y << ") byte " << b << ": " << got
                                      << " instead of " << want;
                }
            }
        EXPECT_EQ(wrong, 0) << "wrong bytes";
    }

    std::unique_ptr<zkhost::Device> device_;
    Image reference_;
    int bytesPerPixel_ = 1;
};

TEST_F(RequestSettingThroughTheExports, EachImageUsesTheStepValuesOfItsSetting) {
    MakeSetting("Second", "TopDown");
    struct Row {
        const char* setting;
        int mode;
        const char* fault; // what a wrong image would show
    };
    const Row rows[] = {
        {"Second", 1, "the lists of the setting used before"},
        {"Second", 1, "the same setting twice"},
        {"Base", 0, "back to the first setting: the second one's lists"},
        {"Second", 1, "the second setting again after the first"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        ExpectImageOf(row.setting, row.mode);
    }
    // A value changed in the setting reaches the next image.
    Set(*device_, MirrorOf("Second"), "LeftRight");
    ExpectImageOf("Second", 2);
    Set(*device_, MirrorOf("Base"), "TopDown");
    ExpectImageOf("Base", 1);
}

// Two settings made alike carry the same change counter: a switch from one
// to the other is still a switch of every step's lists.
TEST_F(RequestSettingThroughTheExports, SettingsMadeAlikeAreToldApart) {
    MakeSetting("Third", "TopDown");
    MakeSetting("Fourth", "LeftRight");
    for (int round = 0; round < 2; ++round) {
        ExpectImageOf("Third", 1);
        ExpectImageOf("Fourth", 2);
    }
}

TEST_F(RequestSettingThroughTheExports, AValueInheritedFromTheBaseSettingFollowsTheBase) {
    // "Derived" holds no mirror mode of its own: it shows Base's.
    ASSERT_EQ(Call(*device_, "CreateSetting@iss", {std::string("Derived"), std::string("Base")}), 0)
        << prop::LastErrorText();
    ExpectImageOf("Derived", 0);
    ExpectImageOf("Derived", 0);
    Set(*device_, MirrorOf("Base"), "LeftRight");
    ExpectImageOf("Derived", 2);
    Set(*device_, MirrorOf("Base"), "TopDown");
    ExpectImageOf("Derived", 1);
}

TEST_F(RequestSettingThroughTheExports, ASettingMadeInPlaceOfARemovedOneIsFollowed) {
    MakeSetting("Second", "TopDown");
    ExpectImageOf("Second", 1);
    struct Row {
        const char* name;
        const char* mirror;
        int mode;
    };
    // Removed through the store, so that the driver hears nothing of it,
    // and made again through the driver's method.
    const Row rows[] = {{"Third", "LeftRight", 2}, {"Fourth", "Off", 0}, {"Fifth", "TopDown", 1}};
    std::string previous = "Second";
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " in place of " + previous);
        // The request control names Base meanwhile, as an application would
        // before removing the setting it named.
        Set(*device_, std::string(kRequestControl) + "Setting", "Base");
        prop::Remove(device_->Resolve("ImagingSubsystem/Setting/" + previous));
        MakeSetting(row.name, row.mirror);
        ExpectImageOf(row.name, row.mode);
        previous = row.name;
    }
}

// The picture flipped by `mode` (bit 1 top-down, bit 2 left-right).
Picture Mirrored(const Picture& in, int mode) {
    Picture out = in;
    for (int y = 0; y < in.height; ++y)
        for (int x = 0; x < in.width; ++x)
            for (int b = 0; b < in.bytesPerPixel; ++b)
                out.At(x, y, b) =
                    in.At((mode & 2) ? in.width - 1 - x : x, (mode & 1) ? in.height - 1 - y : y, b);
    return out;
}

// Several requests that have each carried images with the settings
// unchanged (so each keeps what the steps read of its setting) all show a
// value changed afterwards on their next image, and the old one once it is
// written back. Several requests are queued at once so that different
// requests carry the images of one round.
TEST_F(StepsThroughTheExports, EveryRequestFollowsAValueWrittenAfterItsImagesWithTheOldOne) {
    constexpr int kWidth = 64, kHeight = 8, kRequests = 4;
    const std::unique_ptr<zkhost::Device> device = Open(kMono8, kWidth, kHeight);
    ASSERT_TRUE(device);
    const Picture camera = CameraPicture(kMono8, kWidth, kHeight);
    const std::string mirror = std::string(kImageProcessing) + "Mirror/MirrorModeGlobal";
    const std::string destination = std::string(kDestination) + "PixelFormat";
    auto captureRound = [&]() {
        std::vector<Image> images;
        std::set<int32_t> numbers;
        for (int i = 0; i < kRequests; ++i)
            EXPECT_GE(Call(*device, "ImageRequestSingle@ii", {0}), 0);
        EXPECT_EQ(Call(*device, "Methods/AcquisitionStart@i", {}), 0);
        for (int i = 0; i < kRequests; ++i) {
            const int32_t n = Call(*device, "ImageRequestWaitFor@iii", {5000, 0});
            EXPECT_GE(n, 0) << "no image within 5 s";
            if (n < 0)
                break;
            numbers.insert(n);
            images.push_back(ReadImage(*device, "Requests/Entry " + std::to_string(n) + "/"));
            EXPECT_EQ(Call(*device, "ImageRequestUnlock@ii", {n}), 0);
        }
        EXPECT_EQ(Call(*device, "Methods/AcquisitionStop@i", {}), 0);
        EXPECT_EQ(numbers.size(), size_t(kRequests))
            << "the images of a round came through different requests";
        return images;
    };
    struct Row {
        const char* mirror;
        const char* destination;
        int mirrorBits;
        bool wide; // a 16-bit destination
    };
    const Row rows[] = {
        {"Off", "Auto", 0, false},     {"Off", "Auto", 0, false},      {"TopDown", "Auto", 1, false},
        {"TopDown", "Auto", 1, false}, {"TopDown", "Mono16", 1, true}, {"Off", "Mono16", 0, true},
        {"Off", "Auto", 0, false},     {"Off", "Auto", 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.mirror) + " into " + row.destination);
        Set(*device, mirror, row.mirror);
        Set(*device, destination, row.destination);
        for (const Image& image : captureRound()) {
            ASSERT_EQ(image.result, 0);
            EXPECT_EQ(image.steps.at("Mirror"), row.mirrorBits ? "Applied" : "NotActive");
            EXPECT_EQ(image.steps.at("FormatConvert"), row.wide ? "Applied" : "NotActive");
            EXPECT_EQ(image.width, kWidth);
            EXPECT_EQ(image.linePitch, row.wide ? 2 * kWidth : kWidth);
            if (!row.wide)
                ExpectPicture(image, Mirrored(camera, row.mirrorBits));
        }
    }
}

} // namespace
