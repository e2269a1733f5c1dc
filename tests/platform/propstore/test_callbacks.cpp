// Methods, changed methods and callbacks of kinds 1 to 3.
#include "StoreTest.h"

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace storetest;
using namespace zk::prop;

// The object the methods of these tests are bound to.
struct Recorder {
    std::vector<std::string> events;
    Handle other = kInvalid;         // written from inside a changed method
    Handle refreshTarget = kInvalid; // written from inside a read callback
    int32_t failWith = 0;
    int reads = 0;
    int refreshes = 0;
    std::atomic<int> depth{0};
};

Recorder* Instance(const zkPropValue* record) {
    return (record && record->kind == ZKPROP_KIND_POINTER) ? static_cast<Recorder*>(record->v.p) : nullptr;
}

int32_t OnChanged(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    Recorder* r = Instance(params);
    if (!r || count < 2)
        return -2111;
    r->events.push_back("changed " + Name(params[1].v.h) + " by " + Name(call->component));
    if (r->other != kInvalid) {
        const Handle other = r->other;
        r->other = kInvalid;
        WriteInt(other, ReadInt(other, 0, kDriver) + 1, 0, kDriver); // a write from inside
    }
    if (r->failWith) {
        zkPropLib_SetLastError(r->failWith, "refused by the handler");
        return r->failWith;
    }
    return 0;
}

int32_t OnEndless(const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue*) {
    Recorder* r = Instance(params);
    ++r->depth;
    zkPropSlot s{};
    s.i64 = r->depth.load();
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    return zkPropLib_WriteValues(params[1].v.h, &b, 0, 1, nullptr, 0, kDriver);
}

int32_t OnRead(uint32_t component, const zkPropValue* context, int32_t count, const zkPropValue*, int32_t) {
    Recorder* r = count > 0 ? Instance(context) : nullptr;
    if (!r)
        return -2111;
    ++r->reads;
    if (r->failWith)
        return r->failWith;
    // Fresh data for the property, as a device mirror would fetch it; reading
    // it here must not call this callback again.
    WriteInt(component, ReadInt(component, 0, kDriver) + 100, 0, kDriver);
    return 0;
}

int32_t OnRefresh(uint32_t component, const zkPropValue* context, int32_t count, const zkPropValue*,
                  int32_t) {
    Recorder* r = count > 0 ? Instance(context) : nullptr;
    if (!r)
        return -2111;
    ++r->refreshes;
    WriteInt(component, 50, ZKPROP_INDEX_MAX, kDriver);
    return 0;
}

int32_t RejectBang(uint32_t, const zkPropValue*, int32_t, const zkPropValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (values[i].kind != ZKPROP_KIND_TEXT) {
            zkPropLib_SetLastError(-2038, "Only string input is allowed");
            return -2038;
        }
        if (values[i].v.s && values[i].v.s[0] == '!') {
            zkPropLib_SetLastError(-2038, "not allowed to start with !");
            return -2038;
        }
    }
    return 0;
}

int32_t Sum(const zkPropCallContext*, zkPropValue* params, int32_t count, zkPropValue*) {
    if (count != 3 || params[0].kind != ZKPROP_KIND_POINTER)
        return -2111;
    return params[1].v.i32 + params[2].v.i32;
}

int32_t FillOutRecord(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    if (count > 3) {
        params[3].kind = ZKPROP_KIND_HANDLE;
        params[3].v.h = call->method;
    }
    return 0;
}

int32_t GetInstance(const zkPropCallContext*, zkPropValue* params, int32_t, zkPropValue* result) {
    result->v.p = params[0].v.p;
    return 0;
}

int32_t Throws(const zkPropCallContext*, zkPropValue*, int32_t, zkPropValue*) {
    throw std::runtime_error("escaped");
}

class CallbackTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        methods_ = CreateList(list_, "Methods");
        changed_ = CreateMethod(methods_, "Changed@ii", &OnChanged, &recorder_);
    }
    uint32_t Register(int32_t kind, zkPropCallbackFn fn) {
        const zkPropValue context = Pointer(&recorder_);
        uint32_t registration = 0;
        Check(zkPropLib_RegisterCallback(kind, fn, &context, 1, &registration, kDriver));
        return registration;
    }
    void TearDown() override {
        for (uint32_t r : registrations_)
            zkPropLib_UnregisterCallback(r, kDriver);
        StoreTest::TearDown();
    }

    Recorder recorder_;
    Handle methods_{}, changed_{};
    std::vector<uint32_t> registrations_;
};

TEST_F(CallbackTest, AChangedMethodRunsAfterEveryWriteAlsoTheNonRaisingOne) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, changed_);
    WriteInt(p, 1);
    WriteInt(p, 1); // the same value again
    zkPropSlot s{};
    s.i64 = 2;
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    ASSERT_EQ(zkPropLib_WriteValuesNoThrow(p, &b, 0, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(recorder_.events.size(), 3u);
    SetAttribute(p, ZKPROP_ATTR_DOC, {Text("doc")});
    ChangeFlags(p, true, 16);
    EXPECT_EQ(recorder_.events.size(), 3u) << "attribute and flag changes are not value changes";
    s.i64 = 5;
    WriteInt(p, 4, ZKPROP_INDEX_MAX, kDriver);
    EXPECT_EQ(recorder_.events.size(), 4u) << "a limit write is a write too";
    EXPECT_EQ(zkPropLib_WriteValuesNoThrow(p, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
    EXPECT_EQ(recorder_.events.size(), 4u) << "a refused write calls nothing";
}

TEST_F(CallbackTest, HandlersOfEveryListAboveAreCalledParentFirst) {
    const Handle outer = CreateList(list_, "Outer");
    const Handle inner = CreateList(outer, "Inner");
    const Handle p = CreateProperty(inner, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, changed_);
    SetChangedMethod(inner, changed_);
    SetChangedMethod(outer, changed_);
    WriteInt(p, 9);
    EXPECT_EQ(recorder_.events,
              (std::vector<std::string>{"changed P by P", "changed Inner by P", "changed Outer by P"}));
}

TEST_F(CallbackTest, AChangedMethodMayWriteOtherPropertiesWhichCallTheirOwn) {
    const Handle a = CreateProperty(list_, "A", ZKPROP_KIND_INT32);
    const Handle b = CreateProperty(list_, "B", ZKPROP_KIND_INT32);
    SetChangedMethod(a, changed_);
    SetChangedMethod(b, changed_);
    recorder_.other = b;
    WriteInt(a, 1);
    EXPECT_EQ(ReadInt(b), 1);
    EXPECT_EQ(recorder_.events, (std::vector<std::string>{"changed A by A", "changed B by B"}));
}

TEST_F(CallbackTest, AFailingChangedMethodIsTheWritesStatusAndTheValueStays) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, changed_);
    recorder_.failWith = -2012;
    zkPropSlot s{};
    s.i64 = 3;
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), -2012);
    EXPECT_EQ(LastErrorText(), "refused by the handler");
    EXPECT_EQ(ReadInt(p), 3);
}

TEST_F(CallbackTest, EndlessNotificationsStopWithAStatusInsteadOfTheStack) {
    const Handle endless = CreateMethod(methods_, "Endless@ii", &OnEndless, &recorder_);
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, endless);
    zkPropSlot s{};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_UNSUPPORTED_OPERATION);
    EXPECT_EQ(recorder_.depth.load(), 32);
}

TEST_F(CallbackTest, Attribute26HoldsNotificationsAndItsReleaseCallsOnce) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, changed_);
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(1)});
    WriteInt(p, 100, ZKPROP_INDEX_MAX, kDriver);
    WriteInt(p, 50);
    EXPECT_TRUE(recorder_.events.empty());
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(0)});
    EXPECT_EQ(recorder_.events.size(), 1u);
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(1)});
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(0)});
    EXPECT_EQ(recorder_.events.size(), 2u) << "on and off with no write between is a pulse";
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(0)});
    EXPECT_EQ(recorder_.events.size(), 2u) << "off when it was off is nothing";
}

TEST_F(CallbackTest, AReadCallbackRunsOnlyForValuesMarkedOutOfDate) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    const uint32_t read = Register(ZKPROP_CALLBACK_READ, &OnRead);
    registrations_.push_back(read);
    Check(zkPropLib_AttachCallback(p, read, kDriver));
    EXPECT_EQ(ReadInt(p), 0);
    EXPECT_EQ(recorder_.reads, 0);
    SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
    EXPECT_EQ(ReadInt(p), 100) << "the callback's write is what the read returns";
    EXPECT_EQ(recorder_.reads, 1) << "its own read inside did not call it again";
    EXPECT_EQ(ReadInt(p), 100);
    EXPECT_EQ(recorder_.reads, 1) << "fresh until marked again";
    EXPECT_EQ(ReadInt(p, ZKPROP_INDEX_MAX), INT32_MAX);
    EXPECT_EQ(recorder_.reads, 1) << "limits are not values";

    SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
    recorder_.failWith = -2122;
    zkPropSlot s{};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    EXPECT_EQ(zkPropLib_ReadValues(p, &b, 0, 1, nullptr, 0, kDriver), -2122);
    recorder_.failWith = 0;
    EXPECT_EQ(ReadInt(p), 200) << "after a failure the next read asks again";

    Check(zkPropLib_DetachCallback(p, read, kDriver));
    SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
    EXPECT_EQ(ReadInt(p), 200);
}

TEST_F(CallbackTest, AValueThatIsNotCachedAsksOnEveryRead) {
    const Handle p = CreateProperty(list_, "Temperature", ZKPROP_KIND_INT32, 7 | ZKPROP_FLAG_NOT_CACHED);
    const uint32_t read = Register(ZKPROP_CALLBACK_READ, &OnRead);
    registrations_.push_back(read);
    Check(zkPropLib_AttachCallback(p, read, kDriver));
    ReadInt(p);
    ReadInt(p);
    EXPECT_EQ(recorder_.reads, 2);
}

// A property of a derived list shows its base's value until written, and
// its read asks the read callback attached to the base (after the
// derivation, so the derived property has none of its own) as a read of the
// base would; a written one reads its own value without asking the base.
TEST_F(CallbackTest, ADerivedPropertysReadAsksItsBasesReadCallback) {
    struct Row {
        const char* guards;
        uint32_t baseFlags;
        bool markBase;     // base marked out of date before the reads
        bool writeDerived; // the derived property written (its own value) first
        int reads;         // derived reads
        int expectedCalls;
        int32_t expected; // what the last read returns
    };
    const Row rows[] = {
        {"a base marked out of date is asked once, its fresh value shows", 7, true, false, 2, 1, 100},
        {"a base that is not cached is asked on every read", 7 | ZKPROP_FLAG_NOT_CACHED, false, false, 3, 3,
         300},
        {"a fresh base is not asked", 7, false, false, 2, 0, 0},
        {"a written derived property reads its own value", 7, true, true, 2, 0, 42},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.guards);
        const Handle base = CreateList(list_, "Base" + std::to_string(n));
        const Handle p = CreateProperty(base, "P", ZKPROP_KIND_INT32, r.baseFlags);
        const Handle derived = DeriveList(list_, base, "Derived" + std::to_string(n++));
        const uint32_t read = Register(ZKPROP_CALLBACK_READ, &OnRead);
        registrations_.push_back(read);
        Check(zkPropLib_AttachCallback(p, read, kDriver)); // the base's alone: derived ones copied none
        ASSERT_EQ(Query((ListId(derived) & 0xFFFF0000u) | 0u, ZKPROP_QUERY_VALUE_SOURCE).v.h, p);
        const Handle q = (ListId(derived) & 0xFFFF0000u) | 0u;
        ASSERT_EQ(Name(q), "P");
        if (r.writeDerived)
            WriteInt(q, 42);
        if (r.markBase)
            SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
        recorder_.reads = 0;
        int32_t last = -1;
        for (int i = 0; i < r.reads; ++i)
            last = ReadInt(q);
        EXPECT_EQ(recorder_.reads, r.expectedCalls);
        EXPECT_EQ(last, r.expected);
    }
}

TEST_F(CallbackTest, ARefreshCallbackRunsBeforeLimitsFlagsTablesAndValidationOfStaleComponents) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    WriteInt(p, 10, ZKPROP_INDEX_MAX, kDriver);
    const uint32_t refresh = Register(ZKPROP_CALLBACK_REFRESH, &OnRefresh);
    registrations_.push_back(refresh);
    Check(zkPropLib_AttachCallback(p, refresh, kDriver));
    SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
    EXPECT_EQ(Name(p), "P");
    EXPECT_EQ(recorder_.refreshes, 0) << "a name is not cached information";
    zkPropSlot s{};
    s.i64 = 40;
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), 0)
        << "the write is judged by the refreshed maximum of 50";
    EXPECT_EQ(recorder_.refreshes, 1);
    for (int32_t query : {ZKPROP_QUERY_FLAGS, ZKPROP_QUERY_TRANSLATION_COUNT, ZKPROP_QUERY_DOC}) {
        SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
        zkPropValue out{};
        ASSERT_EQ(zkPropLib_GetComponentInfo(p, query, nullptr, 0, &out, 1, kDriver), 0);
    }
    EXPECT_EQ(recorder_.refreshes, 4);
    SetAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, {});
    EXPECT_EQ(ReadInt(p, ZKPROP_INDEX_MAX), 50);
    EXPECT_EQ(recorder_.refreshes, 5);
}

TEST_F(CallbackTest, AValidationCallbackSeesTheCallersValuesAndCanRefuseThem) {
    const Handle p = CreateProperty(list_, "Data", ZKPROP_KIND_TEXT);
    const uint32_t validate = Register(ZKPROP_CALLBACK_VALIDATE, &RejectBang);
    registrations_.push_back(validate);
    Check(zkPropLib_AttachCallback(p, validate, kDriver));
    WriteString(p, "fine!");
    zkPropSlot s{};
    s.s = "!bad";
    zkPropValueBuffer b{ZKPROP_KIND_TEXT, 0, 1, &s};
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_VALIDATION_FAILED);
    EXPECT_EQ(ReadString(p), "fine!") << "a refused value changes nothing";
    s.s = "";
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), 0) << "the empty text passes";
}

TEST_F(CallbackTest, MethodsGetTheInstanceFirstAndTheirArgumentsChecked) {
    const Handle sum = CreateMethod(methods_, "Sum@iii", &Sum, &recorder_);
    EXPECT_EQ(CallInt(sum, {Int(2), Int(40)}), 42);
    zkPropSlot result{};
    zkPropValue one[] = {Int(1)};
    EXPECT_EQ(zkPropLib_CallMethod(sum, one, 1, &result, kApplication), ZKPROP_E_WRONG_PARAM_COUNT);
    zkPropValue wrong[] = {Int(1), Text("x")};
    EXPECT_EQ(zkPropLib_CallMethod(sum, wrong, 2, &result, kApplication), ZKPROP_E_PARAMETER_LIST);
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32);
    EXPECT_EQ(zkPropLib_CallMethod(p, nullptr, 0, &result, kApplication), ZKPROP_E_NOT_A_METHOD);

    const Handle fill = CreateMethod(methods_, "Create@iss", &FillOutRecord, &recorder_);
    std::vector<zkPropValue> args = {Text("new"), Text("Base"), zkPropValue{}};
    EXPECT_EQ(zkPropLib_CallMethod(fill, args.data(), 3, &result, kApplication), 0);
    EXPECT_EQ(args[2].kind, ZKPROP_KIND_HANDLE) << "an out record beyond the signature comes back";
    EXPECT_EQ(args[2].v.h, fill);

    const Handle get = CreateMethod(methods_, "GetInstance@p", &GetInstance, &recorder_);
    EXPECT_EQ(Call(get).p, &recorder_);

    const Handle throws = CreateMethod(methods_, "Throws@i", &Throws, &recorder_);
    EXPECT_EQ(CallInt(throws), -2124) << "an escaping exception becomes a status, not a crash";

    zkPropValue context{};
    Handle h = 0xFFFF;
    EXPECT_EQ(zkPropLib_CreateMethod(ListId(methods_), "NoSignature", &Sum, &context, 1, 1, &h, kDriver),
              ZKPROP_E_PARAMETER_LIST);
    EXPECT_EQ(zkPropLib_CreateMethod(ListId(methods_), "Bad@ix", &Sum, &context, 1, 1, &h, kDriver),
              ZKPROP_E_PARAMETER_LIST);
    EXPECT_EQ(zkPropLib_CreateMethod(ListId(methods_), "Null@i", nullptr, &context, 1, 1, &h, kDriver),
              ZKPROP_E_METHOD_POINTER);
}

TEST_F(CallbackTest, ASelectorWriteMarksTheSelectedComponentsOutOfDate) {
    const Handle selector = CreateProperty(list_, "GainSelector", ZKPROP_KIND_INT32);
    const Handle gain = CreateProperty(list_, "Gain", ZKPROP_KIND_INT32);
    const uint32_t read = Register(ZKPROP_CALLBACK_READ, &OnRead);
    registrations_.push_back(read);
    Check(zkPropLib_AttachCallback(gain, read, kDriver));
    Check(zkPropLib_LinkSelectedComponent(selector, gain, kDriver));
    ReadInt(gain);
    EXPECT_EQ(recorder_.reads, 0);
    WriteInt(selector, 1);
    ReadInt(gain);
    EXPECT_EQ(recorder_.reads, 1);
}

} // namespace
