// Names, paths, values, methods and tree listings, on small trees built in the
// real store and on the stand-in driver's tree.
#include "HostTest.h"

#include "host/Error.h"
#include "host/Methods.h"
#include "host/Paths.h"
#include "host/Properties.h"
#include "host/Text.h"
#include "host/Tree.h"

#include "propstore/PropClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include <ostream>

namespace {

namespace prop = zk::prop;
using testing::HasSubstr;

// Runs f and gives back the text of the zkhost::Error it throws. When f returns normally the
// result is "(no error)", which contains none of the substrings the tests look for, so a call that
// should have been refused fails its check. Exceptions of other types pass through to the test
// framework.
std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const zkhost::Error& e) {
        return e.what();
    }
    return "(no error)";
}

// A list in the root that is deleted with everything below it.
class ScratchTree {
public:
    ScratchTree()
        : root_(prop::CreateList(prop::kRoot, "Scratch")) {}
    // Deletion takes the id of the list, not its handle, hence ListId. Handles made below root_
    // are of no use once the ScratchTree has gone out of scope, so the tests declare it first.
    ~ScratchTree() { zkPropLib_DeleteList(prop::ListId(root_), prop::kDriver); }
    prop::Handle root() const { return root_; }

private:
    prop::Handle root_;
};

// The listing tests show what the flags lead to: 7 is shown as read/write, 5 as read-only, 2
// cannot be read, and 21 (5 with 16 added) is left out of a plain listing. The value is written as
// kDriver, which also works for the properties that a user may not write.
prop::Handle IntProperty(prop::Handle list, const char* name, int32_t value, uint32_t flags = 7) {
    const prop::Handle h = prop::CreateProperty(list, name, ZKPROP_KIND_INT32, flags);
    prop::WriteInt(h, value, 0, prop::kDriver);
    return h;
}

// ---- paths ------------------------------------------------------------------------

TEST(Paths, AFirstNameAnywhereThenDirectChildren) {
    ScratchTree t;
    // Two lists named "Camera": only the second holds "Gain". Two "Gain"s:
    // the shallower one wins a plain name search.
    const prop::Handle a = prop::CreateList(t.root(), "A");
    // The decoy: it is created first and stays empty. A search that settled for the first "Camera"
    // would end here and never reach the "Gain" in B.
    prop::CreateList(a, "Camera");
    const prop::Handle b = prop::CreateList(t.root(), "B");
    const prop::Handle camera = prop::CreateList(b, "Camera");
    // Created before the shallower "Gain", so that a search by order of creation would pick this
    // one and fail the first check below.
    const prop::Handle deep = IntProperty(prop::CreateList(camera, "Inner"), "Gain", 1);
    const prop::Handle gain = IntProperty(camera, "Gain", 2);

    EXPECT_EQ(zkhost::FindComponent(t.root(), "Gain"), gain);
    EXPECT_EQ(zkhost::FindComponent(t.root(), "Camera/Gain"), gain) << "every 'Camera' must be tried";
    EXPECT_EQ(zkhost::FindComponent(t.root(), "Camera/Inner/Gain"), deep);
    EXPECT_EQ(zkhost::FindComponent(t.root(), "B/Camera/Gain"), gain);
    EXPECT_EQ(zkhost::FindComponent(t.root(), "A/Gain"), zkhost::kInvalidHandle)
        << "later names are direct children, not searched below";
    EXPECT_EQ(zkhost::FindComponent(t.root(), "Gain/Camera"), zkhost::kInvalidHandle)
        << "a property is no list to go through";
    EXPECT_EQ(zkhost::FindComponent(t.root(), "Missing"), zkhost::kInvalidHandle);
    // The path is relative to the list given first, whose own name is left out.
    EXPECT_EQ(zkhost::PathOf(t.root(), deep), "B/Camera/Inner/Gain");
}

TEST(Paths, EmptyNamesAreRefused) {
    ScratchTree t;
    // The empty name stands for the whole path, at the front, at the end and in the middle. It
    // raises an error, whereas a well-formed name that is not found only gives kInvalidHandle.
    for (const char* path : {"", "/Gain", "Gain/", "A//Gain"})
        EXPECT_THAT(ErrorOf([&] { zkhost::FindComponent(t.root(), path); }), HasSubstr("name")) << path;
}

// ---- writing values from text -------------------------------------------------------

struct WriteCase {
    // Has three uses: it names the test case, explains a failure, and decides through the word
    // "choices" whether the property gets translations. Rewording it can therefore change what a
    // case tests.
    const char* fault;
    int kind; // 1 int32, 2 double, 3 pointer, 4 text
    uint32_t flags;
    const char* value;
    const char* expected; // the value read back, or empty for a refusal
    const char* message;  // part of the refusal
};

// Shown by its description when a case fails, not as raw bytes.
void PrintTo(const WriteCase& c, std::ostream* os) {
    *os << c.fault;
}

class WriteFromText : public testing::TestWithParam<WriteCase> {};

TEST_P(WriteFromText, AcceptsOrSaysWhy) {
    const WriteCase& c = GetParam();
    ScratchTree t;
    // The kind of the case goes straight to CreateProperty, so the numbers in the table must be
    // the store's own kinds. The format "%.2f" is the reason why a double written as "2.5" is read
    // back as "2.50".
    const prop::Handle h = prop::CreateProperty(t.root(), "P", c.kind, c.flags, 1, c.kind == 2 ? "%.2f" : "");
    // Cases whose description contains "choices" get the entries Off = 0 and On = 1 and no limits.
    // This lets "On" and "1" both read back as "On", and "Maybe" be answered with the list of
    // entries.
    if (c.kind == 1 && std::string(c.fault).find("choices") != std::string::npos) {
        prop::AddTranslation(h, "Off", 0);
        prop::AddTranslation(h, "On", 1);
    } else if (c.kind == 1 || c.kind == 2) {
        // The limits are stored in the property itself, at two special indexes. With 1 and 10 in
        // place, "7" is accepted, "11" meets the maximum and "0" the minimum; "0xA" is 10 and just
        // fits.
        prop::WriteInt(h, 1, ZKPROP_INDEX_MIN, prop::kDriver);
        prop::WriteInt(h, 10, ZKPROP_INDEX_MAX, prop::kDriver);
    }
    // An empty expected text selects the refusal branch, so a case cannot ask for an empty value
    // to be read back.
    if (*c.expected) {
        // The property is called "P" but the messages must say 'Label': the host reports the name
        // the caller passes in, not the one in the store.
        zkhost::WriteValueText(h, "Label", c.value);
        EXPECT_EQ(zkhost::ReadValueText(h, "Label"), c.expected) << c.fault;
    } else {
        EXPECT_THAT(ErrorOf([&] { zkhost::WriteValueText(h, "Label", c.value); }), HasSubstr(c.message))
            << c.fault;
    }
}

// GoogleTest needs a distinct name for each case, and the names come from the descriptions, so two
// rows must not share one.
INSTANTIATE_TEST_SUITE_P(
    Properties, WriteFromText,
    testing::Values(
        WriteCase{"a number within the range", 1, 7, "7", "7", ""},
        WriteCase{"hexadecimal numbers", 1, 7, "0xA", "10", ""},
        WriteCase{"choices by their text", 1, 7, "On", "On", ""},
        WriteCase{"choices by their number", 1, 7, "1", "On", ""},
        WriteCase{"a text keeps '=' and blanks", 4, 7, "a = b", "a = b", ""},
        WriteCase{"doubles in the property's format", 2, 7, "2.5", "2.50", ""},
        WriteCase{"a read-only property refuses", 1, 5, "3", "", "'Label' is read-only"},
        WriteCase{"a value above the maximum", 1, 7, "11", "",
                  "'Label' does not accept '11': the maximum is 10"},
        WriteCase{"a value below the minimum", 1, 7, "0", "", "the minimum is 1"},
        WriteCase{"a word for an integer", 1, 7, "ten", "", "does not accept 'ten': an integer is expected"},
        WriteCase{"a fraction for an integer", 1, 7, "1.5", "", "an integer is expected"},
        WriteCase{"a word for a double", 2, 7, "x", "", "a number is expected"},
        WriteCase{"an unknown choice lists the choices", 1, 7, "Maybe", "", "it takes one of: Off, On"},
        WriteCase{"a pointer cannot come from text", 3, 7, "0x1234", "", "cannot be written as text"}),
    [](const auto& info) { return hosttest::CaseName(info.param.fault); });

// A validation callback: 0 accepts the new value and a negative code refuses it. A value written
// from text arrives here as text, so the comparison is with "3" and not with a number. The kind is
// checked first because v.s is only meaningful for a text.
int32_t RefuseOdd(uint32_t, const zkPropValue*, int32_t, const zkPropValue* values, int32_t) {
    if (values[0].kind == ZKPROP_KIND_TEXT && std::string(values[0].v.s) == "3") {
        // The text has to be set before returning: the host joins it with the returned code into
        // "odd values are not allowed (code -2038)".
        zkPropLib_SetLastError(-2038, "odd values are not allowed");
        return -2038;
    }
    return 0;
}

TEST(Properties, ARefusalOfTheDriverCarriesItsReason) {
    ScratchTree t;
    const prop::Handle h = IntProperty(t.root(), "P", 2);
    uint32_t registration = 0;
    ASSERT_EQ(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_VALIDATE, RefuseOdd, nullptr, 0, &registration, 1),
              0);
    // Registering only yields an id; attaching ties that callback to this one property. The
    // starting value 2 was written before, so it never went through the check.
    ASSERT_EQ(zkPropLib_AttachCallback(h, registration, 1), 0);
    EXPECT_THAT(ErrorOf([&] { zkhost::WriteValueText(h, "P", "3"); }),
                HasSubstr("'P' does not accept '3': odd values are not allowed (code -2038)"));
    EXPECT_EQ(zkhost::ReadValueText(h, "P"), "2") << "a refused write changes nothing";
    // The registration is separate from the scratch tree, so it is ended here by its id.
    zkPropLib_UnregisterCallback(registration, 1);
}

TEST(Properties, ListsAndMethodsHaveNoValue) {
    ScratchTree t;
    const prop::Handle list = prop::CreateList(t.root(), "L");
    EXPECT_THAT(ErrorOf([&] { zkhost::ReadValueText(list, "L"); }), HasSubstr("'L' is a list"));
    EXPECT_THAT(ErrorOf([&] { zkhost::WriteValueText(list, "L", "1"); }), HasSubstr("'L' is a list"));
}

TEST(Properties, SeveralValuesAndUnreadableOnes) {
    ScratchTree t;
    // One property with room for three values, indexes 0 to 2. The loop stores 'a' + i at index i,
    // and reading joins them with a comma and a blank in index order.
    const prop::Handle many = prop::CreateProperty(t.root(), "Order", ZKPROP_KIND_TEXT, 5, 3);
    for (int i = 0; i < 3; ++i)
        prop::WriteString(many, std::string(1, static_cast<char>('a' + i)), i, prop::kDriver);
    EXPECT_EQ(zkhost::ReadValueText(many, "Order"), "a, b, c");
    const prop::Handle hidden = IntProperty(t.root(), "WriteOnly", 1, 2);
    EXPECT_THAT(ErrorOf([&] { zkhost::ReadValueText(hidden, "WriteOnly"); }), HasSubstr("is not readable"));
    // Where ReadValueText throws, DescribeProperty returns normally and puts the reason into
    // readError.
    EXPECT_EQ(zkhost::DescribeProperty(hidden).readError, "not readable");
}

// ---- methods ------------------------------------------------------------------------

int32_t Sum(const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue*) {
    // The caller's arguments start at params[1]. For the call with 2 and -5 these are params[1]
    // and params[2], and the sum -3 is returned directly. For a method with an integer result the
    // return value is the result, so a negative number is no failure here.
    return static_cast<int32_t>(params[1].v.i64 + params[2].v.i64);
}

int32_t Greet(const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue* result) {
    // The result only carries a pointer, so the text must live on after the return; a plain local
    // would leave it dangling. Being thread_local, it is not overwritten by calls on other
    // threads, but the next call on the same thread replaces it.
    thread_local std::string text;
    text = std::string("hello ") + params[1].v.s;
    result->v.s = text.c_str();
    return 0;
}

// Registered below with a pointer result, so the return value is a status and not a result: the
// negative code makes CallMethod throw, with the text set here in the message.
int32_t Fail(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    zkPropLib_SetLastError(-2124, "it broke");
    return -2124;
}

TEST(Methods, ArgumentsAreCheckedAgainstTheSignature) {
    ScratchTree t;
    // The first letter after '@' is the kind of the result and the rest are the arguments, so
    // "iii" takes two ints and returns one.
    const prop::Handle sum = prop::CreateMethod(t.root(), "Sum@iii", Sum, nullptr);
    EXPECT_EQ(zkhost::CallMethod(sum, {int32_t{2}, int32_t{-5}}).value, -3);
    EXPECT_THAT(ErrorOf([&] { zkhost::CallMethod(sum, {int32_t{2}}); }),
                HasSubstr("'Sum@iii' takes 2 arguments, not 1"));
    // The count is right here, so the kinds are compared next. The message counts arguments from
    // 1, as a user would.
    EXPECT_THAT(ErrorOf([&] {
                    zkhost::CallMethod(sum, {int32_t{2}, std::string("x")});
                }),
                HasSubstr("argument 2 of 'Sum@iii' must be an int"));
    const prop::Handle property = IntProperty(t.root(), "NotAMethod", 1);
    EXPECT_THAT(ErrorOf([&] { zkhost::CallMethod(property, {}); }), HasSubstr("is not a method"));
}

TEST(Methods, TextResultsAreCopiedAndFailuresReported) {
    ScratchTree t;
    const prop::Handle greet = prop::CreateMethod(t.root(), "Greet@ss", Greet, nullptr);
    const zkhost::MethodResult result = zkhost::CallMethod(greet, {std::string("camera")});
    EXPECT_EQ(result.kind, 's');
    EXPECT_EQ(result.text, "hello camera");
    const prop::Handle fail = prop::CreateMethod(t.root(), "Fail@p", Fail, nullptr);
    EXPECT_THAT(ErrorOf([&] { zkhost::CallMethod(fail, {}); }), HasSubstr("it broke (code -2124)"));
}

TEST(Methods, SignaturesAreParsed) {
    // The letters "iii" split into the result 'i' and the arguments "ii". The two refusals below
    // cover a name without '@' and a letter outside the three known ones.
    const zkhost::MethodSignature s = zkhost::ParseSignature("ImageRequestWaitFor@iii");
    EXPECT_EQ(s.result, 'i');
    EXPECT_EQ(s.arguments, "ii");
    EXPECT_THAT(ErrorOf([] { zkhost::ParseSignature("NoSignature"); }), HasSubstr("has no signature"));
    EXPECT_THAT(ErrorOf([] { zkhost::ParseSignature("Bad@ix"); }), HasSubstr("other than i, s and p"));
}

// ---- listing --------------------------------------------------------------------------

TEST(Tree, ListsWhatAUserMaySeeAndEscapesDeviceTexts) {
    ScratchTree t;
    const prop::Handle a = prop::CreateList(t.root(), "A");
    const prop::Handle x = IntProperty(a, "X", 3);
    prop::WriteInt(x, 0, ZKPROP_INDEX_MIN, prop::kDriver);
    prop::WriteInt(x, 10, ZKPROP_INDEX_MAX, prop::kDriver);
    const prop::Handle mode = IntProperty(a, "Mode", 1, 5);
    prop::AddTranslation(mode, "Off", 0);
    prop::AddTranslation(mode, "On", 1);
    const prop::Handle name = prop::CreateProperty(a, "Name", ZKPROP_KIND_TEXT, 5);
    // The byte 0x1b would start a terminal command if it were printed as it is. The listing must
    // show it as the four characters \x1b.
    prop::WriteString(name, "cam\x1b[2J", 0, prop::kDriver);
    // Left out of the plain listing and shown once FormatTree is given true, which the last check
    // asks for.
    IntProperty(a, "Hidden", 0, 21);
    // Listing a method must not call it, so it does not matter that Sum reads two arguments and
    // this signature has none.
    prop::CreateMethod(a, "Go@i", Sum, nullptr);
    prop::CreateList(t.root(), "Empty");

    // Entries come in the order of their creation, two blanks deeper per level. An empty list
    // still gets its line, limits appear as a range, and an integer with translations shows its
    // entries instead.
    EXPECT_EQ(zkhost::FormatTree(t.root()), "Scratch/\n"
                                            "  A/\n"
                                            "    X = 3  (int, read/write, 0 to 10)\n"
                                            "    Mode = On  (int, read-only, one of: Off, On)\n"
                                            "    Name = \"cam\\x1b[2J\"  (text, read-only)\n"
                                            "    Go@i  (method)\n"
                                            "  Empty/\n");
    EXPECT_THAT(zkhost::FormatTree(t.root(), true), HasSubstr("    Hidden = 0  (int, read-only)\n"));
}

// The texts are std::string because one case contains a NUL byte, at which a plain C string would
// end.
struct EscapeCase {
    const char* fault;
    std::string in;
    std::string out;
};

TEST(Text, EscapesWhatATerminalWouldObey) {
    // Some literals are split because a hex escape in C++ takes in all hex digits that follow:
    // "\x9f" and "e" written together would be read as one number. The bytes c0 af are a two-byte
    // spelling of '/', and ed a0 80 encodes the surrogate U+D800; neither is valid UTF-8, so they
    // are escaped byte by byte. A real backslash is doubled, which keeps it apart from the escapes
    // made here.
    const EscapeCase cases[] = {
        {"plain text stays", "Mono8 camera", "Mono8 camera"},
        {"escape sequences", "\x1b[2Jgone", "\\x1b[2Jgone"},
        {"line ends and tabs", "a\nb\tc", "a\\x0ab\\x09c"},
        {"a backslash cannot fake an escape", "\\x1b", "\\\\x1b"},
        {"valid UTF-8 stays",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac",
         "Gr\xc3\xbc\xc3\x9f"
         "e \xe2\x82\xac"},
        {"a lone continuation byte", "a\x80", "a\\x80"},
        {"a C1 control as UTF-8",
         "\xc2\x9b"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"an overlong form", "\xc0\xaf", "\\xc0\\xaf"},
        {"a truncated sequence", "\xe2\x82", "\\xe2\\x82"},
        {"a surrogate", "\xed\xa0\x80", "\\xed\\xa0\\x80"},
        {"NUL bytes", std::string("a\0b", 3), "a\\x00b"},
    };
    for (const EscapeCase& c : cases)
        EXPECT_EQ(zkhost::EscapeForDisplay(c.in), c.out) << c.fault;
}

// ---- through an open device of the stand-in driver ----------------------------------

class OpenDevice : public testing::Test {
protected:
    OpenDevice()
        : host_(hosttest::StandInOptions()) {
        // The devices must be enumerated before one can be selected. "0" is the number of the
        // device in that list.
        host_.Enumerate();
        device_ = host_.Open(host_.SelectDevice("0"));
    }
    zkhost::Host host_;
    // Declared after host_ so that it is destroyed first: the device is closed while its host
    // still exists.
    std::unique_ptr<zkhost::Device> device_;
};

TEST_F(OpenDevice, NamesAndPathsReachTheDriversTreeThenTheDeviceList) {
    const struct {
        const char* path;
        const char* value;
    } cases[] = {
        {"ExposureTime", "5000.0"},
        {"PixelFormat", "Mono8"},
        {"Camera/GenICam/DeviceModelName", "SimCam M"},
        {"Statistics/FrameCount", "0"},
        {"DriverData/Info/State", "Present"},
        {"State", "Present"},         // the driver's "Info/State" before the device list's
        {"Serial", "SIM0001"},        // only in the device list
        {"DesiredAccess", "Control"}, // only in the device list
        {"CaptureTime_s", "0"},       // hidden from listings, not from names
    };
    for (const auto& c : cases)
        EXPECT_EQ(device_->Get(c.path), c.value) << c.path;
    // The value "Present" alone would not tell which of the two lists answered, so the path of the
    // resolved handle is checked too.
    EXPECT_EQ(zkhost::PathOf(device_->TreeRoot(), device_->Resolve("State")), "DriverData/Info/State");
    EXPECT_THAT(ErrorOf([&] { device_->Get("NoSuchFeature"); }),
                HasSubstr("device 0 (SIM0001) has no feature 'NoSuchFeature'"));
}

TEST_F(OpenDevice, MethodsAreCalledByNameAndSignature) {
    EXPECT_EQ(device_->Call("Add@iii", {int32_t{40}, int32_t{2}}).value, 42);
    EXPECT_EQ(device_->Call("Echo@ss", {std::string("ping")}).text, "ping");
    EXPECT_EQ(device_->Call("TriggerSoftware@i").value, 1);
    EXPECT_EQ(device_->Get("TriggerCount"), "1");
    // "GetInstance@p" at index 4 of the list at index 3 of the driver handle,
    // where DriverClose looks for it.
    const zkhost::Handle methods = prop::ListId(device_->DriverHandle()) | 3;
    EXPECT_EQ(prop::Name(prop::ListId(methods) | 4), "GetInstance@p");
    EXPECT_NE(device_->Call("GetInstance@p").pointer, nullptr);
    EXPECT_THAT(ErrorOf([&] { device_->Call("Add@iii", {int32_t{1}}); }), HasSubstr("takes 2 arguments"));
}

TEST_F(OpenDevice, ListingShowsTheTreeButNotHiddenOrTemplateLists) {
    // The indentation in the expected lines is part of the check: twelve blanks before
    // ExposureTime put it six levels below the device.
    const std::string tree = zkhost::FormatTree(device_->TreeRoot());
    EXPECT_THAT(tree, HasSubstr("SIM0001/\n  DriverData/\n    ImagingSubsystem/\n"));
    EXPECT_THAT(tree, HasSubstr("      FrameCount = 0  (int, read-only)\n"));
    EXPECT_THAT(tree,
                HasSubstr("            ExposureTime = 5000.0  (double, read/write, 10.0 to 1000000.0)\n"));
    EXPECT_THAT(tree,
                HasSubstr("            PixelFormat = Mono8  (int, read/write, one of: Mono8, Mono16)\n"));
    EXPECT_THAT(tree, HasSubstr("      ResetStatistics@i  (method)\n"));
    EXPECT_THAT(tree, testing::Not(HasSubstr("CaptureTime_s")));
    EXPECT_THAT(tree, testing::Not(HasSubstr("BasedOn"))); // the invisible list is no part of it
}

// Value access from several threads while the host answers export calls.
TEST_F(OpenDevice, ValuesAndMethodsFromSeveralThreads) {
    auto second = host_.Open(host_.SelectDevice("1"));
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (zkhost::Device* device : {device_.get(), second.get()}) {
        for (int k = 0; k < 2; ++k) {
            // Two workers share each device. The lambda holds a plain pointer to it and a
            // reference to failures, so all threads must be joined before these go out of scope.
            threads.emplace_back([device, k, &failures] {
                try {
                    for (int i = 0; i < 100; ++i) {
                        // Width must be a multiple of 8. The formula gives 16 for i + k = 0, 808
                        // for 99, and 16 again for 100, so the workers keep writing different
                        // widths that the driver accepts.
                        device->Set("Width", std::to_string(8 * (2 + (i + k) % 100)));
                        device->Get("ExposureTime");
                        if (device->Call("Add@iii", {int32_t{i}, int32_t{k}}).value != i + k)
                            ++failures;
                        device->Call("TriggerSoftware@i");
                    }
                } catch (const zkhost::Error&) {
                    ++failures;
                }
            });
        }
    }
    // Runs on the main thread while the workers are still busy, so calls to the host overlap with
    // their access to values and methods.
    for (int i = 0; i < 50; ++i)
        host_.IsInUse(second->Info());
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Two workers with 100 triggers each make 200 per device. A lost update, or triggers counted
    // on the wrong device, would give another number.
    EXPECT_EQ(device_->Get("TriggerCount"), "200");
    EXPECT_EQ(second->Get("TriggerCount"), "200");
}

} // namespace
