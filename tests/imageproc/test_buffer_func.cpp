// The buffer step at the tail of the chain: where the finished image lies
// when the application gets it, what the request's "Image" list says about
// it, and how a copy that cannot be made is reported.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/ImageBuffer.h"
#include "driver/MemMGR.h"
#include "driver/ProcHead.h"
#include "imageproc/BufferFunc.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
namespace prop = zk::prop;

// A running driver object with an ImageSource as its device element and the
// build's chain behind it.
class BufferStep : public ::testing::Test {
protected:
    BufferStep() {
        DeviceOptions options;
        // The order counts: the device takes the log writer, the driver is built on the device and
        // the application on the driver. The factory sets source_ on the way, after the member's
        // nullptr default was applied.
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        ChainOptions chain;
        chain.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        driver_ = std::make_unique<ChainDriver>(*device_, chain);
        app_ = std::make_unique<Application>(*driver_);
    }

    // Queues a request (the one given, or any) and waits for it.
    int32_t Capture(int32_t requestToUse = -1) {
        // Written for each capture, also as -1 for any request, so that the choice made by an
        // earlier capture does not carry over.
        prop::WriteInt(Child(driver_->GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse), requestToUse);
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        EXPECT_EQ(app_->WaitFor(5000), n);
        // The request is still locked. Tests read its image and results first and then call Unlock
        // themselves, since the pointer from Data belongs to the request.
        return n;
    }

    Handle Image(int32_t n, uint16_t entry) { return Child(app_->ImageList(n), entry); }
    const unsigned char* Data(int32_t n) {
        return static_cast<const unsigned char*>(prop::ReadPointer(Image(n, zk::CImageBuffer::kData)));
    }
    std::string ResultText(int32_t n) { return prop::ReadText(Child(app_->RequestList(n), 1)); }
    // Counts the blocks of whichever pool is active, so the number stands for ring blocks only
    // after UseRingPool has been called.
    int32_t RingBlocksInUse() {
        zk::MemPoolUsage usage{};
        EXPECT_TRUE(driver_->GetMemoryManager().GetActivePoolUsage(usage));
        return usage.blocksInUse;
    }

    LogCapture log_; // outlives the driver, which logs until it is gone
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    ImageSource* source_ = nullptr;
};

TEST_F(BufferStep, PublishesTheImageWhereItLies) {
    // Five pixels of 3 bytes make a 15-byte line and 45 bytes in all. Lines padded to a multiple
    // of 4 would show as a pitch of 16 and a size of 48.
    source_->format = zk::ibpfRGB888Packed;
    source_->width = 5;
    source_->height = 3;
    const int32_t n = Capture();
    EXPECT_EQ(Data(n), source_->delivered) << "an image in a driver buffer is not copied";
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kSize)), 45);
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kWidth)), 5);
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kHeight)), 3);
    EXPECT_EQ(prop::ReadText(Image(n, zk::CImageBuffer::kPixelFormat)), "RGB888Packed");
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kBytesPerPixel)), 3);
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kChannelCount)), 3);
    const Handle desc = Image(n, zk::CImageBuffer::kChannelDesc);
    // The loop reads one description per channel, so the test stops if there are not three.
    ASSERT_EQ(prop::ValueCount(desc), 3);
    for (int32_t c = 0; c < 3; ++c)
        EXPECT_EQ(prop::ReadString(desc, c), zk::CImageLayout2D::GetChannelDesc(zk::ibpfRGB888Packed, c));
    EXPECT_EQ(prop::ReadInt(Image(n, zk::CImageBuffer::kLinePitch)), 15);
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    EXPECT_EQ(ResultText(n), "OK");
    EXPECT_EQ(app_->Unlock(n), 0);
}

TEST_F(BufferStep, AnImageLeavesTheRingPoolForTheApplication) {
    // Has to come before the capture, which takes its block from the active pool.
    imageproctest::UseRingPool(*driver_);
    source_->memory = ImageSource::Memory::Ring;
    const int32_t n = Capture();
    // Stops on null because memcmp below reads through this pointer.
    ASSERT_NE(Data(n), nullptr);
    EXPECT_NE(Data(n), source_->delivered) << "the application got the ring block";
    EXPECT_EQ(std::memcmp(Data(n), source_->image.data(), source_->image.size()), 0);
    // The block must be free although the request is still locked: an application may hold its
    // image for long, and that must not drain the ring.
    EXPECT_EQ(RingBlocksInUse(), 0) << "the ring block was not given back";
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    EXPECT_EQ(app_->Unlock(n), 0);
    // The next capture leaves the ring again, into the same request.
    EXPECT_EQ(Capture(n), n);
    EXPECT_EQ(std::memcmp(Data(n), source_->image.data(), source_->image.size()), 0);
    EXPECT_EQ(RingBlocksInUse(), 0);
}

TEST_F(BufferStep, TheImageReachesTheApplicationsBuffer) {
    const struct {
        ImageSource::Memory memory;
        const char* fault;
    } rows[] = {
        {ImageSource::Memory::Ring, "an image in a ring block missed the application's buffer"},
        {ImageSource::Memory::Heap, "an image in a driver buffer missed the application's buffer"},
    };
    imageproctest::UseRingPool(*driver_);
    for (const auto& row : rows) {
        // 8 by 4 pixels of Mono8 are 32 bytes. The vector is twice as large and filled with 0xEE,
        // so a write past the supplied 32 bytes shows in memory[32] and still lands in memory the
        // test owns.
        std::vector<unsigned char> memory(64, 0xEE);
        ASSERT_EQ(app_->SupplyBuffer(1, memory.data(), 32), 0) << prop::LastErrorText();
        source_->memory = row.memory;
        // The buffer was supplied to request 1, so the capture has to name that request.
        const int32_t n = Capture(1);
        EXPECT_EQ(Data(n), memory.data()) << row.fault;
        EXPECT_EQ(std::memcmp(memory.data(), source_->image.data(), 32), 0) << row.fault;
        EXPECT_EQ(memory[32], 0xEE) << "written past the image";
        EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
        EXPECT_EQ(ResultText(n), "OK");
        EXPECT_EQ(RingBlocksInUse(), 0);
        EXPECT_EQ(app_->Unlock(n), 0);
    }
}

TEST_F(BufferStep, AnApplicationBufferTheDeviceFilledIsNotInstalledAgain) {
    std::vector<unsigned char> memory(32, 0);
    ASSERT_EQ(app_->SupplyBuffer(2, memory.data(), 32), 0);
    source_->captureIntoApplicationBuffer = true;
    // Started just before the capture so that the search below covers this capture and not the
    // set-up.
    log_.Start();
    const int32_t n = Capture(2);
    const std::string text = log_.Text();
    EXPECT_EQ(source_->delivered, memory.data()) << "the capture did not go into the application's buffer";
    EXPECT_EQ(Data(n), memory.data());
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    // The image already lies in the application's buffer when the step runs, so the step has
    // nothing to install and this message must not appear.
    EXPECT_EQ(text.find("more than once"), std::string::npos) << text;
    EXPECT_EQ(app_->Unlock(n), 0);
}

TEST_F(BufferStep, AnApplicationBufferTooSmallFailsTheRequestAndIsNotOverrun) {
    const struct {
        ImageSource::Memory memory;
        const char* fault;
    } rows[] = {
        {ImageSource::Memory::Ring, "the copy out of the ring overran the application's buffer"},
        {ImageSource::Memory::Heap, "the copy out of a driver buffer overran the application's buffer"},
    };
    imageproctest::UseRingPool(*driver_);
    int32_t request = 0;
    for (const auto& row : rows) {
        std::vector<unsigned char> memory(64, 0xEE);
        // The image needs 32 bytes; the application says it has 31. A fresh
        // request each time: one that knows the image checks the buffer
        // already when it is configured.
        ++request;
        ASSERT_EQ(app_->SupplyBuffer(request, memory.data(), 31), 0);
        source_->memory = row.memory;
        log_.Start();
        const int32_t n = Capture(request);
        const std::string text = log_.Text();
        EXPECT_EQ(ResultText(n), "Not enough memory for the requested image") << row.fault;
        EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprFailed) << row.fault;
        // All 64 bytes are checked, not just those behind the 31: the copy must be refused as a
        // whole, not cut down to what fits.
        for (size_t i = 0; i < memory.size(); ++i)
            ASSERT_EQ(memory[i], 0xEE) << row.fault << " (byte " << i << ")";
        // The search text ends at the opening parenthesis, so the details printed inside it are
        // free to change.
        EXPECT_NE(
            text.find("zk::CBufferFunc::Execute of Buffer: ERROR! An exception was raised during filter "
                      "execution("),
            std::string::npos)
            << text;
        EXPECT_NE(text.find("Image content may no longer be consistent."), std::string::npos);
        EXPECT_EQ(app_->Unlock(n), 0);
        // The ring block has to come back on the failure path too, or repeated failures would use
        // up the pool.
        EXPECT_EQ(RingBlocksInUse(), 0) << "the ring block stayed taken";
    }
}

TEST_F(BufferStep, ACopyThatWouldReadPastTheImageFailsTheRequest) {
    imageproctest::UseRingPool(*driver_);
    source_->memory = ImageSource::Memory::Ring;
    // The layout now speaks of 8 by 40 = 320 bytes while the block was made for 32, so a copy that
    // trusted the layout would read far past the image.
    source_->claimedHeight = 40; // a buffer for 4 lines
    int32_t n = Capture();
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprFailed);
    EXPECT_EQ(ResultText(n), "The request couldn't be processed(internal error)")
        << "a failed copy was reported as success";
    EXPECT_EQ(app_->Unlock(n), 0);
    EXPECT_EQ(RingBlocksInUse(), 0);

    // A capture that failed already keeps its own result.
    source_->result = 4;
    n = Capture();
    EXPECT_EQ(ResultText(n), "Frame incomplete");
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprFailed);
    EXPECT_EQ(app_->Unlock(n), 0);
}

TEST_F(BufferStep, RequestsWithoutAnImageAndReturnedRequestsAreFinishedToo) {
    source_->memory = ImageSource::Memory::None;
    int32_t n = Capture();
    // Having no image is not a failure: the step still finishes the request, reports itself as
    // applied, and the frame is counted.
    EXPECT_EQ(ResultText(n), "OK");
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    EXPECT_EQ(app_->Unlock(n), 0);
    // The handle is fetched once and read again after the second capture, where an unchanged 1
    // shows that the returned request was left out.
    const Handle frames = Named(driver_->GetStatisticsList(), "FrameCount");
    EXPECT_EQ(prop::ReadInt(frames), 1);

    // A request that came back without capture is handed back as returned:
    // the application gets it, the statistics do not count it.
    source_->returnedWithoutCapture = true;
    n = Capture();
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    EXPECT_EQ(prop::ReadInt(frames), 1);
    EXPECT_EQ(app_->Unlock(n), 0);
}

} // namespace
