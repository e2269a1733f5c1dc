// Writes of one number, by WriteValues and in value lists. A property without
// callbacks that holds its own values takes a shorter path than one with
// callbacks; both must give the same statuses, errors, values and change
// counts, and the list write must stay correct where callouts re-enter the
// store between its items.
#include "StoreTest.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using namespace storetest;
using namespace zk::prop;

// Returning 0 accepts the value. Its use is its presence: a property with this validator attached
// takes the longer path but is given no extra reason to refuse.
int32_t AcceptAll(uint32_t, const zkPropValue*, int32_t, const zkPropValue*, int32_t) {
    return 0;
}

// Registers a callback and returns its id. Registering does not bind it to a property: the caller
// still attaches the id where it is wanted, and unregisters it at the end of the test.
uint32_t Register(int32_t kind, zkPropCallbackFn fn, const zkPropValue* context = nullptr,
                  int32_t count = 0) {
    uint32_t r = 0;
    Check(zkPropLib_RegisterCallback(kind, fn, context, count, &r, kDriver));
    return r;
}

// Builds one entry of a list write. The kind describes the slot that is passed in and may differ
// from the property's own kind, which is how the tests bring conversions into play.
zkPropWriteItem Item(Handle h, int32_t kind, zkPropSlot v, int32_t index = 0) {
    zkPropWriteItem item{};
    item.handle = h;
    item.index = index;
    item.value.kind = kind;
    item.value.v = v;
    return item;
}
// Everything a write can be seen to do: its status, the last error's code and text, the value
// stored afterwards and how far the change counter moved. Two paths count as equal when all of
// these agree.
struct Outcome {
    int32_t status = 0;
    int32_t code = 0;
    std::string text;
    zkPropSlot stored{};
    uint32_t counterStep = 0;
};

// The raw slot at index 0 as the property's own kind reads it.
zkPropSlot Raw(Handle h, int32_t kind) {
    // Zeroed first, because the tests compare all 64 bits: a kind narrower than the slot must not
    // leave stray bytes that differ between two reads.
    zkPropSlot s{};
    zkPropValueBuffer b{kind, 0, 1, &s};
    Check(zkPropLib_ReadValues(h, &b, 0, 1, nullptr, 0, kDriver));
    return s;
}

// Writes one number by the single call or as a list of one item, then collects the outcome.
// propKind is the property's own kind, used for reading back; kind is that of the written slot.
Outcome WriteOne(Handle h, int32_t propKind, int32_t kind, zkPropSlot v, int32_t index, bool asList,
                 int32_t access) {
    // Sets a known last error, so that a write which reports nothing leaves code 0 and this text,
    // and one that fails can be told apart from an earlier failure.
    zkPropLib_SetLastError(0, "before");
    const uint32_t before = ChangeCounter(h);
    Outcome o;
    if (asList) {
        const zkPropWriteItem item = Item(h, kind, v, index);
        // Starts at -1, which is neither expected result, so the check below also shows that the
        // call filled it in, on failure too.
        int32_t written = -1;
        o.status = zkPropLib_WriteValueList(&item, 1, &written, access);
        EXPECT_EQ(written, o.status == 0 ? 1 : 0);
    } else {
        zkPropSlot slot = v;
        // The buffer describes a single slot. The target index is not part of it but a separate
        // argument of the write, whereas a list item carries its index itself.
        const zkPropValueBuffer b{kind, 0, 1, &slot};
        o.status = zkPropLib_WriteValues(h, &b, index, ZKPROP_WRITE_PLAIN, nullptr, 0, access);
    }
    // Code and text are taken before the value is read back, because a later library call that
    // fails could replace them.
    o.code = LastCode();
    o.text = LastErrorText();
    o.stored = Raw(h, propKind);
    // Unsigned subtraction, so the step comes out right even if the counter wraps past its largest
    // value.
    o.counterStep = ChangeCounter(h) - before;
    return o;
}

// One value to write: the kind the slot claims to hold, the slot itself and the target index,
// which may be negative to name a maximum, minimum or default.
struct Input {
    const char* what;
    int32_t kind;
    zkPropSlot value;
    int32_t index;
};

// Every input is written into a property without callbacks and into its twin
// with a validator that accepts everything; both must end the same way.
TEST_F(StoreTest, ANumberWriteEndsTheSameWithAndWithoutCallbacks) {
    static int target = 0;
    // The order matters: all inputs go one after another into the same property, so each meets the
    // state the earlier ones left. The second -5 tests an unchanged value, and the new maximum of
    // 1000 comes late so that the values before it are not judged by it. The doubles sit on
    // conversion edges: 2^63 is one above the largest int64, -2^63 is exactly the smallest, and
    // 3e9 is too large for int32 but fits int64.
    const std::vector<Input> inputs = {
        {"int32 zero", ZKPROP_KIND_INT32, I32(0), 0},
        {"int32 negative", ZKPROP_KIND_INT32, I32(-5), 0},
        {"int32 the same again", ZKPROP_KIND_INT32, I32(-5), 0},
        {"int32 largest", ZKPROP_KIND_INT32, I32(INT32_MAX), 0},
        {"int32 with garbage in the high bytes", ZKPROP_KIND_INT32, I64(int64_t(0x7777) << 32 | 12), 0},
        {"int64 beyond int32", ZKPROP_KIND_INT64, I64(int64_t(1) << 40), 0},
        {"int64 below int32", ZKPROP_KIND_INT64, I64(-(int64_t(1) << 40)), 0},
        {"int64 small", ZKPROP_KIND_INT64, I64(7), 0},
        {"handle largest", ZKPROP_KIND_HANDLE, H(0xFFFFFFFFu), 0},
        {"handle small", ZKPROP_KIND_HANDLE, H(3), 0},
        {"double integral", ZKPROP_KIND_DOUBLE, D(2.0), 0},
        {"double fraction", ZKPROP_KIND_DOUBLE, D(2.5), 0},
        {"double negative zero", ZKPROP_KIND_DOUBLE, D(-0.0), 0},
        {"double nan", ZKPROP_KIND_DOUBLE, D(std::nan("")), 0},
        {"double infinity", ZKPROP_KIND_DOUBLE, D(std::numeric_limits<double>::infinity()), 0},
        {"double minus infinity", ZKPROP_KIND_DOUBLE, D(-std::numeric_limits<double>::infinity()), 0},
        {"double 2^63", ZKPROP_KIND_DOUBLE, D(9.2233720368547758e18), 0},
        {"double -2^63", ZKPROP_KIND_DOUBLE, D(-9.2233720368547758e18), 0},
        {"double 3e9", ZKPROP_KIND_DOUBLE, D(3e9), 0},
        {"pointer", ZKPROP_KIND_POINTER, P(&target), 0},
        {"no kind", ZKPROP_KIND_NONE, I64(1), 0},
        {"an attribute kind", ZKPROP_KIND_VISIBILITY, I64(1), 0},
        {"int32 at index 1 of one value", ZKPROP_KIND_INT32, I32(1), 1},
        {"int32 at a large index", ZKPROP_KIND_INT32, I32(1), 1 << 30},
        {"int32 as maximum", ZKPROP_KIND_INT32, I32(1000), ZKPROP_INDEX_MAX},
        {"int32 as default", ZKPROP_KIND_INT32, I32(4), ZKPROP_INDEX_DEFAULT},
        {"int32 at index -5", ZKPROP_KIND_INT32, I32(1), -5},
    };
    // One sort of property to test. prepare may be null; it is a plain function pointer, so the
    // lambdas below must not capture anything.
    struct Setup {
        const char* what;
        int32_t kind;
        uint32_t flags;
        void (*prepare)(Handle);
    };
    const Setup setups[] = {
        {"int32", ZKPROP_KIND_INT32, 7, nullptr},
        {"int64", ZKPROP_KIND_INT64, 7, nullptr},
        {"double", ZKPROP_KIND_DOUBLE, 7, nullptr},
        {"pointer", ZKPROP_KIND_POINTER, 7, nullptr},
        {"int32 limited to -3..10", ZKPROP_KIND_INT32, 7,
         [](Handle h) {
             // Limits are written like values, at the special indexes. With -3..10, the inputs -5
             // and INT32_MAX fall outside on either side, while 0 and 7 fall inside.
             WriteInt(h, 10, ZKPROP_INDEX_MAX, kDriver);
             WriteInt(h, -3, ZKPROP_INDEX_MIN, kDriver);
         }},
        {"double limited to 0..5", ZKPROP_KIND_DOUBLE, 7,
         [](Handle h) {
             // With 0..5, the inputs 2.0 and 2.5 are inside, 3e9 and infinity above, and minus
             // infinity below. Negative zero sits exactly on the lower limit.
             WriteDouble(h, 5.0, ZKPROP_INDEX_MAX, kDriver);
             WriteDouble(h, 0.0, ZKPROP_INDEX_MIN, kDriver);
         }},
        {"int64 with a table", ZKPROP_KIND_INT64, 7,
         [](Handle h) {
             // The inputs contain both table values, 7 and 0, as well as numbers without an entry,
             // so hits and misses are compared alike.
             AddTranslation(h, "seven", 7);
             AddTranslation(h, "zero", 0);
         }},
        {"double with a table", ZKPROP_KIND_DOUBLE, 7, [](Handle h) { AddTranslation(h, "two", 2); }},
        {"int32, read-only", ZKPROP_KIND_INT32, 5, nullptr},
        {"int32, count follows the data", ZKPROP_KIND_INT32, 7 | ZKPROP_FLAG_COUNT_FOLLOWS_DATA, nullptr},
    };
    const uint32_t accept = Register(ZKPROP_CALLBACK_VALIDATE, &AcceptAll);
    // Static, so that the lambda below can count without capturing it; a lambda with a capture
    // would not convert to the callback's function type.
    static int calls = 0;
    const auto count = [](uint32_t, const zkPropValue*, int32_t, const zkPropValue*, int32_t) -> int32_t {
        ++calls;
        return 0;
    };
    // The property without a validator: without any callback, or with a read
    // and a refresh callback, neither of which a write must call while the
    // property is not out of date.
    const uint32_t onRead = Register(ZKPROP_CALLBACK_READ, count);
    const uint32_t onRefresh = Register(ZKPROP_CALLBACK_REFRESH, count);
    int n = 0;
    for (const Setup& setup : setups)
        for (const bool asList : {false, true})
            for (const int32_t access : {kDriver, kApplication}) {
                // The suffix is the value of n before the increment, so the tests of n % 2 below
                // see a number one higher: the first pair is called Plain0 and Twin0 and runs with
                // n at 1.
                const std::string suffix = std::to_string(n++);
                const Handle plain = CreateProperty(list_, std::string("Plain") + suffix, setup.kind, setup.flags);
                const Handle twin = CreateProperty(list_, std::string("Twin") + suffix, setup.kind, setup.flags);
                // Attached before prepare runs, so the twin's limits and table entries are also
                // set with the validator in place.
                Check(zkPropLib_AttachCallback(twin, accept, kDriver));
                // Half of the pairs get the extra callbacks. Because access is the innermost loop
                // and has two values, these are the runs with kApplication; adding a value to one
                // of the loops would shift that.
                if (n % 2 == 0) {
                    Check(zkPropLib_AttachCallback(plain, onRead, kDriver));
                    Check(zkPropLib_AttachCallback(plain, onRefresh, kDriver));
                    // Asked once here, so that the mark is cleared.
                    Flags(plain);
                }
                if (setup.prepare) {
                    setup.prepare(plain);
                    setup.prepare(twin);
                }
                for (const Input& in : inputs) {
                    // Counts calls for the plain property alone: the twin carries just the
                    // accepting validator, which does not touch the counter.
                    const int callsBefore = calls;
                    const Outcome a = WriteOne(plain, setup.kind, in.kind, in.value, in.index, asList, access);
                    // WriteOne reads the value back: one read callback call.
                    EXPECT_LE(calls - callsBefore, n % 2 == 0 ? 1 : 0) << "the write called no callback";
                    const Outcome b = WriteOne(twin, setup.kind, in.kind, in.value, in.index, asList, access);
                    const std::string where = std::string(setup.what) + (asList ? ", list" : ", single") +
                                              (access == kDriver ? ", driver: " : ", application: ") +
                                              in.what;
                    EXPECT_EQ(a.status, b.status) << where;
                    EXPECT_EQ(a.code, b.code) << where;
                    // The texts name the property: the twin's name differs.
                    std::string expected = b.text;
                    const std::string twinName = "Twin" + suffix;
                    if (auto at = expected.find(twinName); at != std::string::npos)
                        expected.replace(at, twinName.size(), "Plain" + suffix);
                    EXPECT_EQ(a.text, expected) << where;
                    // Compares the bits and not the numbers. As doubles, two NaNs would never be
                    // equal, and 0.0 and -0.0 would pass as the same although one path had lost
                    // the sign.
                    EXPECT_EQ(a.stored.i64, b.stored.i64) << where;
                    EXPECT_EQ(a.counterStep, b.counterStep) << where;
                    EXPECT_EQ(ValueCount(plain), ValueCount(twin)) << where;
                }
            }
    // The three ids were registered apart from any list, so the test gives them back itself.
    zkPropLib_UnregisterCallback(accept, kDriver);
    zkPropLib_UnregisterCallback(onRead, kDriver);
    zkPropLib_UnregisterCallback(onRefresh, kDriver);
}

// The first write of a derived property that shows its base's values: judged
// by the base's limits and table, then the derived property keeps a copy of
// its own. Compared with a derived twin that has a validator.
TEST_F(StoreTest, AFirstNumberWriteOfADerivedPropertyEndsTheSameWithAndWithoutCallbacks) {
    // Chosen for both bases: P accepts -3..10 and holds 2, so 11 and -4 lie one outside its limits
    // and 2 changes nothing; T has table entries for 1 and 3, so 3.0 hits one and 3.5 and 4 do
    // not.
    const std::vector<Input> inputs = {
        {"int32 within", ZKPROP_KIND_INT32, I32(4), 0},
        {"int32 above the maximum", ZKPROP_KIND_INT32, I32(11), 0},
        {"int32 below the minimum", ZKPROP_KIND_INT32, I32(-4), 0},
        {"int32 equal to the base's value", ZKPROP_KIND_INT32, I32(2), 0},
        {"double integral", ZKPROP_KIND_DOUBLE, D(3.0), 0},
        {"double fraction", ZKPROP_KIND_DOUBLE, D(3.5), 0},
        {"int64 too large for int32", ZKPROP_KIND_INT64, I64(int64_t(1) << 33), 0},
        {"int32 at index 1 of one value", ZKPROP_KIND_INT32, I32(1), 1},
        {"int32 as maximum", ZKPROP_KIND_INT32, I32(9), ZKPROP_INDEX_MAX},
    };
    const uint32_t accept = Register(ZKPROP_CALLBACK_VALIDATE, &AcceptAll);
    // Two bases with the same contents, so that writing to one side's base later cannot disturb
    // the other side.
    const Handle plainBase = CreateList(list_, "PlainBase");
    const Handle twinBase = CreateList(list_, "TwinBase");
    for (const Handle base : {plainBase, twinBase}) {
        const Handle p = CreateProperty(base, "P", ZKPROP_KIND_INT32);
        WriteInt(p, 10, ZKPROP_INDEX_MAX, kDriver);
        WriteInt(p, -3, ZKPROP_INDEX_MIN, kDriver);
        WriteInt(p, 2, 0, kDriver);
        const Handle t = CreateProperty(base, "T", ZKPROP_KIND_DOUBLE);
        AddTranslation(t, "one", 1);
        AddTranslation(t, "three", 3);
    }
    int n = 0;
    for (const char* name : {"P", "T"})
        for (const bool asList : {false, true})
            for (const Input& in : inputs) {
                // Fresh derived lists for every input. A successful write gives the derived
                // property its own values, so a reused one would no longer be on its first write.
                const std::string suffix = std::to_string(n++);
                const Handle plainList = DeriveList(list_, plainBase, "PlainDerived" + suffix);
                const Handle twinList = DeriveList(list_, twinBase, "TwinDerived" + suffix);
                // The derived property has the same name as its base, so depth 1 in the derived
                // list finds it. Both sides are therefore called P or T, and the error texts below
                // can be compared without swapping names.
                const Handle plain = Find(plainList, name, 1);
                const Handle twin = Find(twinList, name, 1);
                ASSERT_NE(plain, kInvalid);
                ASSERT_NE(twin, kInvalid);
                // Attached to the derived twin and not to its base, so the property being written
                // is the one that has a callback.
                Check(zkPropLib_AttachCallback(twin, accept, kDriver));
                const int32_t kind = std::string(name) == "P" ? ZKPROP_KIND_INT32 : ZKPROP_KIND_DOUBLE;
                const Outcome a = WriteOne(plain, kind, in.kind, in.value, in.index, asList, kDriver);
                const Outcome b = WriteOne(twin, kind, in.kind, in.value, in.index, asList, kDriver);
                const std::string where = std::string(name) + (asList ? ", list: " : ", single: ") + in.what;
                EXPECT_EQ(a.status, b.status) << where;
                EXPECT_EQ(a.code, b.code) << where;
                EXPECT_EQ(a.text, b.text) << where;
                EXPECT_EQ(a.stored.i64, b.stored.i64) << where;
                EXPECT_EQ(a.counterStep, b.counterStep) << where;
                // The source query answers the handle whose values are shown: the property's own
                // once it has a copy, the base's before that. Comparing each side with its own
                // handle makes the two answers comparable.
                EXPECT_EQ(Query(plain, ZKPROP_QUERY_VALUE_SOURCE).v.h == plain, Query(twin, ZKPROP_QUERY_VALUE_SOURCE).v.h == twin)
                    << where << ": both keep values of their own, or both still show their base's";
                // A later write of the base shows in neither once they have their own.
                if (a.status == 0 && b.status == 0 && in.index >= 0) {
                    // A write of the maximum has index below zero and is left out here, as it
                    // stores no value at index 0. The 1 written to the bases suits both: it lies
                    // within P's limits and has an entry in T's table.
                    const Handle plainSource = Find(plainBase, name, 1);
                    const Handle twinSource = Find(twinBase, name, 1);
                    WriteInt(plainSource, 1, 0, kDriver);
                    WriteInt(twinSource, 1, 0, kDriver);
                    EXPECT_EQ(Raw(plain, kind).i64, a.stored.i64) << where;
                    EXPECT_EQ(Raw(twin, kind).i64, b.stored.i64) << where;
                    // P's base goes back to 2, so that in later rounds the input meant to equal
                    // the base's value still does. T's base stays at 1.
                    if (kind == ZKPROP_KIND_INT32) {
                        WriteInt(plainSource, 2, 0, kDriver);
                        WriteInt(twinSource, 2, 0, kDriver);
                    }
                }
                zkPropLib_DeleteList(ListId(plainList), kDriver);
                zkPropLib_DeleteList(ListId(twinList), kDriver);
            }
    zkPropLib_UnregisterCallback(accept, kDriver);
}

// A changed method bound to a list: what it saw, per call.
struct Seen {
    // One entry per call, as "bound component by written property": "Values by P" means that the
    // method bound to the list Values ran because P was written.
    std::vector<std::string> calls;
    Handle removeOnValidate = kInvalid; // removed by the validator
    Handle writeOnValidate = kInvalid;  // written (+1) by the validator
};

// The method gets the pointer given to CreateMethod as its first parameter and the component it is
// bound to as its second; call->component is the property whose write set it off. The count check
// guards the access to params[1], and a missing or wrongly typed pointer ends in an error status.
int32_t Record(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    auto* s = count > 1 && params[0].kind == ZKPROP_KIND_POINTER ? static_cast<Seen*>(params[0].v.p) : nullptr;
    if (!s)
        return -2111;
    s->calls.push_back(Name(params[1].v.h) + " by " + Name(call->component));
    return 0;
}

// A validator that changes the store while a write is waiting for its verdict. With a context it
// returns 0, so the guarded value is still accepted and the tests see nothing but the effect of
// the re-entry.
int32_t ReenterOnValidate(uint32_t, const zkPropValue* context, int32_t count, const zkPropValue*, int32_t) {
    auto* s = count > 0 ? static_cast<Seen*>(context[0].v.p) : nullptr;
    if (!s)
        return -2111;
    if (s->removeOnValidate != kInvalid) {
        zkPropLib_RemoveComponent(s->removeOnValidate, kDriver);
        // Cleared after use, so the removal happens once even if the validator runs again.
        s->removeOnValidate = kInvalid;
    }
    // Not cleared, unlike the removal: each further validation adds one more. The write goes
    // through the store and so sets off changed methods of its own.
    if (s->writeOnValidate != kInvalid)
        WriteInt(s->writeOnValidate, ReadInt(s->writeOnValidate, 0, kDriver) + 1, 0, kDriver);
    return 0;
}

// Keeps the recording method in a list beside the one with the values. Deriving from values_ or
// binding a method to it therefore does not involve the method itself. The method and the
// validators hold the address of seen_, which is why it is a member and not a local of one test.
class NumberWriteCallouts : public StoreTest {
protected:
    void SetUp() override {
        // The base class goes first, because list_ is needed for the lists made here.
        StoreTest::SetUp();
        methods_ = CreateList(list_, "Methods");
        record_ = CreateMethod(methods_, "Record@ii", &Record, &seen_);
        values_ = CreateList(list_, "Values");
    }
    // Returns the id without attaching it; the test chooses the guarded property and unregisters
    // the id at the end.
    uint32_t Validator() {
        const zkPropValue context = Pointer(&seen_);
        return Register(ZKPROP_CALLBACK_VALIDATE, &ReenterOnValidate, &context, 1);
    }
    Seen seen_;
    Handle methods_{}, record_{}, values_{};
};

TEST_F(NumberWriteCallouts, AValueWrittenAgainUnchangedStillCallsTheChangedMethodsButCountsNoChange) {
    const Handle p = CreateProperty(values_, "P", ZKPROP_KIND_INT32);
    SetChangedMethod(p, record_);
    SetChangedMethod(values_, record_);
    WriteInt(p, 4, 0, kDriver);
    const uint32_t before = ChangeCounter(p);
    const uint32_t listBefore = ChangeCounter(values_);
    // Drops the calls recorded by the first write of 4, so that only the list write is judged.
    seen_.calls.clear();
    // The same number twice, once as int32 and once as int64, so the second is unchanged only
    // after conversion. Two items still give one call per bound component: the property's own
    // method first, then that of its list.
    const zkPropWriteItem items[] = {Item(p, ZKPROP_KIND_INT32, I32(4)), Item(p, ZKPROP_KIND_INT64, I64(4))};
    ASSERT_EQ(zkPropLib_WriteValueList(items, 2, nullptr, kDriver), 0);
    EXPECT_EQ(seen_.calls, (std::vector<std::string>{"P by P", "Values by P"}));
    EXPECT_EQ(ChangeCounter(p), before);
    EXPECT_EQ(ChangeCounter(values_), listBefore);
    WriteInt(p, 5, 0, kDriver);
    EXPECT_NE(ChangeCounter(p), before);
    EXPECT_NE(ChangeCounter(values_), listBefore) << "a change counts in the lists above";
}

TEST_F(NumberWriteCallouts, AHeldPropertyCallsNoChangedMethodOfItsOwnOrOfItsLists) {
    const Handle p = CreateProperty(values_, "P", ZKPROP_KIND_INT32);
    const Handle q = CreateProperty(values_, "Q", ZKPROP_KIND_INT32);
    SetChangedMethod(values_, record_);
    // The hold is set on P alone. The list's method is bound to Values, so the test can tell
    // silence for P from silence for the whole list.
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(1)});
    const zkPropWriteItem held[] = {Item(p, ZKPROP_KIND_INT32, I32(1))};
    ASSERT_EQ(zkPropLib_WriteValueList(held, 1, nullptr, kDriver), 0);
    EXPECT_TRUE(seen_.calls.empty());
    // P comes first and is held, so the single call to the list's method must name Q as its cause.
    // A held item must not use up the call that Q is due.
    const zkPropWriteItem both[] = {Item(p, ZKPROP_KIND_INT32, I32(2)), Item(q, ZKPROP_KIND_INT32, I32(2))};
    ASSERT_EQ(zkPropLib_WriteValueList(both, 2, nullptr, kDriver), 0);
    EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Values by Q"}));
    SetAttribute(p, ZKPROP_ATTR_HOLD, {Int(0)});
}

TEST_F(NumberWriteCallouts, AValidatorThatRemovesALaterItemsPropertyStopsTheListThere) {
    const Handle guarded = CreateProperty(values_, "Guarded", ZKPROP_KIND_INT32);
    const Handle doomed = CreateProperty(values_, "Doomed", ZKPROP_KIND_INT32);
    const Handle last = CreateProperty(values_, "Last", ZKPROP_KIND_INT32);
    const Handle first = CreateProperty(values_, "First", ZKPROP_KIND_INT32);
    SetChangedMethod(first, record_);
    const uint32_t validator = Validator();
    Check(zkPropLib_AttachCallback(guarded, validator, kDriver));
    // Armed after the setup, so that the removal happens while the second item, the guarded one,
    // is being validated.
    seen_.removeOnValidate = doomed;
    // First is written, then Guarded's validator removes Doomed and accepts the 2. The third item
    // finds its property gone and ends the write, so two items count as written and Last keeps 0.
    // A property looked up before the callout must not be used after it.
    const zkPropWriteItem items[] = {Item(first, ZKPROP_KIND_INT32, I32(1)),
                                     Item(guarded, ZKPROP_KIND_INT32, I32(2)),
                                     Item(doomed, ZKPROP_KIND_INT32, I32(3)), Item(last, ZKPROP_KIND_INT32, I32(4))};
    int32_t written = -1;
    EXPECT_EQ(zkPropLib_WriteValueList(items, 4, &written, kDriver), ZKPROP_E_INVALID_COMPONENT);
    EXPECT_EQ(LastCode(), ZKPROP_E_INVALID_COMPONENT);
    EXPECT_EQ(written, 2);
    EXPECT_FALSE(Exists(doomed));
    EXPECT_EQ(ReadInt(first), 1);
    EXPECT_EQ(ReadInt(guarded), 2);
    EXPECT_EQ(ReadInt(last), 0);
    // First was written before the list stopped, and its changed method is still called although
    // the write as a whole returns an error.
    EXPECT_EQ(seen_.calls, (std::vector<std::string>{"First by First"}));
    zkPropLib_UnregisterCallback(validator, kDriver);
}

TEST_F(NumberWriteCallouts, AValidatorWritingTheStoreBetweenItemsLeavesEveryItemWrittenInOrder) {
    const Handle guarded = CreateProperty(values_, "Guarded", ZKPROP_KIND_INT32);
    const Handle counted = CreateProperty(values_, "Counted", ZKPROP_KIND_INT32);
    SetChangedMethod(counted, record_);
    const uint32_t validator = Validator();
    Check(zkPropLib_AttachCallback(guarded, validator, kDriver));
    // Both items for Guarded trigger it, so Counted goes through 10, 11, 20 and 21. The final 21
    // needs the 20 to be stored before the second validation reads it.
    seen_.writeOnValidate = counted;
    // Counted: 10, then +1 by the validator (with its own changed method
    // call), then 20 written after it.
    const zkPropWriteItem items[] = {Item(counted, ZKPROP_KIND_INT32, I32(10)),
                                     Item(guarded, ZKPROP_KIND_INT32, I32(1)),
                                     Item(counted, ZKPROP_KIND_INT32, I32(20)),
                                     Item(guarded, ZKPROP_KIND_INT32, I32(2))};
    int32_t written = -1;
    ASSERT_EQ(zkPropLib_WriteValueList(items, 4, &written, kDriver), 0);
    EXPECT_EQ(written, 4);
    EXPECT_EQ(ReadInt(guarded), 2);
    EXPECT_EQ(ReadInt(counted), 21) << "the second validation added one to the 20";
    // The validator's own writes call the changed method at once; the list's
    // items call it once, after the last.
    EXPECT_EQ(seen_.calls, (std::vector<std::string>{"Counted by Counted", "Counted by Counted",
                                                     "Counted by Counted"}));
    zkPropLib_UnregisterCallback(validator, kDriver);
}

TEST_F(NumberWriteCallouts, AListWriteOfABaseShowsInDerivedPropertiesWithTheirOwnChangedMethods) {
    const Handle base = CreateProperty(values_, "P", ZKPROP_KIND_INT32);
    // Bound before the list is derived, so that the derived property has the method too. The write
    // of the base below therefore gives two calls, one for each property.
    SetChangedMethod(base, record_);
    const Handle derivedList = DeriveList(list_, values_, "Derived");
    const Handle derived = Find(derivedList, "P", 1);
    ASSERT_NE(derived, kInvalid);
    const uint32_t before = ChangeCounter(derived);
    seen_.calls.clear();
    const zkPropWriteItem toBase[] = {Item(base, ZKPROP_KIND_INT32, I32(6))};
    ASSERT_EQ(zkPropLib_WriteValueList(toBase, 1, nullptr, kDriver), 0);
    EXPECT_EQ(ReadInt(derived), 6);
    EXPECT_NE(ChangeCounter(derived), before);
    ASSERT_EQ(seen_.calls.size(), 2u);
    // The derived property's first write gives it values of its own.
    const zkPropWriteItem toDerived[] = {Item(derived, ZKPROP_KIND_INT32, I32(8)),
                                         Item(derived, ZKPROP_KIND_INT32, I32(9))};
    // The first item gives the derived property its own copy and the second must go into that
    // copy. If it still went to the values shown before, the base would end up at 9 and not stay
    // at 6.
    ASSERT_EQ(zkPropLib_WriteValueList(toDerived, 2, nullptr, kDriver), 0);
    EXPECT_EQ(ReadInt(derived), 9);
    EXPECT_EQ(ReadInt(base), 6);
    WriteInt(base, 7, 0, kDriver);
    EXPECT_EQ(ReadInt(derived), 9) << "written once, the derived property keeps its own value";
}

// The base's refresh callback lowers its maximum when asked.
struct Refresher {
    // The components the callback was asked for, in order. Its length shows how often, its entries
    // for whom.
    std::vector<uint32_t> calledFor;
};
// Writes to the store from inside the refresh, while another write is waiting. The tests write 7,
// which passes the maximum of 100 set beforehand and fails against the 5 set here, so the status
// tells whether the refresh came before the check.
int32_t LowerTheMaximum(uint32_t component, const zkPropValue* context, int32_t count, const zkPropValue*,
                        int32_t) {
    auto* r = count > 0 ? static_cast<Refresher*>(context[0].v.p) : nullptr;
    if (!r)
        return -2111;
    r->calledFor.push_back(component);
    WriteInt(component, 5, ZKPROP_INDEX_MAX, kDriver);
    return 0;
}

TEST_F(NumberWriteCallouts, AFirstWriteOfADerivedPropertyAsksTheRefreshCallbackOfTheBaseItShows) {
    const Handle base = CreateProperty(values_, "P", ZKPROP_KIND_INT32);
    // High enough for the 7 written later, so a refusal can come only from the maximum the
    // callback sets.
    WriteInt(base, 100, ZKPROP_INDEX_MAX, kDriver);
    const Handle derivedList = DeriveList(list_, values_, "Derived");
    const Handle derived = Find(derivedList, "P", 1);
    ASSERT_NE(derived, kInvalid);
    Refresher refresher;
    const zkPropValue context = Pointer(&refresher);
    const uint32_t refresh = Register(ZKPROP_CALLBACK_REFRESH, &LowerTheMaximum, &context, 1);
    Check(zkPropLib_AttachCallback(base, refresh, kDriver)); // the base's only: derived before
    // Marks the base and not the derived property. The write below goes to the derived one, which
    // has no values of its own yet, so the state of the base is what counts.
    Check(zkPropLib_SetComponentAttribute(base, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, kDriver));
    const zkPropWriteItem items[] = {Item(derived, ZKPROP_KIND_INT32, I32(7))};
    int32_t written = -1;
    EXPECT_EQ(zkPropLib_WriteValueList(items, 1, &written, kDriver), ZKPROP_E_TOO_LARGE)
        << "the refreshed maximum of the base judges the value";
    EXPECT_EQ(written, 0);
    // Asked once, and for the base's handle, although the item names the derived property.
    EXPECT_EQ(refresher.calledFor, (std::vector<uint32_t>{base}));
    EXPECT_EQ(ReadInt(derived), 0);
    // The same for a single write.
    WriteInt(base, 100, ZKPROP_INDEX_MAX, kDriver);
    // The first refresh left the maximum at 5, so it had to go back to 100 before this new mark.
    // Otherwise 7 would be refused even if the callback were not asked again.
    Check(zkPropLib_SetComponentAttribute(base, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, kDriver));
    zkPropSlot slot = I32(7);
    const zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &slot};
    EXPECT_EQ(zkPropLib_WriteValues(derived, &b, 0, ZKPROP_WRITE_PLAIN, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
    EXPECT_EQ(refresher.calledFor.size(), 2u);
    zkPropLib_UnregisterCallback(refresh, kDriver);
}

TEST_F(NumberWriteCallouts, AWriteOfAnOutOfDatePropertyAsksItsRefreshCallbackFirst) {
    const Handle p = CreateProperty(values_, "P", ZKPROP_KIND_INT32);
    WriteInt(p, 100, ZKPROP_INDEX_MAX, kDriver);
    Refresher refresher;
    const zkPropValue context = Pointer(&refresher);
    const uint32_t refresh = Register(ZKPROP_CALLBACK_REFRESH, &LowerTheMaximum, &context, 1);
    Check(zkPropLib_AttachCallback(p, refresh, kDriver));
    const zkPropWriteItem items[] = {Item(p, ZKPROP_KIND_INT32, I32(7))};
    // Attaching the callback does not mark the property by itself, so 7 is judged by 100 and
    // stored.
    ASSERT_EQ(zkPropLib_WriteValueList(items, 1, nullptr, kDriver), 0) << "not out of date: nothing is asked";
    EXPECT_TRUE(refresher.calledFor.empty());
    Check(zkPropLib_SetComponentAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, kDriver));
    // The property already holds this 7, yet it is refused: the refresh has just set the maximum
    // to 5, and an unchanged value is still checked against it.
    EXPECT_EQ(zkPropLib_WriteValueList(items, 1, nullptr, kDriver), ZKPROP_E_TOO_LARGE);
    EXPECT_EQ(refresher.calledFor, (std::vector<uint32_t>{p}));
    WriteInt(p, 100, ZKPROP_INDEX_MAX, kDriver);
    Check(zkPropLib_SetComponentAttribute(p, ZKPROP_ATTR_OUT_OF_DATE, nullptr, 0, kDriver));
    zkPropSlot slot = I32(7);
    const zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &slot};
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, ZKPROP_WRITE_PLAIN, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
    // The maximum was raised to 100 again before this write, so the refusal together with a second
    // entry shows that the single write asked too.
    EXPECT_EQ(refresher.calledFor.size(), 2u);
    zkPropLib_UnregisterCallback(refresh, kDriver);
}

TEST_F(NumberWriteCallouts, AWriteOfABaseReachesDerivedPropertiesOfDerivedOnesThatShowIt) {
    // Two values, so that writes at index 1 and writes of both values at once can be followed down
    // to the derived levels.
    const Handle base = CreateProperty(values_, "P", ZKPROP_KIND_INT32, 7, 2);
    const Handle firstList = DeriveList(list_, values_, "First");
    const Handle secondList = DeriveList(list_, firstList, "Second");
    const Handle first = Find(firstList, "P", 1);
    const Handle second = Find(secondList, "P", 1);
    ASSERT_NE(second, kInvalid);
    // The source is the base and not the property in between: as long as neither level was
    // written, both show the base's values directly.
    ASSERT_EQ(Query(second, ZKPROP_QUERY_VALUE_SOURCE).v.h, base);
    // Bound only to the second level's property: found through the first.
    SetChangedMethod(second, record_);
    // Runs one way of writing the base and checks the second level after it: its counter and its
    // list's counter have moved, and both of its values match the base's. One call is expected,
    // since the method is bound to that property alone.
    const auto check = [&](const char* how, auto write) {
        seen_.calls.clear();
        const uint32_t before = ChangeCounter(second);
        const uint32_t listBefore = ChangeCounter(secondList);
        write();
        EXPECT_NE(ChangeCounter(second), before) << how;
        EXPECT_NE(ChangeCounter(secondList), listBefore) << how;
        EXPECT_EQ(seen_.calls, (std::vector<std::string>{"P by P"})) << how;
        EXPECT_EQ(ReadInt(second, 0), ReadInt(base, 0)) << how;
        EXPECT_EQ(ReadInt(second, 1), ReadInt(base, 1)) << how;
        EXPECT_EQ(ReadInt(first, 1), ReadInt(base, 1)) << how;
    };
    check("a list item", [&] {
        const zkPropWriteItem items[] = {Item(base, ZKPROP_KIND_INT32, I32(5))};
        // A failed ASSERT leaves just this lambda; the checks after write() still run and report
        // under the same label.
        ASSERT_EQ(zkPropLib_WriteValueList(items, 1, nullptr, kDriver), 0);
    });
    check("a single value", [&] { WriteInt(base, 6, 1, kDriver); });
    // Two numbers in one call, and so no longer the write of one number that the two cases above
    // are.
    check("two values at once", [&] {
        zkPropSlot slots[2] = {I32(7), I32(8)};
        const zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 2, slots};
        ASSERT_EQ(zkPropLib_WriteValues(base, &b, 0, ZKPROP_WRITE_PLAIN, nullptr, 0, kDriver), 0);
    });
}

TEST_F(NumberWriteCallouts, AListWriteToTheLastValueOfACountThatFollowsTheDataKeepsTheCount) {
    const Handle p = CreateProperty(values_, "P", ZKPROP_KIND_INT64, 7 | ZKPROP_FLAG_COUNT_FOLLOWS_DATA);
    // Attribute 6 sets the number of values, here to 3. The temporary vector lives until the end
    // of the full expression, so its data is valid during the call.
    Check(zkPropLib_SetComponentAttribute(p, 6, std::vector<zkPropValue>{Int64(3)}.data(), 1, kDriver));
    ASSERT_EQ(ValueCount(p), 3);
    // Index 2 is the last of three values, so the first item fits the count as it stands. The
    // second, at index 0, then cuts the count to 1.
    const zkPropWriteItem items[] = {Item(p, ZKPROP_KIND_INT64, I64(5), 2), Item(p, ZKPROP_KIND_INT64, I64(4), 0)};
    ASSERT_EQ(zkPropLib_WriteValueList(items, 2, nullptr, kDriver), 0);
    EXPECT_EQ(ValueCount(p), 1) << "a write at index 0 makes the count 1";
    EXPECT_EQ(ReadInt64(p, 0), 4);
    // Index 4 needs five values, so the count grows from 1 to 5. The value at 0 stays, and index
    // 3, which was not written, reads as 0.
    const zkPropWriteItem grow[] = {Item(p, ZKPROP_KIND_INT64, I64(9), 4)};
    ASSERT_EQ(zkPropLib_WriteValueList(grow, 1, nullptr, kDriver), 0);
    EXPECT_EQ(ValueCount(p), 5);
    EXPECT_EQ(ReadInt64(p, 4), 9);
    EXPECT_EQ(ReadInt64(p, 0), 4);
    EXPECT_EQ(ReadInt64(p, 3), 0);
}

TEST_F(NumberWriteCallouts, AWriteToASelectorMarksTheSelectedComponentsOutOfDate) {
    const Handle selector = CreateProperty(values_, "Selector", ZKPROP_KIND_INT32);
    const Handle selected = CreateProperty(values_, "Selected", ZKPROP_KIND_INT32);
    Check(zkPropLib_LinkSelectedComponent(selector, selected, kDriver));
    static int reads = 0;
    // A static keeps its value if the test is run again in the same process, so it is set back
    // here. It has to be static because the lambda below may not capture.
    reads = 0;
    const uint32_t onRead = Register(ZKPROP_CALLBACK_READ,
                                     [](uint32_t, const zkPropValue*, int32_t, const zkPropValue*, int32_t) {
                                         ++reads;
                                         return 0;
                                     });
    Check(zkPropLib_AttachCallback(selected, onRead, kDriver));
    ReadInt(selected, 0, kDriver);
    // Takes the count after the first read as the starting point, so the test does not depend on
    // how many callback calls that read needed.
    const int afterFirst = reads;
    ReadInt(selected, 0, kDriver);
    EXPECT_EQ(reads, afterFirst) << "read once, the value is current";
    const zkPropWriteItem items[] = {Item(selector, ZKPROP_KIND_INT32, I32(1))};
    ASSERT_EQ(zkPropLib_WriteValueList(items, 1, nullptr, kDriver), 0);
    // The write went to the selector, which has no read callback. A further call can therefore
    // come only from the selected property having been marked by the link.
    ReadInt(selected, 0, kDriver);
    EXPECT_EQ(reads, afterFirst + 1) << "the selector's write made the selected value out of date";
    zkPropLib_UnregisterCallback(onRead, kDriver);
}

} // namespace

namespace {

using namespace storetest;
using namespace zk::prop;

// The outcome of one query. Ask fills it by position in a braced list, so the order of these
// fields must match its return statement.
struct Answer {
    int32_t status;
    int32_t kind;
    int64_t value;
    int32_t code;
};

// Asks through the exported function and hands back the status unchecked, so that refusals can be
// examined like answers. The last error is reset first, so a code other than 0 comes from this
// call.
Answer Ask(Handle h, int32_t query, const zkPropValue* in = nullptr, int32_t inCount = 0) {
    zkPropLib_SetLastError(0, "before");
    zkPropValue out{};
    // Kind and value start at -1, so an answer that was not filled in cannot pass for a 0 or for a
    // valid kind.
    out.kind = -1;
    out.v.i64 = -1;
    const int32_t status = zkPropLib_GetComponentInfo(h, query, in, inCount, &out, 1, kDriver);
    return {status, out.kind, out.v.i64, LastCode()};
}

// Queries 9, 15, 21 and 34 are answered the short way where they succeed:
// each answer, and each refusal, is the one documented.
TEST_F(StoreTest, TheMostAskedQueriesAnswerForEveryKindOfHandle) {
    const Handle sub = CreateList(list_, "Sub");
    const Handle empty = CreateList(list_, "Empty");
    // Placed at 5, so that the list begins with a gap. The first child must then be this property
    // and not the position 0 that an empty list answers.
    const Handle p = CreateProperty(sub, "P", ZKPROP_KIND_DOUBLE, 7, 1, "", 5);
    const Handle m = CreateMethod(sub, "M@i", [](const zkPropCallContext*, zkPropValue*, int32_t,
                                                  zkPropValue*) -> int32_t { return 0; },
                                  nullptr);
    // Created and removed at once, which leaves a handle whose list still exists but whose
    // position is empty.
    const Handle gone = CreateProperty(sub, "Gone", ZKPROP_KIND_INT32);
    Remove(gone);

    Answer a = Ask(p, ZKPROP_QUERY_EXISTS);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.kind, ZKPROP_KIND_INT32);
    EXPECT_EQ(a.value, 1);
    EXPECT_EQ(a.code, 0) << "success leaves the last error alone";
    // A removed component is a regular question with the answer 0, while the invalid handle below
    // is refused with an error.
    a = Ask(gone, ZKPROP_QUERY_EXISTS);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.value, 0);
    a = Ask(kInvalid, ZKPROP_QUERY_EXISTS);
    EXPECT_EQ(a.status, ZKPROP_E_INVALID_COMPONENT);
    EXPECT_EQ(a.code, ZKPROP_E_INVALID_COMPONENT);

    // A property's type is combined with the kind of its values in one number; a method and a list
    // answer their bare type.
    EXPECT_EQ(Ask(p, ZKPROP_QUERY_TYPE).value, ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_DOUBLE);
    EXPECT_EQ(Ask(m, ZKPROP_QUERY_TYPE).value, ZKPROP_TYPE_METHOD);
    EXPECT_EQ(Ask(sub, ZKPROP_QUERY_TYPE).value, ZKPROP_TYPE_LIST);
    EXPECT_EQ(Ask(0, ZKPROP_QUERY_TYPE).value, ZKPROP_TYPE_LIST) << "the null handle is the root";
    a = Ask(gone, ZKPROP_QUERY_TYPE);
    EXPECT_EQ(a.status, ZKPROP_E_INVALID_COMPONENT);
    EXPECT_EQ(a.code, ZKPROP_E_INVALID_COMPONENT);

    const Answer before = Ask(p, ZKPROP_QUERY_CHANGE_COUNTER);
    // Both counters are read before the write, because a change of the property must show in the
    // list that holds it as well.
    const Answer listBefore = Ask(sub, ZKPROP_QUERY_CHANGE_COUNTER);
    EXPECT_EQ(before.kind, ZKPROP_KIND_INT32);
    WriteDouble(p, 2.5, 0, kDriver);
    EXPECT_NE(Ask(p, ZKPROP_QUERY_CHANGE_COUNTER).value, before.value);
    EXPECT_NE(Ask(sub, ZKPROP_QUERY_CHANGE_COUNTER).value, listBefore.value);
    EXPECT_EQ(Ask(gone, ZKPROP_QUERY_CHANGE_COUNTER).status, ZKPROP_E_INVALID_COMPONENT);

    a = Ask(sub, ZKPROP_QUERY_FIRST_CHILD);
    EXPECT_EQ(a.status, 0);
    EXPECT_EQ(a.kind, ZKPROP_KIND_HANDLE);
    // Ask set all 64 bits of the slot, and a handle has 32, so just the low half is compared.
    EXPECT_EQ(uint32_t(a.value), p);
    EXPECT_EQ(uint32_t(Ask(empty, ZKPROP_QUERY_FIRST_CHILD).value), ListId(empty))
        << "an empty list answers the handle of its position 0";
    // The property exists but is no list, which gives a different status from the removed
    // component three lines on, for which nothing exists at all.
    a = Ask(p, ZKPROP_QUERY_FIRST_CHILD);
    EXPECT_EQ(a.status, ZKPROP_E_NOT_A_LIST);
    EXPECT_EQ(a.code, ZKPROP_E_NOT_A_LIST);
    EXPECT_EQ(Ask(gone, ZKPROP_QUERY_FIRST_CHILD).status, ZKPROP_E_INVALID_COMPONENT);

    // Bad arguments are refused before any query is looked at.
    zkPropValue out{};
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_TYPE, nullptr, 0, nullptr, 1, kDriver),
              ZKPROP_E_INVALID_INPUT);
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_TYPE, nullptr, 0, &out, 0, kDriver), ZKPROP_E_INVALID_INPUT);
    // A null input goes with a count of 0, as in the calls made through Ask. With a count of 1, or
    // with a negative one, the same null is refused.
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_EXISTS, nullptr, 1, &out, 1, kDriver),
              ZKPROP_E_INVALID_INPUT);
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_EXISTS, nullptr, -1, &out, 1, kDriver),
              ZKPROP_E_INVALID_INPUT);
}

} // namespace
