// The filter base through a test filter on a driver object: what Execute
// reports and logs for each kind of input, the skipped-buffer statistics,
// the output format and the preference lists, the line blocks, and the
// output-buffer guard on every kind of exception.
#include "AppTestSupport.h"

#include "driver/Buffer.h"
#include "driver/MemMGR.h"
#include "driver/ProcHead.h"
#include "filters/FltBase.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ImageProcFunc.h"
#include "ipp/ipp.h"

#include <gtest/gtest.h>
#include <omp.h>

#include <atomic>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace drivertest;

// What the test filter does in DoExecute.
enum class Action {
    // DoExecute returns the input before it creates an OutputBuffer, so nothing is installed and
    // there is nothing to give back.
    InPlace,
    Output,
    OutputUnwritten, // installs and passes on the output without writing it
    // The three throwing actions raise their exception while the OutputBuffer guard is alive and
    // uncommitted, so stack unwinding through its destructor is what has to give the buffer back.
    ThrowFilterAfterInstall,
    ThrowLayoutAfterInstall,
    ThrowStdAfterInstall
};

// A filter whose behaviour is picked by public fields instead of subclasses. A test sets action
// and bufferKind before a run and reads calls afterwards. The fields can change between runs,
// since nothing is cached from them here.
class TestFilter : public zk::CFltBase {
public:
    explicit TestFilter(bool active = true)
        : CFltBase("TestFilter", active) {}
    // Follows action at the time of the call, so switching action also switches the answer the
    // base class gets, as the SetActive checks further down rely on.
    bool NeedsOutputBuffer() const override { return action != Action::InPlace; }
    zk::CImageLayout2D* DoExecute(zk::CDriver* driver, zk::CProcHead* request,
                                  zk::CImageLayout2D* input) override {
        // Counted before any exit or throw, so a count of 0 proves that Execute turned the input
        // away without entering the filter at all.
        ++calls;
        if (action == Action::InPlace)
            return input;
        // Constructing the guard already installs the buffer, with the input's format and size. It
        // has to stand before the switch so that the throwing cases leave with an installed,
        // uncommitted output.
        OutputBuffer out(*this, driver, request, input->GetPixelFormat(), input->GetWidth(),
                         input->GetHeight(), bufferKind);
        switch (action) {
        case Action::ThrowFilterAfterInstall:
            throw zk::EImageProcessing("pixels went wrong");
        case Action::ThrowLayoutAfterInstall:
            throw zk::EImageLayout("a layout error, not a filter exception");
        case Action::ThrowStdAfterInstall:
            throw std::runtime_error("not a driver exception");
        case Action::OutputUnwritten:
            // Commit hands back the layout to pass on and ends the guard's claim on the buffer.
            // Returning without it would take the buffer away again.
            return out.Commit();
        default:
            break;
        }
        // Copies the input's byte count into the output. This fits because the guard was created
        // with the same format, width and height; asking for another output geometry above would
        // need a different copy here.
        std::memcpy(out.Layout()->GetBufferPointer(), input->GetBufferPointer(), input->GetDataSize());
        return out.Commit();
    }
    Action action = Action::InPlace;
    // Passed on to the OutputBuffer. The tests on reuse of heap buffers leave it at 0, while the
    // exception test sets kMemBlockBuffer so that lost blocks show up in the pool usage.
    int bufferKind = 0;
    int calls = 0;
};

// Gives each test a fresh device, driver, request and a filled 8 x 4 mono input, plus a captured
// log. GoogleTest builds a new fixture per test, so pool settings and kept buffers do not carry
// over through these members.
class FilterBase : public ::testing::Test {
protected:
    // The order matters: the log writer must be in the options before the device is built from
    // them, the driver needs the device, and the request and the input buffer come from the
    // driver.
    FilterBase() {
        DeviceOptions options;
        options.log = log_.writer();
        device_ = std::make_unique<TestDevice>(options);
        driver_ = std::make_unique<TestDriver>(*device_);
        request_ = driver_->AddRequest(0);
        input_.Allocate(zk::ibpfMono8, 8, 4);
        driver_->InstallLayoutBuffer(&input_, zk::ibpfMono8, 8, 4, 0, 0, 0, 0, false);
        // 8 x 4 pixels at one byte each give 32 bytes with the values 0 to 31. Each byte differs,
        // so a shifted or partial copy is noticed by the 32-byte comparisons in the tests.
        for (int i = 0; i < 32; ++i)
            input_.GetBufferPointer()[i] = static_cast<unsigned char>(i);
    }

    // Runs the filter on `layout` with the result preset to Skipped.
    zk::CImageLayout2D* Run(TestFilter& filter, zk::CImageLayout2D* layout, int32_t& result) {
        // No test expects Skipped, so an Execute that forgets to write the result cannot pass on a
        // value left over from the run before.
        result = zk::iprSkipped;
        return filter.Execute(driver_.get(), request_.get(), layout, result);
    }

    // Members are destroyed from the bottom up: the input layout goes first, then the request, the
    // driver and the device, and the log last. The log therefore outlives the objects that may
    // still write to it while they shut down.
    LogCapture log_;
    std::unique_ptr<TestDevice> device_;
    std::unique_ptr<TestDriver> driver_;
    std::unique_ptr<zk::CProcHead> request_;
    zk::CImageLayout2D input_{zk::ibpfMono8};
};

// Walks through the checks of Execute in turn, with an input that fails one particular check each
// time, and ends with one that passes them. In each rejected case the layout passed in is also the
// return value, so the chain of filters can go on.
TEST_F(FilterBase, ExecuteResultsAndLogLines) {
    int32_t result = 0;
    {
        // Being inactive is decided before the layout is looked at, which is why a null layout
        // gives NotActive here but Failed with the active filter below.
        TestFilter inactive(false);
        EXPECT_EQ(Run(inactive, &input_, result), &input_);
        EXPECT_EQ(result, zk::iprNotActive);
        EXPECT_EQ(Run(inactive, nullptr, result), nullptr) << "even a null layout";
        EXPECT_EQ(result, zk::iprNotActive);
        EXPECT_EQ(inactive.calls, 0);
    }
    TestFilter filter;
    filter.AddSupportedFormat(zk::ibpfMono8);
    // Restarting the capture before a case keeps its search from matching a line that an earlier
    // case has written.
    log_.Start();
    EXPECT_EQ(Run(filter, nullptr, result), nullptr);
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_NE(log_.Text().find("zk::CFltBase::Execute: ERROR! Invalid(NULL) image layout pointer passed into "
                               "TestFilter.\n"),
              std::string::npos);

    zk::CImageLayout2D mono16(zk::ibpfMono16);
    mono16.Allocate(zk::ibpfMono16, 4, 4);
    log_.Start();
    EXPECT_EQ(Run(filter, &mono16, result), &mono16);
    EXPECT_EQ(result, zk::iprFailed) << "an unsupported format fails, it is not skipped";
    EXPECT_NE(
        log_.Text().find("zk::CFltBase::Execute: Pixel format 'ibpfMono16' is not supported by filter "
                         "'TestFilter'. Processing of buffers using this format will be skipped by this "
                         "particular filter and will be forwarded to the next filter in line!\n"),
        std::string::npos);

    // The format is a supported one, so this layout gets past the format check and fails on its
    // zero width alone; the second Allocate does the same for the height.
    zk::CImageLayout2D empty(zk::ibpfMono8);
    empty.Allocate(zk::ibpfMono8, 0, 4);
    log_.Start();
    EXPECT_EQ(Run(filter, &empty, result), &empty);
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_NE(log_.Text().find("Invalid input buffer(width: 0, height: 4) fed into filter TestFilter.\n"),
              std::string::npos);
    empty.Allocate(zk::ibpfMono8, 4, 0);
    EXPECT_EQ(Run(filter, &empty, result), &empty);
    EXPECT_EQ(result, zk::iprFailed);
    // Four inputs were turned away so far: null, the 16-bit format, zero width and zero height.
    // None of them may reach DoExecute; the valid input below then makes the count exactly 1.
    EXPECT_EQ(filter.calls, 0);

    EXPECT_EQ(Run(filter, &input_, result), &input_);
    EXPECT_EQ(result, zk::iprApplied);
    EXPECT_EQ(filter.calls, 1);
}

TEST_F(FilterBase, BufferPartsWithoutASelectedPartAreNotApplicable) {
    TestFilter filter;
    zk::CFltSkippedBufferStatistics statistics(log_.writer(), "Step");
    filter.SetSkippedBufferStatistics(&statistics);
    // Deliberately not the input's 8-bit format. If the format check ran first, the result would
    // be Failed and a skip would be counted, so NotApplicable shows that the buffer parts are
    // looked at earlier.
    filter.AddSupportedFormat(zk::ibpfMono16);
    request_->CreateBufferParts(2);
    // The largest 32-bit index stands for no selected part; with two parts created, an index such
    // as 1 below selects one.
    request_->SetImageBufferPartIndex(0xFFFFFFFFu);
    int32_t result = 0;
    EXPECT_EQ(Run(filter, &input_, result), &input_);
    EXPECT_EQ(result, zk::iprNotApplicable);
    EXPECT_EQ(statistics.GetSkippedCount(), 0) << "the statistics are not touched";
    request_->SetImageBufferPartIndex(1);
    Run(filter, &input_, result);
    EXPECT_EQ(result, zk::iprFailed) << "a selected part runs the filter's checks";
    EXPECT_EQ(statistics.GetSkippedCount(), 1);
}

// Follows the skip counter through this sequence: 16-bit three times, RGB twice, an applied
// buffer, 16-bit once, an applied buffer, RGB once. A format's line is written when it first
// appears in a run of skips, and an applied buffer ends the run, after which counting starts
// again.
TEST_F(FilterBase, SkippedBuffersAreLoggedOncePerFormatAndSummedUp) {
    TestFilter filter;
    filter.AddSupportedFormat(zk::ibpfMono8);
    zk::CImageLayout2D a(zk::ibpfMono16), b(zk::ibpfRGB888Packed);
    a.Allocate(zk::ibpfMono16, 2, 2);
    b.Allocate(zk::ibpfRGB888Packed, 2, 2);
    int32_t result = 0;
    std::string text;
    {
        zk::CFltSkippedBufferStatistics statistics(log_.writer(), "Step");
        filter.SetSkippedBufferStatistics(&statistics);
        log_.Start();
        // Three skips here and two in the next loop add up to 5. The count is not kept per format:
        // the summary gives the total of the run and names the format skipped last, which is RGB.
        for (int i = 0; i < 3; ++i)
            Run(filter, &a, result);
        for (int i = 0; i < 2; ++i)
            Run(filter, &b, result);
        EXPECT_EQ(result, zk::iprFailed);
        Run(filter, &input_, result);
        EXPECT_EQ(result, zk::iprApplied);
        // The applied buffer before this has ended the first run, so the 16-bit format is
        // announced a second time although it was announced before.
        Run(filter, &a, result);
        Run(filter, &input_, result);
        Run(filter, &b, result);
        text = log_.Text();
        // Just the last RGB skip is pending; the runs of 5 and of 1 before it have been reported
        // and no longer count.
        EXPECT_EQ(statistics.GetSkippedCount(), 1);
        log_.Start();
    } // the statistics' end reports what is pending
    // Must be read after the inner block, because the pending RGB skip is written by the
    // destructor of the statistics.
    const std::string tail = log_.Text();

    const std::string skipA = "Pixel format 'ibpfMono16' is not supported by filter 'Step'.";
    const std::string skipB = "Pixel format 'ibpfRGB888Packed' is not supported by filter 'Step'.";
    size_t first = text.find(skipA);
    ASSERT_NE(first, std::string::npos);
    EXPECT_EQ(text.find("zk::CFltBase::Execute: Pixel format"), std::string::npos)
        << "with statistics the filter's own line is not written";
    const size_t summary =
        text.find("5 buffers with pixel format 'ibpfRGB888Packed' have been skipped by filter 'Step'!\n");
    ASSERT_NE(summary, std::string::npos) << text;
    // The next match after the first must also be the last match, which holds for exactly two
    // occurrences. With a single one the left side would be npos and the right side the first
    // position, so that fails too.
    EXPECT_EQ(text.find(skipA, first + 1), text.rfind(skipA))
        << "one line for three buffers, one after the summary";
    EXPECT_LT(text.find(skipB), summary);
    EXPECT_NE(text.find("1 buffer with pixel format 'ibpfMono16' have been skipped by filter 'Step'!\n"),
              std::string::npos)
        << "a single buffer has no plural ending";
    EXPECT_NE(
        tail.find("1 buffer with pixel format 'ibpfRGB888Packed' have been skipped by filter 'Step'!\n"),
        std::string::npos)
        << tail;
}

// Execute catches the filter's own exception type, logs its text and code and returns the input,
// so the steps that follow still get a layout to work on.
TEST_F(FilterBase, AFilterExceptionFailsAndPassesTheInputOn) {
    TestFilter filter;
    filter.action = Action::ThrowFilterAfterInstall;
    filter.SetOutputFormat(zk::ibpfMono8);
    int32_t result = 0;
    log_.Start();
    EXPECT_EQ(Run(filter, &input_, result), &input_);
    EXPECT_EQ(result, zk::iprFailed);
    EXPECT_NE(
        log_.Text().find("zk::CFltBase::Execute: ERROR! An exception was raised while applying filter "
                         "TestFilter(pixels went wrong/-4002). Image content may no longer be consistent.\n"),
        std::string::npos);
}

TEST_F(FilterBase, AnInstalledOutputBufferGoesBackOnEveryException) {
    // Four blocks against six runs per row below: if one block were lost per run, the pool would
    // be empty by the fifth. The direct check for 0 blocks in use already catches the first loss.
    driver_->GetMemoryManager().ConfigureMemBlockPool(4096, 4);
    driver_->GetMemoryManager().SetActivePool(zk::CMemMGR::TPool::MemBlock);
    // The usage is asked for anew on each call, and the expectation inside makes a failed query
    // show up as a failure instead of reading as 0 blocks in use.
    auto blocksInUse = [this] {
        zk::MemPoolUsage usage{};
        EXPECT_TRUE(driver_->GetMemoryManager().GetActivePoolUsage(usage));
        return usage.blocksInUse;
    };
    struct Row {
        const char* fault;
        Action action;
        bool escapes; // non-driver exceptions are not caught by Execute
    };
    const Row rows[] = {
        {"a filter exception", Action::ThrowFilterAfterInstall, false},
        {"a layout exception (not a filter exception) used to keep its block",
         Action::ThrowLayoutAfterInstall, false},
        {"a standard exception used to keep its block", Action::ThrowStdAfterInstall, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A new filter for each row, so its own output layout starts without a buffer and the null
        // check below cannot be met or spoiled by the row before.
        TestFilter filter;
        filter.bufferKind = zk::CMemMGR::kMemBlockBuffer;
        filter.action = row.action;
        filter.SetOutputFormat(zk::ibpfMono8);
        int32_t result = 0;
        for (int i = 0; i < 6; ++i) { // more than the pool has blocks
            if (row.escapes)
                EXPECT_THROW(Run(filter, &input_, result), std::runtime_error);
            else
                EXPECT_EQ(Run(filter, &input_, result), &input_);
            // Also holds when the exception escapes: Run passes result by reference, so Execute
            // must have written Failed before the exception left it.
            EXPECT_EQ(result, zk::iprFailed);
            EXPECT_EQ(blocksInUse(), 0);
            EXPECT_EQ(filter.GetOwnOutputLayout().GetBuffer(), nullptr) << "released and forgotten";
        }
    }
    // The counterpart to the rows above: a guard that released unconditionally would satisfy them,
    // but would take the block from an output that was committed.
    TestFilter good;
    good.bufferKind = zk::CMemMGR::kMemBlockBuffer;
    good.action = Action::Output;
    good.SetOutputFormat(zk::ibpfMono8);
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(good, &input_, result);
    EXPECT_EQ(result, zk::iprApplied);
    ASSERT_EQ(out, &good.GetOwnOutputLayout());
    EXPECT_EQ(blocksInUse(), 1) << "a committed output keeps its block for the next step";
    EXPECT_EQ(std::memcmp(out->GetBufferPointer(), input_.GetBufferPointer(), 32), 0);
    // From the commit on, whoever uses the output has to unlock it; here the test does so in place
    // of the next step, and the block returns to the pool.
    out->UnlockBuffer();
    EXPECT_EQ(blocksInUse(), 0);
}

// Heap output buffers the host has let go of come back for the next install
// of the same size; one the host or another request still holds never does.
TEST_F(FilterBase, AReleasedOutputBufferIsReusedOnlyWhenNobodyHoldsIt) {
    zk::CMemMGR& manager = driver_->GetMemoryManager();
    // Starts from an empty store, since installs made by the setup may have left buffers there.
    // The exact counts below depend on it.
    manager.ReleaseKeptBuffers();
    // Each filter owns its output layout, so separate filters are needed to have several outputs
    // alive at once. A second run of the same filter would work on the same layout.
    TestFilter first, second, third;
    for (TestFilter* f : {&first, &second, &third}) {
        f->action = Action::Output;
        f->SetOutputFormat(zk::ibpfMono8);
    }
    int32_t result = 0;
    zk::CImageLayout2D* held1 = Run(first, &input_, result);
    zk::CImageLayout2D* held2 = Run(second, &input_, result);
    ASSERT_EQ(result, zk::iprApplied);
    zk::CBuffer* buffer1 = held1->GetBuffer();
    zk::CBuffer* buffer2 = held2->GetBuffer();
    ASSERT_NE(buffer1, buffer2) << "two requests in flight";
    EXPECT_EQ(manager.GetKeptBufferCount(), 0u) << "nothing is kept while users hold it";

    // Marks the buffer that stays held. If the third run were given this buffer, its copy of the
    // input would overwrite the 0x5A bytes, and the loop further down would report the first one
    // changed.
    std::memset(held2->GetBufferPointer(), 0x5A, 32);
    held1->UnlockBuffer();
    EXPECT_EQ(held1->GetBuffer(), nullptr) << "released is no longer visible";
    EXPECT_EQ(manager.GetKeptBufferCount(), 1u);

    // Needs 32 bytes like the first run. At this moment buffer1 is kept and buffer2 still has a
    // user, so buffer1 is the one that may be handed out, and taking it brings the kept count back
    // to 0.
    zk::CImageLayout2D* out = Run(third, &input_, result);
    ASSERT_EQ(result, zk::iprApplied);
    EXPECT_EQ(out->GetBuffer(), buffer1) << "the released buffer is handed out again";
    EXPECT_EQ(out->GetBuffer()->GetUsers(), 1);
    EXPECT_EQ(std::memcmp(out->GetBufferPointer(), input_.GetBufferPointer(), 32), 0);
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ(held2->GetBufferPointer()[i], 0x5A) << "the held buffer is untouched at " << i;
    EXPECT_EQ(manager.GetKeptBufferCount(), 0u);

    // A buffer locked by a second user is kept only after both let go.
    out->GetBuffer()->Lock();
    // The extra Lock made it two users. This first unlock leaves one, so the layout still shows
    // the buffer and nothing is kept; the second unlock leaves none and puts it into the store.
    out->UnlockBuffer();
    EXPECT_EQ(out->GetBuffer(), buffer1);
    EXPECT_EQ(manager.GetKeptBufferCount(), 0u);
    out->UnlockBuffer();
    EXPECT_EQ(manager.GetKeptBufferCount(), 1u);

    // Another size or format of another size gets a fresh buffer of its own
    // size; the kept one is not handed out.
    struct Row {
        const char* change;
        int format, width, height;
    };
    const Row rows[] = {
        {"wider", zk::ibpfMono8, 16, 4},
        {"lower", zk::ibpfMono8, 8, 3},
        {"a deeper format", zk::ibpfMono16, 8, 4},
    };
    // The requests come to 64, 24 and 64 bytes while the kept buffer was made for 32. The 24-byte
    // row is the telling one: the kept buffer would be large enough, yet it is not used, so
    // fitting is not the condition.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        zk::CImageLayout2D input(row.format);
        input.Allocate(row.format, row.width, row.height);
        driver_->InstallLayoutBuffer(&input, row.format, row.width, row.height, 0, 0, 0, 0, false);
        // A fill value that differs from the earlier contents, so the comparison below proves that
        // this run's pixels arrived in the new buffer.
        std::memset(input.GetBufferPointer(), 0x33, input.GetDataSize());
        TestFilter other;
        other.action = Action::Output;
        zk::CImageLayout2D* changed = Run(other, &input, result);
        ASSERT_EQ(result, zk::iprApplied);
        EXPECT_NE(changed->GetBuffer(), buffer1);
        EXPECT_GE(changed->GetBuffer()->GetCapacity(), input.GetDataSize());
        EXPECT_EQ(std::memcmp(changed->GetBufferPointer(), input.GetBufferPointer(), input.GetDataSize()), 0);
        changed->UnlockBuffer();
    }

    // A size no longer asked for is freed after a few installs; what is kept
    // stays within the bounds.
    for (std::uint64_t i = 0; i <= zk::CMemMGR::kKeptInstalls; ++i) {
        // The loop makes kKeptInstalls + 1 installs. Each one takes buffer1 from the store and
        // puts it back, so buffer1 stays in use while the buffers left by the rows above go
        // unasked for long enough to be freed.
        zk::CImageLayout2D* again = Run(first, &input_, result);
        ASSERT_EQ(again->GetBuffer(), buffer1);
        again->UnlockBuffer();
    }
    // Held until now so that the loop had only buffer1 of this size to pick from. Its release adds
    // the second 32-byte buffer, which gives the two capacities checked below.
    held2->UnlockBuffer();
    EXPECT_LE(manager.GetKeptBufferCount(), zk::CMemMGR::kKeptBuffers);
    EXPECT_EQ(manager.GetKeptBytes(), 2 * buffer1->GetCapacity()) << "only the 32-byte buffers are left";
    manager.ReleaseKeptBuffers();
    EXPECT_EQ(manager.GetKeptBufferCount(), 0u);
}

// With memory initialisation on, a reused buffer gets the pattern again: no
// earlier frame's pixels show through.
TEST_F(FilterBase, AReusedBufferIsInitialisedLikeAFreshOne) {
    // The settings are reached by position, not by name: child 2 of the system list, then its
    // children 0 to 2. Reordering these properties in the driver would make this test write to the
    // wrong ones.
    const uint32_t memoryInit = drivertest::Child(driver_->GetSystemList(), 2);
    zk::WriteStringProperty(drivertest::Child(memoryInit, 0), "On");
    zk::WriteStringProperty(drivertest::Child(memoryInit, 1), "Ramp");
    zk::WriteIntProperty(drivertest::Child(memoryInit, 2), 10);
    ASSERT_TRUE(driver_->IsMemoryInitEnabled());
    TestFilter filter;
    // The filter leaves the output unwritten, so the bytes seen afterwards are those the install
    // put there. A copying filter would hide the pattern.
    filter.action = Action::OutputUnwritten;
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, &input_, result);
    ASSERT_EQ(result, zk::iprApplied);
    zk::CBuffer* buffer = out->GetBuffer();
    // 0xEE is 238, outside the ramp's values of 0 to 10, so any byte that survives into the next
    // run is recognised as old content.
    std::memset(out->GetBufferPointer(), 0xEE, 32);
    out->UnlockBuffer();
    out = Run(filter, &input_, result);
    // Without the same buffer coming back, the pattern below would only show how a fresh buffer is
    // initialised.
    ASSERT_EQ(out->GetBuffer(), buffer);
    // A ramp up to 10 has eleven values, hence the modulus of 11: byte 10 holds 10, byte 11 starts
    // again at 0 and byte 31 holds 9.
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(out->GetBufferPointer()[i], i % 11) << "byte " << i;
    out->UnlockBuffer();
}

TEST_F(FilterBase, InputFormatChecks) {
    TestFilter filter;
    EXPECT_TRUE(filter.IsInputFormatSupported(&input_)) << "no format registered: everything is accepted";
    EXPECT_TRUE(filter.IsInputFormatSupported(nullptr));
    EXPECT_THROW(filter.CheckInputFormat(&input_), zk::EInvalidInputFormat)
        << "no format registered: CheckInputFormat accepts nothing";
    // From the first registered format on, the list is applied: null, accepted while the list was
    // empty, is now refused, and so is the 8-bit input.
    filter.AddSupportedFormat(zk::ibpfMono16);
    EXPECT_FALSE(filter.IsInputFormatSupported(nullptr));
    EXPECT_FALSE(filter.IsInputFormatSupported(&input_));
    try {
        filter.CheckInputFormat(nullptr);
        FAIL() << "a null layout must throw";
    } catch (const zk::EInvalidInputFormat& e) {
        // The message holds just the filter's name; what kind of error it is can be told from the
        // exception type and the code.
        EXPECT_EQ(e.getMessage(), "TestFilter");
        EXPECT_EQ(e.getErrorCode(), -4000);
    }
    // A refused layout's buffer is released first.
    zk::CImageLayout2D refused(zk::ibpfMono8);
    driver_->InstallLayoutBuffer(&refused, zk::ibpfMono8, 4, 4, 1, 0, 0, 0, true);
    // Makes sure there is a buffer to lose; otherwise the null check after the throw would hold
    // without any release.
    ASSERT_NE(refused.GetBuffer(), nullptr);
    EXPECT_THROW(filter.CheckInputFormat(&refused), zk::EInvalidInputFormat);
    EXPECT_EQ(refused.GetBuffer(), nullptr);
    // Formats add up instead of replacing each other, so the input refused above now passes.
    filter.AddSupportedFormat(zk::ibpfMono8);
    EXPECT_NO_THROW(filter.CheckInputFormat(&input_));
}

// Setting the same output format again changes nothing while nothing has
// reached the own layout, but resets it as the first call did once the
// filter has run, the layout was handed out or the output redirected.
TEST_F(FilterBase, TheSameOutputFormatAgainResetsWhatChangedSince) {
    TestFilter filter;
    filter.action = Action::Output;
    filter.SetOutputFormat(zk::ibpfMono16);
    filter.SetOutputFormat(zk::ibpfMono16);
    EXPECT_EQ(filter.GetOutputFormat(), zk::ibpfMono16);
    filter.SetOutputFormat(zk::ibpfMono8);
    EXPECT_EQ(filter.GetOutputFormat(), zk::ibpfMono8) << "another format is taken";
    int32_t result = 0;
    zk::CImageLayout2D* out = Run(filter, &input_, result);
    ASSERT_EQ(result, zk::iprApplied);
    ASSERT_EQ(out, &filter.GetOwnOutputLayout());
    // The run has left the input's width in the filter's own layout. This is the state that the
    // next call, although it sets the format already in place, has to clear to 0.
    EXPECT_EQ(out->GetWidth(), 8);
    out->UnlockBuffer();
    filter.SetOutputFormat(zk::ibpfMono8);
    EXPECT_EQ(filter.GetOwnOutputLayout().GetWidth(), 0) << "the run's geometry stayed";
    EXPECT_EQ(filter.GetOwnOutputLayout().GetHeight(), 0);

    // Reading the geometry above went through GetOwnOutputLayout as well. Setting the format once
    // more brings the filter back to its freshly set state, so that the next change is tested by
    // itself.
    filter.SetOutputFormat(zk::ibpfMono8);
    // The layout is handed out by reference, so this write goes past the filter without a call to
    // it. That is why handing the layout out has to count as a possible change.
    filter.GetOwnOutputLayout().SetWidth(5);
    filter.SetOutputFormat(zk::ibpfMono8);
    EXPECT_EQ(filter.GetOwnOutputLayout().GetWidth(), 0) << "a change through the layout stayed";

    filter.SetOutputFormat(zk::ibpfMono8);
    // Points the current output at a foreign layout. Setting the format must turn it back to the
    // filter's own one, or later users would go on with the input's layout.
    filter.SetCurrentOutput(&input_);
    filter.SetOutputFormat(zk::ibpfMono8);
    EXPECT_EQ(filter.GetCurrentOutput(), &filter.GetOwnOutputLayout()) << "the redirected output stayed";
}

// Covers the state before and after the first SetOutputFormat: until then the format is 0 and
// there is no current output, so callers must expect null from GetCurrentOutput.
TEST(FltBase, OutputFormatActiveFlagAndExceptionCodes) {
    TestFilter filter(false);
    EXPECT_EQ(filter.GetOutputFormat(), 0);
    EXPECT_EQ(filter.GetCurrentOutput(), nullptr);
    // Raw is the case where two answers differ: the filter reports 8-bit mono as its output format
    // while its layout keeps raw. Code that needs the real layout format has to ask the layout.
    filter.SetOutputFormat(zk::ibpfRaw);
    EXPECT_EQ(filter.GetOutputFormat(), zk::ibpfMono8);
    EXPECT_EQ(filter.GetOwnOutputLayout().GetPixelFormat(), zk::ibpfRaw)
        << "the layout takes the format as given";
    EXPECT_EQ(filter.GetCurrentOutput(), &filter.GetOwnOutputLayout());
    filter.SetOutputFormat(zk::ibpfRGB888Packed);
    EXPECT_EQ(filter.GetOutputFormat(), zk::ibpfRGB888Packed);
    EXPECT_EQ(filter.GetOwnOutputLayout().GetPixelFormat(), zk::ibpfRGB888Packed);
    EXPECT_EQ(filter.GetOwnOutputLayout().GetWidth(), 0);

    // The return value does not repeat the new active state: switching on returns false here and
    // switching off returns true below. It goes with NeedsOutputBuffer, which the change of action
    // flips in between.
    EXPECT_FALSE(filter.SetActive(true)) << "an in-place filter needs no buffer";
    EXPECT_TRUE(filter.IsActive());
    filter.action = Action::Output;
    EXPECT_TRUE(filter.SetActive(false));
    EXPECT_FALSE(filter.IsActive());

    EXPECT_EQ(zk::EInvalidOutputFormat("x").getErrorCode(), -4001);
    try {
        // The code passed in, -8, ends up in the message text only. The exception itself carries
        // -4002, so a handler that needs the inner code finds it in the message.
        zk::CFltBase::RaiseInternalExceptionWithCode("zk::CFltFormatConvert::BGR888PackedToRGBx888Planar", -8,
                                                     "(ippiCopy_8u_C3P3R)");
    } catch (const zk::EFilter& e) {
        EXPECT_EQ(e.getErrorCode(), -4002);
        EXPECT_EQ(e.getMessage(),
                  "'zk::CFltFormatConvert::BGR888PackedToRGBx888Planar' raised an internal exception "
                  "(errorCode: -8, additional information: (ippiCopy_8u_C3P3R))");
    }
    try {
        // This variant takes no error code, so the errorCode part is left out of the message
        // altogether instead of being shown as 0.
        zk::CFltBase::RaiseInternalException("zk::X::Y", "");
    } catch (const zk::EImageProcessing& e) {
        EXPECT_EQ(e.getMessage(), "'zk::X::Y' raised an internal exception (additional information: none)");
    }
}

// A processing step that runs one filter through the frame's ExecuteFilter.
class FilterStep : public zk::CImageProcFunc {
public:
    // The step keeps a reference to the filter, so the filter must outlive it.
    FilterStep(zk::CDriver* driver, TestFilter& filter)
        : CImageProcFunc(driver, "FilterStep", slImageProcessing)
        , filter_(filter) {
        // Connects the filter to the statistics the step owns. From here on skips are logged under
        // the step's name, and the filter holds a pointer that is good only as long as the step
        // lives.
        filter_.SetSkippedBufferStatistics(&GetSkippedBufferStatistics());
    }
    int32_t Execute(zk::CProcHead* request) override {
        ExecuteFilter(this, request, filter_);
        return 0;
    }
    CFuncObjData* CreateData() override { return new CFuncObjData(); }

private:
    TestFilter& filter_;
};

TEST_F(FilterBase, AStepsStatisticsCarryTheStepsNameAndReportWhenTheStepGoes) {
    TestFilter filter;
    filter.AddSupportedFormat(zk::ibpfMono16);
    // Remembered because the request gets the fixture's layout for a while. That layout is
    // destroyed before the request, which would otherwise be left pointing at it.
    zk::CImageLayout2D* before = request_->GetImageLayout();
    request_->SetImageLayout(&input_);
    log_.Start();
    {
        FilterStep step(driver_.get(), filter);
        EXPECT_EQ(step.GetSkippedBufferStatistics().GetStepName(), "FilterStep");
        // Two runs with an 8-bit input against a filter that takes 16-bit only: the format is
        // announced and the skips are counted to 2, which the step's end reports.
        step.Execute(request_.get());
        step.Execute(request_.get());
        EXPECT_EQ(request_->GetImageLayout(), &input_) << "a skipped buffer goes on unchanged";
        EXPECT_EQ(step.GetSkippedBufferStatistics().GetSkippedCount(), 2);
        // Detached while the step still exists, since the filter lives on after the block and must
        // not keep a pointer to statistics that are gone.
        filter.SetSkippedBufferStatistics(nullptr);
    }
    const std::string text = log_.Text();
    EXPECT_NE(text.find("Pixel format 'ibpfMono8' is not supported by filter 'FilterStep'."),
              std::string::npos);
    EXPECT_NE(
        text.find("2 buffers with pixel format 'ibpfMono8' have been skipped by filter 'FilterStep'!\n"),
        std::string::npos)
        << text;
    request_->SetImageLayout(before);
}

// ---- preference lists ---------------------------------------------------------------------------

TEST(FltBase, PreferenceListsByTheClassOfTheWantedFormat) {
    // The order of registration is part of the test: within a group the lists keep it, so mono 16
    // comes out as 7, 2, 6 unless a swap intervenes.
    TestFilter filter;
    // mono 8: 1; mono 16: 7, 2, 6; colour 8: 9, 4; colour 16: 13, 14; planar: 5, 30
    for (int f : {1, 7, 2, 9, 13, 14, 5, 30, 4, 6})
        filter.AddSupportedFormat(f);
    struct Row {
        const char* rule;
        int wanted;
        std::vector<int> expected;
    };
    // Lists are built from whole groups. Wanting mono 8 gives mono 8, mono 16, planar, colour 8,
    // deep colour; wanting mono 16 puts the deeper group first in both mono and colour. Moving the
    // wanted format forward is an exchange, not a shift: for 6, the group 7, 2, 6 becomes 6, 2, 7.
    const Row rows[] = {
        {"none: mono first, no final swap", 0, {1, 7, 2, 6, 5, 30, 9, 4, 13, 14}},
        {"mono 8", 1, {1, 7, 2, 6, 5, 30, 9, 4, 13, 14}},
        {"mono 16: deep colour gets the closest-depth swap (the last entry), then the wanted to the front",
         2,
         {2, 7, 6, 1, 5, 30, 14, 13, 9, 4}},
        {"mono 10: an exact depth match stays first in its part", 6, {6, 2, 7, 1, 5, 30, 13, 14, 9, 4}},
        {"planar before its depth", 30, {30, 5, 9, 4, 13, 14, 1, 7, 2, 6}},
        {"deep colour not registered: mono 16 part swapped, no final swap",
         16,
         {13, 14, 9, 4, 5, 30, 2, 7, 6, 1}},
        {"colour 8 not registered", 22, {9, 4, 13, 14, 5, 30, 1, 7, 2, 6}},
        {"YUV counts as packed colour", 4, {4, 9, 13, 14, 5, 30, 1, 7, 2, 6}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(filter.GetFormatPreferenceList(row.wanted), row.expected) << row.rule;

    // Both calls return the same vector by reference, kept for the wanted format last asked for.
    // The format registered in between goes unnoticed until a different wanted format is passed,
    // which yields 11 entries instead of 10.
    const std::vector<int>& first = filter.GetFormatPreferenceList(2);
    filter.AddSupportedFormat(zk::ibpfMono14);
    const std::vector<int>& again = filter.GetFormatPreferenceList(2);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(again.size(), 10u) << "the same wanted format does not rebuild the list";
    EXPECT_EQ(filter.GetFormatPreferenceList(1).size(), 11u) << "another wanted format does";
}

TEST(FltBase, ClosestBitDepthComparesWithTheCandidatesDepth) {
    struct Row {
        std::vector<int> list;
        int format;
        size_t expected;
    };
    // An empty list gives 0, the same value as a match at the front, so a caller has to rule out
    // emptiness before using the index. An entry of exactly the wanted depth wins, as at index 1
    // in the second row.
    const Row rows[] = {
        {{}, zk::ibpfMono16, 0},
        {{zk::ibpfMono10, zk::ibpfMono16, zk::ibpfMono12}, zk::ibpfMono16, 1},
        {{zk::ibpfMono10, zk::ibpfMono12, zk::ibpfMono14}, zk::ibpfMono16, 2},
        {{zk::ibpfMono14, zk::ibpfMono10, zk::ibpfMono12}, zk::ibpfMono16, 2},
        {{zk::ibpfMono12, zk::ibpfMono10}, zk::ibpfMono8, 1},
    };
    for (const Row& row : rows)
        EXPECT_EQ(zk::CFltBase::FindClosestBitDepthFormat(row.list, row.format), row.expected);
}

// ---- line blocks ------------------------------------------------------------------------------------

TEST(FltBase, ThreadBlocks) {
    struct Row {
        int team, width, height;
        zk::ThreadBlockInfo expected;
    };
    // In each row the blocks before the last plus the last one add up to the height: 100 lines for
    // 8 threads give 7 x 13 + 9. For 32 threads, rounding up to 4 lines would overshoot, so it is
    // 31 x 3 + 7. With 62 lines, 31 blocks of 2 are enough, so the last block never becomes empty.
    const Row rows[] = {
        {8, 181, 181, {1, 181, 181}},
        {4, 1000, 100, {4, 25, 25}},
        {8, 1000, 100, {8, 13, 9}},
        {32, 40000, 100, {32, 3, 7}},
        {32, 32768, 62, {31, 2, 2}},
        {4, 32768, 3, {3, 1, 1}},
        // 4.9e9 pixels: a 32-bit product would be negative and give one block.
        {4, 70000, 70000, {32, 2188, 2172}},
    };
    for (const Row& row : rows) {
        zk::ThreadBlockInfo blocks;
        zk::CFltBase::CalculateThreadBlocks(row.team, blocks, row.width, row.height);
        EXPECT_EQ(blocks.blockCount, row.expected.blockCount) << row.width << " x " << row.height;
        EXPECT_EQ(blocks.linesPerBlock, row.expected.linesPerBlock) << row.width << " x " << row.height;
        EXPECT_EQ(blocks.linesInLastBlock, row.expected.linesInLastBlock) << row.width << " x " << row.height;
    }
    zk::ThreadBlockInfo blocks;
    // With a single processor even 16 million pixels stay in one block; the later call shows the
    // other limit, where 181 x 181 pixels are too few to be split for eight.
    zk::CFltBase::CalculateThreadCount(1, blocks, 4000, 4000);
    EXPECT_EQ(blocks.blockCount, 1) << "one processor: one block";
    EXPECT_EQ(blocks.linesInLastBlock, 4000);
    zk::CFltBase::CalculateThreadCount(8, blocks, 181, 181);
    EXPECT_EQ(blocks.blockCount, 1);
}

TEST(FltBase, ProcessorCountIsCreatedOnceForAllThreads) {
    std::vector<int*> seen(8, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes only its own element of a vector that is not resized meanwhile, so no
    // lock is needed here. The index is captured by value because the loop goes on while the
    // threads start.
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&seen, i] { seen[i] = zk::GetProcessorCount(); });
    for (auto& t : threads)
        t.join();
    ASSERT_NE(seen[0], nullptr);
    // Comparing addresses, not numbers, proves that one shared object was created; separate copies
    // would hold equal counts.
    for (int* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_EQ(*seen[0], omp_get_num_procs());
}

TEST(FltBase, LineBlocksCoverEachLineOnceAndCarryTheFirstFailureOut) {
    for (auto [w, h] : {std::pair{10, 10}, {1000, 100}, {40000, 100}, {32768, 62}, {640, 480}}) {
        // Blocks may run on several threads, so the counters are atomic: were a line handed to two
        // blocks, both increments must be seen and not merge into one.
        std::vector<std::atomic<int>> covered(h);
        // The callback gets the first line of its block and the number of lines, not an end line.
        // A default LineBlockStatus reports success.
        zk::CFltBase::ForEachLineBlock("zk::Test::Cover", w, h, [&](int first, int lines) {
            for (int y = first; y < first + lines; ++y)
                covered[y]++;
            return zk::LineBlockStatus{};
        });
        for (int y = 0; y < h; ++y)
            ASSERT_EQ(covered[y].load(), 1) << w << " x " << h << " line " << y;
    }
    // A failing primitive in the blocks from line 50 on: the block of the
    // lowest lines that failed is reported.
    try {
        zk::CFltBase::ForEachLineBlock("zk::CFltTest::Routine", 1000, 100, [](int first, int) {
            const IppStatus s = first >= 50 ? ippiCopy_8u_C1R(nullptr, 1, nullptr, 1, {1, 1}) : ippStsNoErr;
            // Pairs the status with the primitive's name, which is how the name gets into the
            // message in parentheses next to the code.
            return zk::Ipp(s, "ippiCopy_8u_C1R");
        });
        FAIL() << "the failure must come out";
    } catch (const zk::EImageProcessing& e) {
        EXPECT_EQ(e.getMessage(),
                  "'zk::CFltTest::Routine' raised an internal exception (errorCode: -8, additional "
                  "information: (ippiCopy_8u_C1R))");
    }
    // An exception inside a block does not leave the parallel region (that
    // would end the process); it comes out as one EImageProcessing.
    try {
        // The return type is spelled out because the empty braces in the lambda give the compiler
        // nothing to deduce it from.
        zk::CFltBase::ForEachLineBlock("zk::CFltTest::Throws", 1000, 100,
                                       [](int first, int) -> zk::LineBlockStatus {
                                           // The first block succeeds and the others throw,
                                           // possibly several at once on different threads; the
                                           // caller still gets a single exception.
                                           if (first > 0)
                                               throw std::runtime_error("boom");
                                           return {};
                                       });
        FAIL() << "the failure must come out";
    } catch (const zk::EImageProcessing& e) {
        // The text of the caught exception becomes the additional information. There is no status
        // code in this case, so the message has no errorCode part.
        EXPECT_EQ(e.getMessage(),
                  "'zk::CFltTest::Throws' raised an internal exception (additional information: boom)");
    }
}

} // namespace
