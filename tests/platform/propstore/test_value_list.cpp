// Several single values written with one call: order, conversions, the first
// refusal, changed methods after the last value, validators and bad input.
#include "StoreTest.h"

#include <string>
#include <thread>
#include <vector>

namespace {

using namespace storetest;
using namespace zk::prop;

// The number goes into the 64-bit member whatever kind says, so a caller must pass one that fits
// the kind it names. The item is zeroed first, which leaves everything not set here at zero.
zkPropWriteItem Item(Handle h, int32_t kind, int64_t v, int32_t index = 0) {
    zkPropWriteItem item{};
    item.handle = h;
    item.index = index;
    item.value.kind = kind;
    item.value.v.i64 = v;
    return item;
}
// The index stays 0 from the zeroing, so the item addresses a property's first value.
zkPropWriteItem DoubleItem(Handle h, double v) {
    zkPropWriteItem item{};
    item.handle = h;
    item.value.kind = ZKPROP_KIND_DOUBLE;
    item.value.v.d = v;
    return item;
}

// What the changed method saw: the component that changed and the values of
// the watched properties at the time of the call.
struct Watcher {
    // The fixture has to fill both handles before the first change, because OnChanged reads both
    // on each call.
    Handle a = kInvalid, b = kInvalid;
    // Entries are appended as the calls arrive, so one comparison checks their number, their order
    // and the values seen.
    std::vector<std::string> calls;
};

// The watcher comes in as params[0], the pointer given when the method was created. In an entry
// such as "Values by A", params[1] gives the first name, the component the method is bound to, and
// call->component the second, the property whose write set it off.
int32_t OnChanged(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    // The count is tested before params[0] is touched, and the pointer is taken only if the kind
    // says it is one.
    auto* w =
        count > 0 && params[0].kind == ZKPROP_KIND_POINTER ? static_cast<Watcher*>(params[0].v.p) : nullptr;
    if (!w || count < 2)
        return -2111;
    // Reads from inside: the store's mutex is not held while this runs.
    w->calls.push_back(Name(params[1].v.h) + " by " + Name(call->component) +
                       " a=" + std::to_string(ReadInt(w->a, 0, kDriver)) +
                       " b=" + std::to_string(ReadInt(w->b, 0, kDriver)));
    return 0;
}

// Refuses at the first negative value, leaving a message as the last error and returning the same
// code. It looks at the 32-bit member, so it suits INT32 properties; an empty list passes.
int32_t RefuseNegative(uint32_t, const zkPropValue*, int32_t, const zkPropValue* values, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        if (values[i].v.i32 < 0) {
            zkPropLib_SetLastError(-2038, "negative values are refused");
            return -2038;
        }
    return 0;
}

TEST_F(StoreTest, AValueListIsWrittenInOrderWithTheConversionsOfASingleWrite) {
    const Handle i32 = CreateProperty(list_, "Int32", ZKPROP_KIND_INT32);
    const Handle i64 = CreateProperty(list_, "Int64", ZKPROP_KIND_INT64);
    const Handle dbl = CreateProperty(list_, "Double", ZKPROP_KIND_DOUBLE);
    const Handle two = CreateProperty(list_, "Two", ZKPROP_KIND_INT32, 7, 2);
    const zkPropWriteItem items[] = {
        Item(i32, ZKPROP_KIND_INT32, 1),
        Item(i64, ZKPROP_KIND_INT64, int64_t(1) << 40),
        Item(dbl, ZKPROP_KIND_INT32, 3), // converted to 3.0
        DoubleItem(i32, -8.0),           // the later value of one property wins
        Item(two, ZKPROP_KIND_INT32, 22, 1),
        Item(two, ZKPROP_KIND_INT32, 99, ZKPROP_INDEX_MAX),
    };
    // Starts at -1, which is no valid count, so an output left unset would be noticed.
    int32_t written = -1;
    ASSERT_EQ(zkPropLib_WriteValueList(items, 6, &written, kDriver), 0);
    EXPECT_EQ(written, 6);
    // The property got 1 first and -8.0 later. Reading -8 shows both that the items ran in order
    // and that an integral double was converted.
    EXPECT_EQ(ReadInt(i32), -8);
    EXPECT_EQ(ReadInt64(i64), int64_t(1) << 40);
    EXPECT_EQ(ReadDouble(dbl), 3.0);
    EXPECT_EQ(ReadInt(two, 1), 22);
    // The maximum is addressed by a special index, so a limit can travel in the same list as
    // ordinary values.
    EXPECT_EQ(ReadInt(two, ZKPROP_INDEX_MAX), 99);
}

TEST_F(StoreTest, AValueListStopsAtItsFirstRefusalAndKeepsWhatCameBefore) {
    const Handle limited = CreateProperty(list_, "Limited", ZKPROP_KIND_INT32);
    // This maximum of 10 is what makes the 11 in the first row too large.
    WriteInt(limited, 10, ZKPROP_INDEX_MAX, kDriver);
    const Handle ro = CreateProperty(list_, "ReadOnly", ZKPROP_KIND_INT32, 5);
    const Handle first = CreateProperty(list_, "First", ZKPROP_KIND_INT32);
    const Handle after = CreateProperty(list_, "After", ZKPROP_KIND_INT32);
    struct Row {
        const char* fault;
        zkPropWriteItem refused;
        int32_t access;
        int32_t status;
    };
    const Row rows[] = {
        {"a value above the maximum", Item(limited, ZKPROP_KIND_INT32, 11), kDriver, ZKPROP_E_TOO_LARGE},
        {"an index past the count", Item(limited, ZKPROP_KIND_INT32, 1, 1), kDriver,
         ZKPROP_E_INDEX_OUT_OF_BOUNDS},
        {"an application writing a read-only value", Item(ro, ZKPROP_KIND_INT32, 1), kApplication,
         ZKPROP_E_NO_WRITE_RIGHTS},
        {"a handle that names nothing", Item(list_ | 0xFFF0u, ZKPROP_KIND_INT32, 1), kDriver,
         ZKPROP_E_INVALID_COMPONENT},
        {"a fraction into an integer", DoubleItem(limited, 2.5), kDriver, ZKPROP_E_INVALID_VALUE},
    };
    int64_t n = 0;
    for (const Row& row : rows) {
        // Raising n for each row makes a stale value visible: in the third row First must read 3,
        // not the 2 left by the second.
        ++n;
        // After goes back to 0 while n is at least 1, so a write that slipped past the refusal
        // would show.
        WriteInt(after, 0);
        const zkPropWriteItem items[] = {Item(first, ZKPROP_KIND_INT32, n), row.refused,
                                         Item(after, ZKPROP_KIND_INT32, n)};
        int32_t written = -1;
        EXPECT_EQ(zkPropLib_WriteValueList(items, 3, &written, row.access), row.status) << row.fault;
        EXPECT_EQ(LastCode(), row.status) << row.fault;
        // The count covers the items before the refusal, here one of three, so a caller can tell
        // which item was refused: it is the one at that index.
        EXPECT_EQ(written, 1) << row.fault;
        EXPECT_EQ(ReadInt(first), n) << row.fault << ": the value before the refusal stays written";
        EXPECT_EQ(ReadInt(after), 0) << row.fault << ": nothing after the refusal is written";
    }
    // Three rows aimed at this property, with 11, with index 1 and with 2.5, and none of them left
    // a trace.
    EXPECT_EQ(ReadInt(limited), 0);
    EXPECT_EQ(ReadInt(ro), 0) << "the read-only value was never written";
}

TEST_F(StoreTest, AValueListRefusesABadListAndAcceptsAnEmptyOne) {
    int32_t written = -1;
    // With a count of 0 no item is read, so a null list is fine; the next call, null with a count
    // of 2, is refused.
    EXPECT_EQ(zkPropLib_WriteValueList(nullptr, 0, &written, kDriver), 0);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(zkPropLib_WriteValueList(nullptr, 2, &written, kDriver), ZKPROP_E_INVALID_INPUT);
    const zkPropWriteItem item = Item(CreateProperty(list_, "P", ZKPROP_KIND_INT32), ZKPROP_KIND_INT32, 1);
    EXPECT_EQ(zkPropLib_WriteValueList(&item, -1, &written, kDriver), ZKPROP_E_INVALID_INPUT);
    EXPECT_EQ(written, 0);
    EXPECT_EQ(zkPropLib_WriteValueList(&item, 1, nullptr, kDriver), 0) << "the count written is optional";
}

// Adds two properties below one list and a changed method that reports to watcher_. The tests bind
// the method themselves, since each needs other bindings. The watcher is a member so that the
// address given to the method stays valid for the whole test.
class ValueListCallbacks : public StoreTest {
protected:
    void SetUp() override {
        // The base set-up comes first because the lines below build on list_.
        StoreTest::SetUp();
        methods_ = CreateList(list_, "Methods");
        // The address passed last is what OnChanged receives as its first parameter.
        changed_ = CreateMethod(methods_, "Changed@ii", &OnChanged, &watcher_);
        values_ = CreateList(list_, "Values");
        watcher_.a = CreateProperty(values_, "A", ZKPROP_KIND_INT32);
        watcher_.b = CreateProperty(values_, "B", ZKPROP_KIND_INT32);
    }
    Watcher watcher_;
    Handle methods_{}, changed_{}, values_{};
};

TEST_F(ValueListCallbacks, ChangedMethodsRunOnceAfterTheLastValueEachPairOnce) {
    SetChangedMethod(watcher_.a, changed_);
    SetChangedMethod(watcher_.b, changed_);
    SetChangedMethod(values_, changed_);
    const zkPropWriteItem items[] = {Item(watcher_.a, ZKPROP_KIND_INT32, 1),
                                     Item(watcher_.b, ZKPROP_KIND_INT32, 2),
                                     Item(watcher_.a, ZKPROP_KIND_INT32, 3)};
    // A is written twice and B once. All three calls report a=3 and b=2, so none ran before the
    // last value, and the second write of A added no call of its own.
    ASSERT_EQ(zkPropLib_WriteValueList(items, 3, nullptr, kDriver), 0);
    // The list's method is bound to the list: one call for the three writes,
    // for the first property that changed.
    EXPECT_EQ(watcher_.calls,
              (std::vector<std::string>{"A by A a=3 b=2", "Values by A a=3 b=2", "B by B a=3 b=2"}));
}

TEST_F(ValueListCallbacks, ARefusalStillRunsTheChangedMethodsOfTheValuesWritten) {
    SetChangedMethod(watcher_.a, changed_);
    SetChangedMethod(watcher_.b, changed_);
    // Calling the lambda on the spot lets the registration be const although the store fills it in
    // through a pointer.
    const uint32_t registration = [&] {
        uint32_t r = 0;
        Check(zkPropLib_RegisterCallback(ZKPROP_CALLBACK_VALIDATE, &RefuseNegative, nullptr, 0, &r, kDriver));
        return r;
    }();
    // Only B is validated: 5 passes, -1 is refused, and the writes to A are not looked at.
    Check(zkPropLib_AttachCallback(watcher_.b, registration, kDriver));
    const zkPropWriteItem items[] = {
        Item(watcher_.a, ZKPROP_KIND_INT32, 4), Item(watcher_.b, ZKPROP_KIND_INT32, 5),
        Item(watcher_.b, ZKPROP_KIND_INT32, -1), Item(watcher_.a, ZKPROP_KIND_INT32, 6)};
    int32_t written = -1;
    EXPECT_EQ(zkPropLib_WriteValueList(items, 4, &written, kDriver), ZKPROP_E_VALIDATION_FAILED);
    EXPECT_EQ(written, 2) << "the validator saw the third value";
    // A still reads 4, so the fourth item, 6, was not written. The methods of the two accepted
    // values ran although the call as a whole failed.
    EXPECT_EQ(watcher_.calls, (std::vector<std::string>{"A by A a=4 b=5", "B by B a=4 b=5"}));
    // The registration is ended here so that it does not outlast the test.
    zkPropLib_UnregisterCallback(registration, kDriver);
}

// Lists written from several threads while others read: each thread's last
// values stay, and the sanitizer sees no race.
TEST_F(StoreTest, ValueListsFromSeveralThreadsAtOnce) {
    // Each thread writes two properties of its own and only reads its neighbour's, so the final
    // values are certain in spite of the unknown interleaving.
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<Handle> first, second;
    for (int t = 0; t < kThreads; ++t) {
        first.push_back(CreateProperty(list_, "First" + std::to_string(t), ZKPROP_KIND_INT32));
        second.push_back(CreateProperty(list_, "Second" + std::to_string(t), ZKPROP_KIND_DOUBLE));
    }
    std::vector<std::thread> threads;
    // Each thread touches only its own element. Separate int elements may be changed at the same
    // time without a lock.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kRounds; ++i) {
                // Halves of small integers are exact in a double, so the final comparison can ask
                // for equality: 2000 * 0.5 is 1000.
                const zkPropWriteItem items[] = {Item(first[size_t(t)], ZKPROP_KIND_INT32, i),
                                                 DoubleItem(second[size_t(t)], i * 0.5)};
                if (zkPropLib_WriteValueList(items, 2, nullptr, kDriver) != 0)
                    ++failures[size_t(t)];
                // A neighbour's values, read while it writes them.
                zkPropSlot s{};
                zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &s};
                // The modulo closes the ring: thread 3 reads the property of thread 0. Its value
                // depends on the moment, so only the status is checked.
                if (zkPropLib_ReadValues(first[size_t((t + 1) % kThreads)], &b, 0, 1, nullptr, 0, kDriver) !=
                    0)
                    ++failures[size_t(t)];
            }
        });
    // The failure counts and the final values may be read only once all writers have ended.
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(failures[size_t(t)], 0);
        EXPECT_EQ(ReadInt(first[size_t(t)]), kRounds);
        EXPECT_EQ(ReadDouble(second[size_t(t)]), kRounds * 0.5);
    }
}

} // namespace
