// The frame of the image-processing steps: a step's settings in every
// setting and its change handler, the request prepared from the tail to the
// head and executed from the head to the tail with a filter of its own in
// every step, the results recorded by chain index, and the format helpers
// of the chain elements.
#include "AppTestSupport.h"
#include "ImageSource.h"

#include "driver/EDriver.h"
#include "driver/ImageBuffer.h"
#include "foundation/MethodGuards.h"
#include "foundation/PropertyAccess.h"
#include "imageproc/ImageProcFunc.h"
#include "imageproc/ImageProcessingSteps.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace drivertest;
using imageproctest::ImageSource;
namespace prop = zk::prop;

// What the test steps saw, from whichever thread.
struct Trace {
    // The step methods append under this mutex. The tests read and clear the vectors without it,
    // so they do so before a capture starts or after Capture() has waited for its image.
    std::mutex lock;
    std::vector<std::string> calls;
    std::vector<uint32_t> changed;
    // The addresses are compared and never dereferenced. With two test steps and one request at a
    // time, First's filters stand at the even indices and Second's at the odd ones.
    std::vector<const void*> filters; // the filter of each execution
    void Add(const std::string& call) {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
};

// Inverts the bytes of a Mono8 image in place, adding an offset.
class InvertFilter {
public:
    // Works in place and hands the input back on every path, so the outcome is told through the
    // result alone: not active, untouched, failed or applied.
    zk::CImageLayout2D* Execute(zk::CDriver*, zk::CProcHead*, zk::CImageLayout2D* input, int32_t& result) {
        if (!active) {
            result = zk::iprNotActive;
            return input;
        }
        // Leaves the result as the caller set it, which is how the tests see what the frame
        // records for a filter that reports nothing.
        if (leaveResult)
            return input;
        // Failure is set first, so the early return for a missing image or buffer already carries
        // it. Success replaces it once the whole buffer is done.
        result = zk::iprFailed;
        if (!input || !input->GetBufferPointer())
            return input;
        unsigned char* data = input->GetBufferPointer();
        // The sum is formed as int and cut to a byte, so it wraps instead of saturating: a source
        // byte 0 with offset 2 gives 257 and is stored as 1.
        for (uint64_t i = 0; i < input->GetDataSize(); ++i)
            data[i] = static_cast<unsigned char>(255 - data[i] + offset);
        result = zk::iprApplied;
        return input;
    }
    bool active = false;
    bool leaveResult = false;
    int offset = 0;
};

class InvertStep;
// Declared ahead of the class because the constructor passes its address, while the definition
// needs the complete class for PropertyChanged.
int32_t InvertPropHandlerStub(const zkPropCallContext* c, zkPropValue* p, int32_t n, zkPropValue* r) noexcept;

// A processing step on the frame: its list at `position` of
// "ImageProcessing" with "Mode" (Off/On) and "Offset".
class InvertStep : public zk::CImageProcFunc {
public:
    // The state a step keeps for one request. Prepare writes the filter and Execute uses it, both
    // finding it through the request number, so two requests do not mix their settings.
    class CData : public CFuncObjData {
    public:
        InvertFilter filter;
    };

    // The position becomes the key of the step's list below the image processing list, and the
    // property indices 0 and 1 are the keys inside it. GetRequestProperty and the fixture's
    // StepProperty rely on the same numbers.
    InvertStep(zk::CDriver* driver, const std::string& name, uint16_t position, Trace& trace)
        : CImageProcFunc(driver, name, slImageProcessing)
        , trace_(trace) {
        // The name is part of the method's name, so each step gets a method of its own, such as
        // "FirstPropHandler@ii" for First.
        CreateHandlerMethod(name + "PropHandler@ii", &InvertPropHandlerStub);
        CreateStepList(name, position, "Inverts the image");
        PropertyDefinition mode;
        mode.index = 0;
        mode.name = "Mode";
        mode.documentation = "Switches the inversion on or off";
        mode.translations = {{"Off", 0}, {"On", 1}};
        // Mode gets the change handler and Offset does not, so a write to Offset leaves no entry
        // in the trace's changed list.
        AttachHandler(CreateStepProperty(mode));
        PropertyDefinition offset;
        offset.index = 1;
        offset.name = "Offset";
        offset.kind = ZKPROP_KIND_DOUBLE;
        offset.documentation = "Added to every inverted value";
        // The fraction shows that the property holds a double. The filter works with an int, so
        // Prepare turns this default into 1.
        offset.defaultValue = 1.5;
        offset.limited = true;
        offset.minimum = -10.0;
        offset.maximum = 10.0;
        offset.format = "%.3f";
        offset.visibility = 1;
        CreateStepProperty(offset);
    }

    // The base call in the middle passes the request on towards the head and comes back when the
    // steps there are done. What stands before it runs from tail to head, what stands after it
    // from head to tail, hence "prepare Second, prepare First, settle First, settle Second".
    int32_t Prepare(zk::CProcHead* request) override {
        auto* data = static_cast<CData*>(GetData(request->GetRequestNumber()));
        trace_.Add("prepare " + GetName());
        // Read from the request's own properties and not from the setting. 1 is the value of "On"
        // in the translation table.
        data->filter.active = zk::ReadIntProperty(GetRequestProperty(request, 0)) == 1;
        data->filter.leaveResult = leaveResult;
        // An error from the steps nearer the head ends the preparation here: no "settle" entry is
        // added and the offset is not read.
        if (const int32_t status = CFuncObj::Prepare(request); status != 0)
            return status;
        // An inactive filter keeps the offset of an earlier preparation, which does no harm
        // because its Execute returns before using it. The cast cuts towards zero, so 1.5 becomes
        // 1 and -1.5 becomes -1.
        if (data->filter.active)
            data->filter.offset = static_cast<int>(zk::ReadDoubleProperty(GetRequestProperty(request, 1)));
        trace_.Add("settle " + GetName());
        return 0;
    }
    int32_t Execute(zk::CProcHead* request) override {
        auto* data = static_cast<CData*>(GetData(request->GetRequestNumber()));
        trace_.Add("execute " + GetName());
        {
            // The block ends the lock before the request moves on. The next step's Execute takes
            // the same mutex, which is not recursive, so holding it across ExecuteNext would block
            // the chain. Trace::Add locks for itself and must stay outside for the same reason.
            std::lock_guard<std::mutex> guard(trace_.lock);
            trace_.filters.push_back(&data->filter);
        }
        // ExecuteFilter runs this request's filter and sees to its result. The request then goes
        // on towards the tail whatever that result was, and the status of the following steps
        // becomes the status of this one.
        ExecuteFilter(this, request, data->filter);
        return ExecuteNext(request);
    }
    // Prepare and Execute cast what GetData returns to CData without a check, so this must go on
    // creating that type or one derived from it.
    CFuncObjData* CreateData() override { return new CData(); }

    // The component is the handle of the property that changed, so a change in a derived setting
    // can be told from one in "Base".
    int32_t PropertyChanged(uint32_t component) {
        std::lock_guard<std::mutex> guard(trace_.lock);
        trace_.changed.push_back(component);
        return 0;
    }

    // Set by a test on the step and copied into the request's filter by Prepare, so a change
    // counts from the next prepared request on.
    bool leaveResult = false;

private:
    Trace& trace_;
};

// Takes the step from the call's parameters and calls PropertyChanged on it, or returns
// kGuardNoObject when there is none. Being noexcept, it would end the process if an exception got
// out.
int32_t InvertPropHandlerStub(const zkPropCallContext* c, zkPropValue* p, int32_t n,
                              zkPropValue* r) noexcept {
    return zk::ObjectHandlerCallEx(&InvertStep::PropertyChanged, c, p, n, r);
}

// A running driver object: an ImageSource, "First" at the mirror's key,
// "Second" at the rotation's key, the buffer step.
class Frame : public ::testing::Test {
protected:
    // The callbacks keep the raw pointers of the objects they create, so a test can reach the
    // source and both steps directly. The members' null initialisers have run before this body, so
    // they cannot overwrite what the callbacks store.
    Frame() {
        ChainOptions options;
        options.device = [this](zk::CDriver* d) {
            source_ = new ImageSource(d);
            return source_;
        };
        // Replaces the steps at two keys and leaves every other key to the normal factory, so the
        // rest of the chain, the buffer step included, is the real one.
        options.step = [this](zk::CDriver* d, int32_t key, zk::CFuncObj* buffer) -> zk::CFuncObj* {
            if (key == zk::cpMirror)
                return first_ = new InvertStep(d, "First", 30, trace_);
            if (key == zk::cpRotation)
                return second_ = new InvertStep(d, "Second", 31, trace_);
            return zk::CreateImageProcessingStep(key, d, 0, buffer);
        };
        // The application works on the driver, so the driver is built first. The members are
        // declared in the same order and are therefore destroyed in reverse, the application
        // before the driver.
        driver_ = std::make_unique<ChainDriver>(device_, options);
        app_ = std::make_unique<Application>(*driver_);
    }

    // A property of a step's list in a setting.
    Handle StepProperty(Handle setting, uint16_t position, uint16_t index) {
        const Handle processing = Child(setting, zk::CDriver::kSettingImageProcessing);
        return Child(Child(processing, position), index);
    }

    // Requests one image, waits up to 5000 for it and returns the request number, which the caller
    // has to unlock. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    int32_t Capture() {
        const int32_t n = app_->Single();
        EXPECT_GE(n, 0) << prop::LastErrorText();
        EXPECT_EQ(app_->WaitFor(5000), n);
        return n;
    }

    // Declared first and so destroyed last: the steps hold a reference to it for as long as the
    // driver exists.
    Trace trace_;
    TestDevice device_;
    std::unique_ptr<ChainDriver> driver_;
    std::unique_ptr<Application> app_;
    // Plain views of the objects made in the driver's callbacks. The fixture does not delete them,
    // and they are of use only while the driver lives.
    ImageSource* source_ = nullptr;
    InvertStep* first_ = nullptr;
    InvertStep* second_ = nullptr;
};

TEST_F(Frame, AStepsSettingsStandInEverySettingWithTheirHandler) {
    const Handle base = driver_->GetBaseSetting();
    const Handle list = Child(Child(base, zk::CDriver::kSettingImageProcessing), 30);
    EXPECT_EQ(prop::Name(list), "First");
    EXPECT_EQ(Doc(list), "Inverts the image");

    const Handle mode = StepProperty(base, 30, 0);
    EXPECT_EQ(prop::Name(mode), "Mode");
    EXPECT_EQ(FlagsOf(mode) & 0xFF, 7u);
    EXPECT_EQ(prop::TranslationTable(mode),
              (std::vector<std::pair<std::string, int64_t>>{{"Off", 0}, {"On", 1}}));
    EXPECT_EQ(prop::ReadInt(mode), 0);
    const Handle offset = StepProperty(base, 30, 1);
    EXPECT_EQ(prop::ReadDouble(offset), 1.5);
    EXPECT_EQ(prop::ReadDouble(offset, ZKPROP_INDEX_MIN), -10.0);
    EXPECT_EQ(prop::ReadDouble(offset, ZKPROP_INDEX_MAX), 10.0);
    EXPECT_EQ(prop::Query(offset, ZKPROP_QUERY_VISIBILITY).v.i32, 1);
    EXPECT_EQ(Doc(offset), "Added to every inverted value");
    EXPECT_EQ(prop::Name(first_->GetHandlerMethod()), "FirstPropHandler@ii");
    EXPECT_EQ(prop::Owner(first_->GetHandlerMethod()), driver_->GetCallbacksList());

    // A setting derived from "Base" has the same list with the values and
    // the handler of "Base", and changes of its own.
    uint32_t other = prop::kInvalid;
    driver_->CreateSettingBasedOn(other, "Other", "Base");
    const Handle otherMode = StepProperty(other, 30, 0);
    EXPECT_EQ(prop::ReadDouble(StepProperty(other, 30, 1)), 1.5);
    // Drops whatever was recorded so far, so that the comparison below sees the one write to the
    // derived Mode.
    trace_.changed.clear();
    prop::WriteInt(otherMode, 1);
    // The handle must be that of the derived property. The handle of the property in "Base" would
    // mean that the change was reported for the wrong setting.
    EXPECT_EQ(trace_.changed, std::vector<uint32_t>{otherMode})
        << "the handler did not see the derived change";
    EXPECT_EQ(prop::ReadInt(mode), 0) << "the base setting changed with the derived one";
}

TEST_F(Frame, ARequestIsPreparedFromTheTailAndExecutedFromTheHead) {
    // First is switched on with offset 2 while Second keeps its default Off, so the image shows
    // the work of a single filter.
    prop::WriteInt(StepProperty(driver_->GetBaseSetting(), 30, 0), 1);
    prop::WriteDouble(StepProperty(driver_->GetBaseSetting(), 30, 1), 2.0);
    trace_.calls.clear();
    const int32_t n = Capture();
    EXPECT_EQ(trace_.calls, (std::vector<std::string>{"prepare Second", "prepare First", "settle First",
                                                      "settle Second", "execute First", "execute Second"}));
    // "First" inverted the image with its offset, "Second" was off.
    const auto* data = static_cast<const unsigned char*>(
        prop::ReadPointer(Child(app_->ImageList(n), zk::CImageBuffer::kData)));
    ASSERT_NE(data, nullptr);
    // Both sides are cut to a byte, so wrapped sums compare equal. Had Second run too, with its
    // default offset of 1, a source byte s would come out as s - 1 instead of 257 - s.
    for (size_t i = 0; i < source_->image.size(); ++i)
        ASSERT_EQ(data[i], static_cast<unsigned char>(255 - source_->image[i] + 2)) << i;
    EXPECT_EQ(app_->ProcessingResult(n, "First"), zk::iprApplied);
    EXPECT_EQ(app_->ProcessingResult(n, "Second"), zk::iprNotActive);
    EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied);
    EXPECT_EQ(app_->Unlock(n), 0);
}

TEST_F(Frame, EveryRequestHasAFilterOfItsOwnInEveryStep) {
    prop::WriteInt(StepProperty(driver_->GetBaseSetting(), 30, 0), 1);
    std::set<int32_t> numbers;
    for (int32_t r = 0; r < 3; ++r) {
        // Each request in turn, so that three different ones are used.
        prop::WriteInt(Child(driver_->GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse), r);
        // The set drops duplicates, so its size of 3 proves that each capture used another
        // request. The unlock by r relies on the request numbers being 0, 1 and 2.
        numbers.insert(Capture());
        EXPECT_EQ(app_->Unlock(r), 0);
    }
    EXPECT_EQ(numbers.size(), 3u);
    // Three captures through two steps give six entries. This is an ASSERT because the indexing
    // below would otherwise run past a shorter vector.
    ASSERT_EQ(trace_.filters.size(), 6u);
    std::set<const void*> firsts;
    for (size_t i = 0; i < trace_.filters.size(); i += 2)
        firsts.insert(trace_.filters[i]);
    EXPECT_EQ(firsts.size(), 3u) << "requests shared a filter";
    // Distinct addresses are not enough: the filter must also be the one kept for that request
    // number. For request 2 this compares entry 4.
    for (int32_t r = 0; r < 3; ++r)
        EXPECT_EQ(trace_.filters[2 * r], &static_cast<InvertStep::CData*>(first_->GetData(r))->filter);
}

TEST_F(Frame, AFilterThatReportsNothingIsRecordedAsSkipped) {
    // Second has to be on, because an inactive filter returns earlier and reports iprNotActive, so
    // leaveResult would have no effect.
    prop::WriteInt(StepProperty(driver_->GetBaseSetting(), 31, 0), 1);
    second_->leaveResult = true;
    const int32_t n = Capture();
    EXPECT_EQ(app_->ProcessingResult(n, "Second"), zk::iprSkipped);
    EXPECT_EQ(app_->Unlock(n), 0);
}

// One request captured again and again: each image shows its own steps'
// results, also when they stay the same over several images (published
// once) and when they change back.
TEST_F(Frame, ARequestUsedAgainShowsTheResultsOfEachImage) {
    // Pins every capture to request 0, so each row meets the step data and results left by the row
    // before.
    prop::WriteInt(Child(driver_->GetBaseRequestCtrl(), zk::CDriver::kCtrlRequestToUse), 0);
    struct Row {
        const char* fault;
        int32_t firstMode, secondMode;
        bool secondLeavesNoResult;
        int32_t first, second;
    };
    // The order of the rows matters. Rows two to four repeat the same results for three images,
    // row five changes both, row six repeats them, and the last returns to the results of the
    // first.
    const Row rows[] = {
        {"the first image", 1, 0, false, zk::iprApplied, zk::iprNotActive},
        {"a step switched off", 0, 0, false, zk::iprNotActive, zk::iprNotActive},
        {"nothing changed", 0, 0, false, zk::iprNotActive, zk::iprNotActive},
        {"nothing changed again", 0, 0, false, zk::iprNotActive, zk::iprNotActive},
        {"both on, one without a result", 1, 1, true, zk::iprApplied, zk::iprSkipped},
        {"the same results", 1, 1, true, zk::iprApplied, zk::iprSkipped},
        {"back to the start", 1, 0, false, zk::iprApplied, zk::iprNotActive},
    };
    for (const Row& row : rows) {
        prop::WriteInt(StepProperty(driver_->GetBaseSetting(), 30, 0), row.firstMode);
        prop::WriteInt(StepProperty(driver_->GetBaseSetting(), 31, 0), row.secondMode);
        second_->leaveResult = row.secondLeavesNoResult;
        const int32_t n = Capture();
        EXPECT_EQ(n, 0) << row.fault;
        EXPECT_EQ(app_->ProcessingResult(n, "First"), row.first) << row.fault;
        EXPECT_EQ(app_->ProcessingResult(n, "Second"), row.second) << row.fault;
        EXPECT_EQ(app_->ProcessingResult(n, "Buffer"), zk::iprApplied) << row.fault;
        EXPECT_EQ(app_->Unlock(n), 0) << row.fault;
    }
}

TEST_F(Frame, TheHandlerRefusesCallsWithoutItsStep) {
    zkPropValue result{};
    zkPropValue params[2] = {};
    // The parameter count is 0 here, so the handler must refuse by the count before it looks at
    // the array.
    EXPECT_EQ(InvertPropHandlerStub(nullptr, params, 0, &result), zk::kGuardNoObject) << "no parameters";
    // With two parameters present the count no longer gives the reason, and the refusal must come
    // from the kind of the first one.
    params[0].kind = ZKPROP_KIND_INT32; // not the step's pointer
    params[1].kind = ZKPROP_KIND_HANDLE;
    EXPECT_EQ(InvertPropHandlerStub(nullptr, params, 2, &result), zk::kGuardNoObject);
    EXPECT_TRUE(trace_.changed.empty()) << "the step was called";
}

// ---- the format helpers of the chain elements ------------------------------------------------

TEST(FuncObjFormats, DestinationValuesMapToBufferFormats) {
    // The accepted values have gaps: 10 and 13 give formats while 11 and 12 between them are
    // refused below, as are -1 and 31 just outside the listed range.
    const struct {
        int32_t value;
        int32_t format;
    } rows[] = {
        {0, zk::ibpfAuto},
        {1, zk::ibpfRaw},
        {2, zk::ibpfMono8},
        {3, zk::ibpfRGBx888Packed},
        {9, zk::ibpfMono16},
        {10, zk::ibpfRGB888Packed},
        {13, zk::ibpfYUV422Planar},
        {18, zk::ibpfYUV422_UYVYPacked},
        {19, zk::ibpfMono12Packed_V2},
        {20, zk::ibpfYUV422_10Packed},
        {28, zk::ibpfMono12Packed_V1},
        {30, zk::ibpfRGB888Planar},
    };
    for (const auto& row : rows)
        EXPECT_EQ(zk::CFuncObj::ToBufferFormat(row.value), row.format) << row.value;
    for (const int32_t value : {11, 12, -1, 31}) {
        // A try block in place of EXPECT_THROW, since the error code and the text with the refused
        // value are checked as well. ADD_FAILURE reports a value that gets through without an
        // exception.
        try {
            zk::CFuncObj::ToBufferFormat(value);
            ADD_FAILURE() << value << " gave a format";
        } catch (const zk::EInternalError& e) {
            EXPECT_EQ(e.getErrorCode(), -2124);
            EXPECT_NE(e.getMessage().find("zk::CFuncObj::ToBufferFormat(" + std::to_string(value) + ")"),
                      std::string::npos)
                << e.getMessage();
        }
    }
}

TEST(FuncObjFormats, TheAcceptableFormatsNarrowInTheirOrder) {
    TestDevice device;
    TestDriver driver(device);
    std::unique_ptr<zk::CProcHead> request = driver.AddRequest(0);
    // A reference to the request's own list, so the narrowing done by SetFormatList shows here
    // directly. It is valid as long as the request lives.
    std::vector<int32_t>& formats = request->GetChainData().acceptableFormats;
    formats = {zk::ibpfRGB888Packed, zk::ibpfMono16, zk::ibpfMono8, zk::ibpfBGR888Packed};
    std::vector<int32_t> previous;
    // Keeps the formats present in both lists, in the order of the request's list: Mono16 stays
    // before Mono8 although the argument names them the other way round, and Mono12 is not added.
    // The four earlier formats go to the last argument.
    zk::CFuncObj::SetFormatList(request.get(), {zk::ibpfMono8, zk::ibpfMono16, zk::ibpfMono12}, previous);
    EXPECT_EQ(formats, (std::vector<int32_t>{zk::ibpfMono16, zk::ibpfMono8})) << "order kept";
    EXPECT_EQ(previous.size(), 4u);
    EXPECT_TRUE(zk::CFuncObj::IsFormatInList(request.get(), zk::ibpfMono8));
    EXPECT_FALSE(zk::CFuncObj::IsFormatInList(request.get(), zk::ibpfRGB888Packed));

    // Works on the list already narrowed to Mono16 and Mono8. An empty list accepts nothing, so
    // Mono8 is refused afterwards and emptiness does not stand for "any format".
    zk::CFuncObj::SetFormatList(request.get(), {zk::ibpfYUV422Packed}, previous);
    EXPECT_TRUE(formats.empty()) << "no format in common leaves the list empty";
    EXPECT_FALSE(zk::CFuncObj::IsFormatInList(request.get(), zk::ibpfMono8));
}

} // namespace
