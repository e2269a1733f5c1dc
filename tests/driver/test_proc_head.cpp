// Processing heads and the "Image" lists of requests, through the real store:
// state changes, publishing of the cached information and of the layout,
// settings and their switches, user buffers and buffer parts.
#include "DriverTestSupport.h"

#include "driver/Buffer.h"
#include "driver/EDriver.h"
#include "driver/ImageBuffer.h"
#include "driver/ImageLayout.h"
#include "driver/ProcHead.h"
#include "driver/TreeUtilities.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace prop = zk::prop;
using drivertest::Child;
using drivertest::DriverOptions;
using drivertest::IsHidden;
using drivertest::TestDevice;
using drivertest::TestDriver;
using prop::Handle;
using zk::CImageBuffer;
using zk::CImageLayout2D;
using zk::CProcHead;

// One driver with one request, "Entry 0".
class ProcHeadTest : public ::testing::Test {
protected:
    void SetUp() override { Open(DriverOptions()); }
    void Open(const DriverOptions& options) {
        head_.reset();
        driver_.reset();
        driver_ = std::make_unique<TestDriver>(device_, options);
        head_ = driver_->AddRequest(0);
    }
    Handle Request() const { return head_->GetRequestList(); }
    Handle Info(uint16_t i) const { return Child(Child(Request(), CProcHead::kInfo), i); }
    Handle Image(uint16_t i) const { return Child(Child(Request(), CProcHead::kImage), i); }
    int32_t State() const { return prop::ReadInt(Child(Request(), 0)); }

    TestDevice device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<CProcHead> head_;
};

TEST_F(ProcHeadTest, ResolvesItsRequest) {
    EXPECT_EQ(head_->GetRequestNumber(), 0);
    EXPECT_EQ(prop::Name(Child(Request(), CProcHead::kImage)), "Image");
    EXPECT_EQ(prop::ReadText(Image(0)), "Auto") << "derived from the ImageBuffer template";
    EXPECT_EQ(head_->GetFrameNr(), -1) << "the cache starts with the published values";
    EXPECT_EQ(head_->GetGain_dB(), -1.0);
    EXPECT_EQ(head_->GetDataSize(), 0u);
}

TEST_F(ProcHeadTest, StateChangesExpectTheCurrentState) {
    struct Row {
        int32_t expected;
        bool force;
        int32_t result;
        int32_t stateAfter;
        const char* fault;
    };
    const Row rows[] = {
        {zk::rsReady, false, 0, zk::rsIdle, "the expected state lets the change through"},
        {zk::rsWaiting, false, -1, zk::rsReady, "another state refuses it and changes nothing"},
        {zk::rsWaiting, true, -1, zk::rsIdle, "forced: written, but still reported as unexpected"},
    };
    for (const Row& row : rows) {
        ASSERT_EQ(head_->SetState(zk::rsReady, State(), true), 0);
        EXPECT_EQ(head_->SetState(zk::rsIdle, row.expected, row.force), row.result) << row.fault;
        EXPECT_EQ(State(), row.stateAfter) << row.fault;
        EXPECT_EQ(head_->GetState(), row.stateAfter);
    }
}

TEST_F(ProcHeadTest, BeingConfiguredOpensTheBufferDescriptionForWriting) {
    auto writable = [&](uint16_t i) { return (prop::Flags(Image(i)) & ZKPROP_FLAG_WRITABLE) != 0; };
    EXPECT_FALSE(writable(0) || writable(1) || writable(2));
    head_->SetState(zk::rsBeingConfigured, zk::rsIdle, false);
    EXPECT_TRUE(writable(0) && writable(1) && writable(2));
    EXPECT_FALSE(writable(3)) << "Footer stays read-only";
    prop::WriteString(Image(0), "User"); // the application may now write
    head_->SetState(zk::rsIdle, zk::rsBeingConfigured, false);
    EXPECT_FALSE(writable(0) || writable(1) || writable(2));
    EXPECT_THROW(prop::WriteString(Image(0), "Auto"), prop::Error);
}

TEST_F(ProcHeadTest, PublishWritesOnlyChangedValues) {
    const Handle info = Child(Request(), CProcHead::kInfo);
    const uint32_t before = prop::ChangeCounter(info);
    head_->PublishInfo();
    EXPECT_EQ(prop::ChangeCounter(info), before) << "nothing dirty, nothing written";

    head_->SetFrameID(42);
    head_->SetGain_dB(3.5);
    head_->SetFrameNr(-1); // equal to the published value: not dirty
    EXPECT_EQ(head_->GetDirtyMask(), 0x01u | 0x20u);
    head_->PublishInfo();
    EXPECT_EQ(head_->GetDirtyMask(), 0u);
    EXPECT_EQ(prop::ReadInt64(Info(3), 0, prop::kDriver), 42);
    EXPECT_EQ(prop::ReadDouble(Info(6), 0, prop::kDriver), 3.5);
    EXPECT_EQ(prop::ReadInt(Info(5), 0, prop::kDriver), -1);

    head_->SetTimeStamp_us(1000000);
    head_->SetExposeTime_us(20000);
    head_->SetExposeStart_us(7);
    head_->SetVideoChannel(2);
    head_->SetMissingData_pc(12.5);
    head_->PublishInfo();
    EXPECT_EQ(prop::ReadInt64(Info(1), 0, prop::kDriver), 1000000);
    EXPECT_EQ(prop::ReadInt(Info(5), 0, prop::kDriver), 20000);
    EXPECT_EQ(prop::ReadInt(Info(4), 0, prop::kDriver), 7);
    EXPECT_EQ(prop::ReadInt(Info(7), 0, prop::kDriver), 2);
    EXPECT_EQ(prop::ReadDouble(Info(8), 0, prop::kDriver), 12.5);
}

TEST_F(ProcHeadTest, StepsWithoutAResultArePublishedAsSkipped) {
    DriverOptions options;
    options.steps = {{"Mirror", 0}, {"Bayer", 1}, {"Buffer", 2}};
    Open(options);
    const Handle results = Info(CProcHead::kImageProcessingResults);
    head_->SetImageProcessingResult(0, zk::iprApplied);
    head_->SetImageProcessingResult(2, zk::iprFailed);
    head_->PublishInfo();
    EXPECT_EQ(prop::ReadText(Child(results, 0), 0, nullptr, prop::kDriver), "Applied");
    EXPECT_EQ(prop::ReadText(Child(results, 1), 0, nullptr, prop::kDriver), "Skipped");
    EXPECT_EQ(prop::ReadText(Child(results, 2), 0, nullptr, prop::kDriver), "Failed");
    // The results are emptied by publishing.
    head_->PublishInfo();
    EXPECT_EQ(prop::ReadText(Child(results, 0), 0, nullptr, prop::kDriver), "Skipped");
}

TEST_F(ProcHeadTest, AStepResultIsWrittenOnlyWhenItDiffersFromTheOnePublishedLast) {
    DriverOptions options;
    options.steps = {{"Mirror", 0}, {"Bayer", 1}, {"Buffer", 2}};
    Open(options);
    const Handle results = Info(CProcHead::kImageProcessingResults);
    for (int i = 0; i < 2; ++i) {
        head_->SetImageProcessingResult(0, zk::iprApplied);
        head_->SetImageProcessingResult(1, zk::iprApplied);
        head_->PublishInfo();
    }
    const uint32_t first = prop::ChangeCounter(Child(results, 0));
    const uint32_t second = prop::ChangeCounter(Child(results, 1));
    const uint32_t third = prop::ChangeCounter(Child(results, 2));
    head_->SetImageProcessingResult(0, zk::iprApplied);
    head_->SetImageProcessingResult(1, zk::iprFailed);
    head_->PublishInfo();
    EXPECT_EQ(prop::ChangeCounter(Child(results, 0)), first) << "unchanged: not written";
    EXPECT_NE(prop::ChangeCounter(Child(results, 1)), second) << "changed: written";
    EXPECT_EQ(prop::ChangeCounter(Child(results, 2)), third) << "still skipped: not written";
    EXPECT_EQ(prop::ReadText(Child(results, 1), 0, nullptr, prop::kDriver), "Failed");
    head_->SetImageProcessingResult(0, zk::iprApplied);
    head_->SetImageProcessingResult(1, zk::iprApplied);
    head_->PublishInfo();
    EXPECT_EQ(prop::ReadText(Child(results, 1), 0, nullptr, prop::kDriver), "Applied")
        << "the last published value is the one compared with";
}

TEST_F(ProcHeadTest, ResultIsWrittenOnlyWhenItChanges) {
    const Handle result = Child(Request(), CProcHead::kResult);
    head_->SetResult(1);
    EXPECT_EQ(prop::ReadText(result), "Timeout");
    const uint32_t counter = prop::ChangeCounter(result);
    head_->SetResult(1);
    EXPECT_EQ(prop::ChangeCounter(result), counter);
    EXPECT_EQ(head_->GetResult(), 1);
}

TEST_F(ProcHeadTest, ApplySettingPublishesTheSettingAndItsSwitches) {
    DriverOptions options;
    options.supportedInfo = {5};
    Open(options);
    const Handle control = driver_->GetBaseRequestCtrl();
    const Handle base = driver_->GetBaseSetting();
    prop::WriteString(Child(control, 2), "Base");
    head_->SetRequestControlSettingHandles(Child(control, 2), prop::kInvalid);
    head_->ApplySetting();
    EXPECT_EQ(static_cast<Handle>(prop::ReadInt(Info(2), 0, prop::kDriver)), base);
    EXPECT_EQ(prop::ReadText(Info(2), 0, nullptr, prop::kDriver), "Base");
    EXPECT_TRUE(head_->HasSettingChanged());
    // Switches On and visible show their entries; hidden switches (FrameID
    // here, which the driver does not support) and those Off hide them.
    for (uint16_t i = 0; i < 9; ++i)
        EXPECT_EQ(IsHidden(Info(i)), i > 2) << prop::Name(Info(i));

    // A supported switch the application turns on shows its entry...
    prop::WriteString(Child(Child(base, 5), 5), "On");
    head_->ApplySetting();
    EXPECT_FALSE(IsHidden(Info(5)));
    // ...a hidden switch keeps its entry hidden even when on.
    prop::WriteInt(Child(Child(base, 5), 6), 1, 0, prop::kDriver);
    head_->ApplySetting();
    EXPECT_TRUE(IsHidden(Info(6)));
    // Without a change of the setting nothing is applied again.
    head_->ApplySetting();
    EXPECT_FALSE(head_->HasSettingChanged());
}

TEST_F(ProcHeadTest, KeptSettingValuesAreFoundInAnyOrderOfLooks) {
    int32_t value = 0;
    EXPECT_FALSE(head_->FindKeptSettingValue(10, value)) << "nothing is kept while not keeping";
    head_->KeepSettingValues(true);
    for (uint32_t h = 10; h < 15; ++h)
        head_->KeepSettingValue(h, static_cast<int32_t>(h * 2));
    // In the order kept, out of order, again from the start, and one that is
    // not kept: each look finds its own value or none.
    const uint32_t looks[] = {10, 11, 12, 13, 14, 12, 10, 14, 13, 11, 10, 99, 11};
    for (const uint32_t h : looks) {
        value = -1;
        if (h == 99) {
            EXPECT_FALSE(head_->FindKeptSettingValue(h, value));
            continue;
        }
        ASSERT_TRUE(head_->FindKeptSettingValue(h, value)) << h;
        EXPECT_EQ(value, static_cast<int32_t>(h * 2)) << h;
    }
    head_->KeepSettingValues(false);
    EXPECT_FALSE(head_->FindKeptSettingValue(10, value));
}

TEST_F(ProcHeadTest, ARequestControlThatNamesNoSettingIsRefused) {
    EXPECT_THROW(head_->ApplySetting(), zk::Ezk) << "no request control bound";
    // A request control whose Setting was never chosen holds 0, the root.
    const Handle control = driver_->GetBaseRequestCtrl();
    ASSERT_EQ(prop::ReadInt(Child(control, 2)), 0);
    head_->SetRequestControlSettingHandles(Child(control, 2), prop::kInvalid);
    EXPECT_THROW(head_->ApplySetting(), zk::EInternalError);
    EXPECT_EQ(prop::ReadInt(Info(2), 0, prop::kDriver), -1) << "nothing published";
}

TEST_F(ProcHeadTest, UserBuffersAreCheckedBeforeTheyAreInstalled) {
    alignas(64) static unsigned char memory[4096];
    const Handle alignment = Child(driver_->GetInfoList(), 6);
    prop::WriteInt(alignment, 64, 0, prop::kDriver);
    struct Row {
        const char* mode;
        void* data;
        int32_t size;
        int32_t status;
        const char* fault;
    };
    const Row rows[] = {
        {"Auto", nullptr, 0, 0, "an automatic buffer needs no check"},
        {"User", nullptr, 4096, CProcHead::kInvalidUserBuffer, "no address"},
        {"User", memory + 1, 4096, CProcHead::kMisalignedUserBuffer, "address off the alignment"},
        {"User", memory, 0, CProcHead::kEmptyUserBuffer, "size 0, even though aligned"},
        {"User", memory, 4096, 0, "a good buffer"},
    };
    for (const Row& row : rows) {
        prop::WriteString(Image(0), row.mode, 0, prop::kDriver);
        prop::WritePointer(Image(1), row.data, 0, prop::kDriver);
        prop::WriteInt(Image(2), row.size, 0, prop::kDriver);
        EXPECT_EQ(head_->ValidateAndConfigureUserBuffer(), row.status) << row.fault;
    }
    auto* installed = dynamic_cast<zk::CUserSuppliedBuffer*>(head_->GetCaptureLayout().GetBuffer());
    ASSERT_NE(installed, nullptr);
    EXPECT_EQ(installed->GetUserData(), memory);
    EXPECT_EQ(installed->GetUserSize(), 4096u);
}

TEST_F(ProcHeadTest, AUserBufferTooSmallForTheLayoutLeavesTheOldOneInstalled) {
    static unsigned char small[16], large[1024];
    CImageLayout2D& capture = head_->GetCaptureLayout();
    capture.Allocate(zk::ibpfMono8, 16, 16); // 256 bytes, no buffer yet
    prop::WriteString(Image(0), "User", 0, prop::kDriver);
    prop::WritePointer(Image(1), large, 0, prop::kDriver);
    prop::WriteInt(Image(2), 1024, 0, prop::kDriver);
    ASSERT_EQ(head_->ValidateAndConfigureUserBuffer(), 0);
    prop::WritePointer(Image(1), small, 0, prop::kDriver);
    prop::WriteInt(Image(2), 16, 0, prop::kDriver);
    EXPECT_THROW(head_->ValidateAndConfigureUserBuffer(), zk::Ezk);
    EXPECT_EQ(dynamic_cast<zk::CUserSuppliedBuffer*>(capture.GetBuffer())->GetUserData(), large);
}

TEST_F(ProcHeadTest, BufferPartsReplaceTheImageDescription) {
    const Handle parts = Child(Request(), CProcHead::kBufferParts);
    const Handle image = Child(Request(), CProcHead::kImage);
    head_->CreateBufferParts(3);
    ASSERT_EQ(zk::GetListEntryCount(parts), 3);
    EXPECT_EQ(prop::Name(Child(parts, 0)), "BufferPart0");
    EXPECT_EQ(prop::Name(Child(parts, 2)), "BufferPart2");
    EXPECT_FALSE(IsHidden(parts));
    EXPECT_TRUE(IsHidden(image));

    head_->CreateBufferParts(0);
    EXPECT_EQ(zk::GetListEntryCount(parts), 0);
    EXPECT_TRUE(IsHidden(parts));
    EXPECT_FALSE(IsHidden(image));

    head_->CreateBufferParts(2);
    EXPECT_EQ(zk::GetListEntryCount(parts), 2);
    EXPECT_EQ(prop::Name(Child(parts, 0)), "BufferPart0");
    EXPECT_EQ(prop::Name(Child(parts, 1)), "BufferPart1");
}

TEST_F(ProcHeadTest, BufferPartVisibilityFollowsTheDataType) {
    head_->CreateBufferParts(1);
    const Handle part = Child(Child(Request(), CProcHead::kBufferParts), 0);
    zk::BufferPartDescription d;
    d.address = &d;
    d.dataSize = 640 * 480 * 3;
    d.pixelFormat = zk::ibpfRGB888Planar;
    d.width = 640;
    d.height = 480;
    d.channelCount = 3;
    d.linePitches = {640, 640, 640};
    d.pixelPitches = {1, 1, 1};
    d.channelOffsets = {0, 307200, 614400};
    d.channelBitDepths = {8, 8, 8};
    d.channelDescriptions = {"R", "G", "B"};
    d.bytesPerPixel = 3;
    struct Row {
        uint32_t dataType;
        bool showPlanar;
        bool geometry, layout;
        int32_t pixelFormat;
        const char* fault;
    };
    const Row rows[] = {
        {1000, false, false, false, zk::ibpfRGB888Planar, "JPEG: geometry written but hidden"},
        {1000, true, true, false, zk::ibpfRGB888Planar,
         "JPEG shown planar: geometry visible, no pixel layout"},
        {1, false, true, true, zk::ibpfRGB888Planar, "an image shows everything"},
        {0, false, false, false, 0, "unknown data: format 0, everything hidden"},
    };
    for (const Row& row : rows) {
        d.dataType = row.dataType;
        head_->UpdateBufferParts(0, d, row.showPlanar);
        EXPECT_EQ(prop::ReadInt64(Child(part, 4)), 640) << row.fault;
        EXPECT_EQ(prop::ReadInt(Child(part, 3)), row.pixelFormat) << row.fault;
        for (const uint16_t i : {4, 5, 6, 7, 8})
            EXPECT_EQ(!IsHidden(Child(part, i)), row.geometry) << row.fault << " entry " << i;
        for (const uint16_t i : {9, 11, 12, 13, 14, 15, 16})
            EXPECT_EQ(!IsHidden(Child(part, i)), row.layout) << row.fault << " entry " << i;
    }
    EXPECT_EQ(prop::ValueCount(Child(part, 14)), 3);
    EXPECT_EQ(prop::ReadInt64(Child(part, 16), 2), 614400);
    EXPECT_EQ(prop::ReadString(Child(part, 12), 1), "G");
    EXPECT_EQ(prop::ReadPointer(Child(part, 0)), &d);
}

// ---- the "Image" list --------------------------------------------------------------------

TEST_F(ProcHeadTest, PublishedLayoutOfAnImage) {
    CImageLayout2D layout(zk::ibpfMono8);
    layout.AttachBuffer(new zk::CPoolBuffer(0));
    layout.SetDataOffset(16);
    layout.Allocate(zk::ibpfMono8, 320, 240);
    head_->PublishImageBuffer(&layout);
    head_->UpdateImageBufferProps();
    auto* data = static_cast<unsigned char*>(prop::ReadPointer(Image(1)));
    EXPECT_EQ(data, zk::align(*layout.GetBuffer()));
    EXPECT_EQ(prop::ReadInt(Image(2)), 320 * 240);
    EXPECT_EQ(prop::ReadPointer(Image(3)), data + 320 * 240) << "the footer follows the image";
    EXPECT_EQ(prop::ReadInt(Image(4)), 16);
    // Without attributes: totals are the size, no offsets, no Bayer parity.
    EXPECT_EQ(prop::ReadInt(Image(5)), 320);
    EXPECT_EQ(prop::ReadInt(Image(6)), 240);
    EXPECT_EQ(prop::ReadInt(Image(9)), 0);
    EXPECT_EQ(prop::ReadText(Image(11)), "Mono8");
    EXPECT_EQ(prop::ReadText(Image(13)), "Undefined");
    EXPECT_EQ(prop::ReadInt(Image(17)), 320);
    EXPECT_EQ(prop::ReadString(Image(15)), "Mono8");
}

TEST_F(ProcHeadTest, LayoutAttributesGiveOffsetsTotalsAndParity) {
    CImageLayout2D layout(zk::ibpfMono8);
    layout.Allocate(zk::ibpfMono8, 64, 32);
    layout.SetAttribute(CImageBuffer::kAttributeBayerParity, 2);
    layout.SetAttribute(CImageBuffer::kAttributeOffsetX, 8);
    layout.SetAttribute(CImageBuffer::kAttributeOffsetY, 4);
    layout.SetAttribute(CImageBuffer::kAttributeWidthTotal, 1024);
    layout.SetAttribute(CImageBuffer::kAttributeHeightTotal, 768);
    head_->PublishImageBuffer(&layout);
    head_->UpdateImageBufferProps();
    EXPECT_EQ(prop::ReadInt(Image(9)), 8);
    EXPECT_EQ(prop::ReadInt(Image(10)), 4);
    EXPECT_EQ(prop::ReadInt(Image(5)), 1024);
    EXPECT_EQ(prop::ReadInt(Image(6)), 768);
    EXPECT_EQ(prop::ReadText(Image(13)), "Blue-green");
    EXPECT_EQ(prop::ReadPointer(Image(1)), nullptr) << "no buffer, no data";
    EXPECT_EQ(prop::ReadPointer(Image(3)), nullptr) << "and no footer";
}

TEST_F(ProcHeadTest, TheSameLayoutTwiceWritesNothing) {
    CImageLayout2D layout(zk::ibpfMono16);
    layout.Allocate(zk::ibpfMono16, 10, 10);
    CImageBuffer* image = head_->GetImageBuffer();
    image->SetFromLayout(&layout);
    image->UpdateProps(prop::kInvalid);
    const uint32_t counter = prop::ChangeCounter(image->GetList());
    image->SetFromLayout(&layout);
    EXPECT_EQ(image->GetDirtyMask(), 0u);
    image->UpdateProps(prop::kInvalid);
    EXPECT_EQ(prop::ChangeCounter(image->GetList()), counter);
}

TEST_F(ProcHeadTest, FewerChannelsResizeEveryPerChannelValue) {
    CImageLayout2D planar(zk::ibpfRGB888Planar);
    planar.Allocate(zk::ibpfRGB888Planar, 8, 4);
    CImageBuffer* image = head_->GetImageBuffer();
    image->SetFromLayout(&planar);
    image->UpdateProps(prop::kInvalid);
    EXPECT_EQ(prop::ReadInt(Image(14)), 3);
    EXPECT_EQ(prop::ValueCount(Image(19)), 3);
    EXPECT_EQ(prop::ReadInt(Image(19), 2), zk::GetLayoutChannelOffset(planar, 2));
    EXPECT_EQ(prop::ReadInt(Image(19), 1), 32) << "one plane of 8 x 4 bytes";

    CImageLayout2D mono(zk::ibpfMono8);
    mono.Allocate(zk::ibpfMono8, 8, 4);
    image->SetFromLayout(&mono);
    EXPECT_EQ(image->GetDirtyMask() & 0xFC000u, 0xFC000u);
    image->UpdateProps(prop::kInvalid);
    for (const uint16_t i : {15, 16, 17, 18, 19})
        EXPECT_EQ(prop::ValueCount(Image(i)), 1) << i;
    EXPECT_EQ(prop::ReadInt(Image(14)), 1);
}

TEST_F(ProcHeadTest, WithoutALayoutAUserBufferKeepsItsAddressAndSize) {
    static unsigned char memory[512];
    CImageLayout2D layout(zk::ibpfMono8);
    layout.Allocate(zk::ibpfMono8, 16, 8);
    head_->PublishImageBuffer(&layout);
    head_->UpdateImageBufferProps();
    prop::WriteString(Image(0), "User", 0, prop::kDriver);
    prop::WritePointer(Image(1), memory, 0, prop::kDriver);
    prop::WriteInt(Image(2), 512, 0, prop::kDriver);

    EXPECT_EQ(head_->DetachLayout(), &layout);
    head_->UpdateImageBufferProps();
    EXPECT_EQ(prop::ReadPointer(Image(1)), memory);
    EXPECT_EQ(prop::ReadInt(Image(2)), 512);
    EXPECT_EQ(prop::ReadInt(Image(7)), 0);
    EXPECT_EQ(prop::ReadInt(Image(11)), 0);
    EXPECT_EQ(prop::ReadInt(Image(13)), -1);

    // An automatic buffer is reset entirely.
    prop::WriteString(Image(0), "Auto", 0, prop::kDriver);
    head_->PublishImageBuffer(&layout);
    head_->UpdateImageBufferProps();
    head_->DetachLayout();
    head_->UpdateImageBufferProps();
    EXPECT_EQ(prop::ReadPointer(Image(1)), nullptr);
    EXPECT_EQ(prop::ReadInt(Image(2)), 0);
}

TEST_F(ProcHeadTest, TheImageCarryingBufferPartGetsTheLayoutToo) {
    head_->CreateBufferParts(2);
    head_->SetImageBufferPartIndex(1);
    CImageLayout2D layout(zk::ibpfRGB888Packed);
    layout.Allocate(zk::ibpfRGB888Packed, 4, 2);
    head_->PublishImageBuffer(&layout);
    head_->UpdateImageBufferProps();
    const Handle part = Child(Child(Request(), CProcHead::kBufferParts), 1);
    EXPECT_EQ(prop::ReadText(Child(part, 3)), "RGB888Packed");
    EXPECT_EQ(prop::ReadInt64(Child(part, 4)), 4);
    EXPECT_EQ(prop::ReadInt64(Child(part, 1)), 4 * 2 * 3);
    EXPECT_EQ(prop::ReadInt64(Child(part, 14), 0), 12);
    EXPECT_EQ(prop::ReadString(Child(part, 12), 0), "R");
    EXPECT_EQ(prop::ReadText(Child(part, 2)), "2DImage") << "DataType is left alone";
    EXPECT_EQ(prop::ReadInt(Image(7)), 4) << "and the Image list as well";
    // With parts but no image-carrying part, nothing is written.
    const Handle other = Child(Child(Request(), CProcHead::kBufferParts), 0);
    head_->SetImageBufferPartIndex(0xFFFFFFFFu);
    CImageLayout2D wide(zk::ibpfMono8);
    wide.Allocate(zk::ibpfMono8, 100, 1);
    head_->PublishImageBuffer(&wide);
    head_->UpdateImageBufferProps();
    EXPECT_EQ(prop::ReadInt(Image(7)), 4);
    EXPECT_EQ(prop::ReadInt64(Child(other, 4)), 0);
}

TEST_F(ProcHeadTest, AFailedWriteIsRetriedNextTime) {
    // Mono32 is not a choice of the published PixelFormat: that write fails.
    CImageLayout2D mono32(zk::ibpfMono32);
    mono32.Allocate(zk::ibpfMono32, 4, 4);
    CImageBuffer* image = head_->GetImageBuffer();
    image->SetFromLayout(&mono32);
    image->UpdateProps(prop::kInvalid);
    EXPECT_NE(image->GetDirtyMask(), 0u) << "kept for the next attempt";
    EXPECT_EQ(prop::ReadInt(Image(7)), 0);

    CImageLayout2D mono8(zk::ibpfMono8);
    mono8.Allocate(zk::ibpfMono8, 4, 4);
    image->SetFromLayout(&mono8);
    image->UpdateProps(prop::kInvalid);
    EXPECT_EQ(image->GetDirtyMask(), 0u);
    EXPECT_EQ(prop::ReadInt(Image(7)), 4);
    EXPECT_EQ(prop::ReadText(Image(11)), "Mono8");
}

TEST_F(ProcHeadTest, LockCount) {
    EXPECT_EQ(head_->IncrementLockCount(), 1);
    EXPECT_EQ(head_->IncrementLockCount(), 2);
    EXPECT_EQ(head_->DecrementLockCount(), 1);
    head_->SetLocked(true);
    EXPECT_EQ(head_->GetLockCount(), 1);
    head_->SetLocked(false);
    EXPECT_EQ(head_->GetLockCount(), 0);
    EXPECT_FALSE(head_->IsLocked());
}

} // namespace
