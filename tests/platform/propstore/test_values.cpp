// Values: kinds, conversions, validation, counts, texts and tables.
#include "StoreTest.h"

#include <cmath>
#include <cstring>

namespace {

using namespace storetest;
using namespace zk::prop;

// Wraps a single slot in a buffer and returns the bare status, so that a test can compare
// refusals. The slot is taken by value, and its address is needed only during the call.
int32_t WriteOne(Handle h, int32_t kind, zkPropSlot s, int32_t index = 0, int32_t access = kDriver) {
    zkPropValueBuffer b{kind, 0, 1, &s};
    return zkPropLib_WriteValues(h, &b, index, 1, nullptr, 0, access);
}
// Each row is one write with the status it must give. The rows run in order on shared properties,
// so the accepted ones also decide the values checked at the end.
TEST_F(StoreTest, WritesAreValidatedAgainstLimitsTablesRightsAndKinds) {
    const Handle limited = CreateProperty(list_, "Limited", ZKPROP_KIND_INT32);
    // The range 0 to 100 includes its ends: the rows expect 100 to pass, 101 to be too large and
    // -1 too small.
    WriteInt(limited, 0, ZKPROP_INDEX_MIN, kDriver);
    WriteInt(limited, 100, ZKPROP_INDEX_MAX, kDriver);
    const Handle en = CreateProperty(list_, "Enum", ZKPROP_KIND_INT64);
    // Once a property has entries they restrict what can be written: 0 and 1 pass but 2 does not,
    // and a text has to be one of the entries' texts.
    AddTranslation(en, "Off", 0);
    AddTranslation(en, "On", 1);
    const Handle ro = CreateProperty(list_, "ReadOnly", ZKPROP_KIND_INT32, 5);
    const Handle dbl = CreateProperty(list_, "Double", ZKPROP_KIND_DOUBLE);
    const Handle text = CreateProperty(list_, "Text", ZKPROP_KIND_TEXT);
    // No limits and no table here, so a refusal of this property comes from the index, the kind or
    // the conversion.
    const Handle i32 = CreateProperty(list_, "Int32", ZKPROP_KIND_INT32);
    struct Row {
        const char* fault;
        Handle h;
        int32_t kind;
        zkPropSlot value;
        int32_t index;
        int32_t access;
        int32_t status;
    };
    const Row rows[] = {
        {"a value above the maximum", limited, ZKPROP_KIND_INT32, I64(101), 0, kDriver, ZKPROP_E_TOO_LARGE},
        {"a value below the minimum", limited, ZKPROP_KIND_INT32, I64(-1), 0, kDriver, ZKPROP_E_TOO_SMALL},
        {"the maximum itself", limited, ZKPROP_KIND_INT32, I64(100), 0, kDriver, 0},
        {"a value not in the table", en, ZKPROP_KIND_INT64, I64(2), 0, kDriver, ZKPROP_E_INVALID_VALUE},
        {"a text not in the table", en, ZKPROP_KIND_TEXT, S("Maybe"), 0, kDriver, ZKPROP_E_INVALID_VALUE},
        {"a text of the table", en, ZKPROP_KIND_TEXT, S("On"), 0, kDriver, 0},
        {"an application writing a read-only value", ro, ZKPROP_KIND_INT32, I64(1), 0, kApplication,
         ZKPROP_E_NO_WRITE_RIGHTS},
        {"the driver writing a read-only value", ro, ZKPROP_KIND_INT32, I64(1), 0, kDriver, 0},
        {"an index past the count", i32, ZKPROP_KIND_INT32, I64(1), 1, kDriver, ZKPROP_E_INDEX_OUT_OF_BOUNDS},
        {"an index below -4", i32, ZKPROP_KIND_INT32, I64(1), -5, kDriver, ZKPROP_E_INDEX_OUT_OF_BOUNDS},
        {"a pointer into an integer", i32, ZKPROP_KIND_POINTER, I64(0), 0, kDriver,
         ZKPROP_E_INVALID_VALUE_TYPE},
        {"a number into a text", text, ZKPROP_KIND_INT32, I64(1), 0, kDriver, ZKPROP_E_INVALID_VALUE_TYPE},
        {"an int64 beyond int32", i32, ZKPROP_KIND_INT64, I64(int64_t(1) << 40), 0, kDriver,
         ZKPROP_E_TOO_LARGE},
        {"a fraction into an integer", i32, ZKPROP_KIND_DOUBLE, D(2.5), 0, kDriver, ZKPROP_E_INVALID_VALUE},
        {"an integral double into an integer", i32, ZKPROP_KIND_DOUBLE, D(-7.0), 0, kDriver, 0},
        {"a text that is no number", dbl, ZKPROP_KIND_TEXT, S("abc"), 0, kDriver, ZKPROP_E_INVALID_VALUE},
        {"a text that is a number", dbl, ZKPROP_KIND_TEXT, S(" -2.25 "), 0, kDriver, 0},
        {"a hex text into an integer", i32, ZKPROP_KIND_TEXT, S("0x10"), 0, kDriver, 0},
    };
    // Three properties show the effect of order: i32 takes -7 and then "0x10", en takes "On" after
    // two refusals, and dbl takes the number out of " -2.25 " with the blanks around it ignored.
    for (const Row& row : rows) {
        EXPECT_EQ(WriteOne(row.h, row.kind, row.value, row.index, row.access), row.status) << row.fault;
        // A refusal has to leave its code and some message as the last error. After a success
        // nothing is asked about the last error.
        if (row.status != 0) {
            EXPECT_EQ(LastCode(), row.status) << row.fault;
            EXPECT_FALSE(LastErrorText().empty()) << row.fault;
        }
    }
    EXPECT_EQ(ReadInt(limited), 100) << "refused writes change nothing";
    // One stored value, two views: the entry's text when read as text, the number 1 when read as
    // an integer.
    EXPECT_EQ(ReadText(en), "On");
    EXPECT_EQ(ReadInt64(en), 1);
    EXPECT_DOUBLE_EQ(ReadDouble(dbl), -2.25);
    // Hexadecimal 10 is 16; it replaced the -7 written two accepted rows earlier in the table.
    EXPECT_EQ(ReadInt(i32), 16);
}

TEST_F(StoreTest, ReadsConvertExactlyOrRefuse) {
    const Handle big = CreateProperty(list_, "Big", ZKPROP_KIND_INT64);
    // 2^40 is beyond an int32 but exact in a double, so the same value is refused by the first
    // read below and given in full, as 1099511627776, by the second.
    WriteInt64(big, int64_t(1) << 40);
    zkPropSlot out{};
    // This buffer asks for an INT32 and serves all the direct reads in the test; what varies is
    // the property behind them.
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 1, &out};
    EXPECT_EQ(zkPropLib_ReadValues(big, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
    EXPECT_DOUBLE_EQ(ReadDouble(big), 1099511627776.0);
    const Handle d = CreateProperty(list_, "D", ZKPROP_KIND_DOUBLE);
    WriteDouble(d, 3.5);
    // 3.5 has no exact integer, so the read is refused and not rounded; 3.0 then reads as 3.
    EXPECT_EQ(zkPropLib_ReadValues(d, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_INVALID_VALUE);
    WriteDouble(d, 3.0);
    EXPECT_EQ(ReadInt(d), 3);
    const Handle t = CreateProperty(list_, "T", ZKPROP_KIND_TEXT);
    // Here the kind itself is refused, not the value: a text property is not read as a number,
    // whatever it contains.
    EXPECT_EQ(zkPropLib_ReadValues(t, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_INVALID_VALUE_TYPE);
    const Handle hidden = CreateProperty(list_, "NoRead", ZKPROP_KIND_INT32, 2);
    // The same read is refused to the application and granted to the driver, so the access
    // argument decides, not the property alone.
    EXPECT_EQ(zkPropLib_ReadValues(hidden, &b, 0, 1, nullptr, 0, kApplication), ZKPROP_E_NO_READ_RIGHTS);
    EXPECT_EQ(zkPropLib_ReadValues(hidden, &b, 0, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(zkPropLib_ReadValues(hidden, nullptr, 0, 1, nullptr, 0, kDriver), ZKPROP_E_INVALID_INPUT);
}

TEST_F(StoreTest, LimitsNeverWrittenReadAsTheKindsExtremes) {
    const Handle i = CreateProperty(list_, "I", ZKPROP_KIND_INT32);
    const Handle d = CreateProperty(list_, "D", ZKPROP_KIND_DOUBLE);
    // Limits that were not set allow the full range of the kind, and the step reads as 0.
    EXPECT_EQ(ReadInt(i, ZKPROP_INDEX_MAX), INT32_MAX);
    EXPECT_EQ(ReadInt(i, ZKPROP_INDEX_MIN), INT32_MIN);
    EXPECT_EQ(ReadInt(i, ZKPROP_INDEX_STEP), 0);
    // The largest finite double is about 1.8e308, so 1e308 is a bound that leaves room for it or
    // for infinity.
    EXPECT_GT(ReadDouble(d, ZKPROP_INDEX_MAX), 1e308);
    EXPECT_LT(ReadDouble(d, ZKPROP_INDEX_MIN), -1e308);
    // Either order of limit writes works: they are not checked against each other.
    WriteInt(i, 10, ZKPROP_INDEX_MAX, kDriver);
    // For a moment the maximum is 10 and the minimum 20, and no value fits both. 15 breaks both
    // limits, and the status shows that the maximum is reported first.
    WriteInt(i, 20, ZKPROP_INDEX_MIN, kDriver);
    EXPECT_EQ(WriteOne(i, ZKPROP_KIND_INT32, I64(15)), ZKPROP_E_TOO_LARGE);
    // With the minimum down to 0 the range is 0 to 10, and 5 is accepted without touching the
    // maximum again.
    WriteInt(i, 0, ZKPROP_INDEX_MIN, kDriver);
    EXPECT_EQ(WriteOne(i, ZKPROP_KIND_INT32, I64(5)), 0);
}

TEST_F(StoreTest, SeveralValuesAreWrittenAllOrNothing) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32, 7, 3);
    WriteInt(p, 10, ZKPROP_INDEX_MAX, kDriver);
    zkPropSlot v[3] = {I64(1), I64(2), I64(3)};
    zkPropValueBuffer b{ZKPROP_KIND_INT32, 0, 3, v};
    // This first write leaves 1, 2 and 3 in place as the state that the refused write must not
    // disturb.
    ASSERT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), 0);
    // The second attempt offers 4, 2 and 11. Only the last breaks the maximum of 10, so a store
    // that wrote while checking would already have put 4 at index 0.
    v[0] = I64(4);
    v[2] = I64(11);
    EXPECT_EQ(zkPropLib_WriteValues(p, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
    EXPECT_EQ(ReadInt(p, 0), 1) << "the valid first value of a refused write is not kept";
    std::vector<zkPropSlot> all(3);
    // Asks for INT64 from an INT32 property, which widens each value; the third must still be 3,
    // not 11.
    zkPropValueBuffer r{ZKPROP_KIND_INT64, 0, 3, all.data()};
    ASSERT_EQ(zkPropLib_ReadValues(p, &r, 0, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(all[2].i64, 3);
    // Two values from index 2 would end at index 3, one past the last of three. Index 1 is the
    // last start at which two values fit.
    zkPropValueBuffer two{ZKPROP_KIND_INT32, 0, 2, v};
    EXPECT_EQ(zkPropLib_WriteValues(p, &two, 2, 1, nullptr, 0, kDriver), ZKPROP_E_INDEX_OUT_OF_BOUNDS);
}

TEST_F(StoreTest, TheCountFollowsTheDataWithFlag64AndOtherwiseOnlyThroughAttribute6) {
    // The property starts with a count of 1, and the write of three texts raises it to 3.
    const Handle follows = CreateProperty(list_, "Follows", ZKPROP_KIND_TEXT, 7 | 64, 1);
    zkPropSlot v[3] = {S("a"), S("b"), S("c")};
    zkPropValueBuffer b{ZKPROP_KIND_TEXT, 0, 3, v};
    ASSERT_EQ(zkPropLib_WriteValues(follows, &b, 0, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(ValueCount(follows), 3);
    // With a count of 0 there is no slot to read, so the null pointer is allowed.
    zkPropValueBuffer none{ZKPROP_KIND_TEXT, 0, 0, nullptr};
    ASSERT_EQ(zkPropLib_WriteValues(follows, &none, 0, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(ValueCount(follows), 0) << "an empty write leaves no values";

    const Handle fixed = CreateProperty(list_, "Fixed", ZKPROP_KIND_INT32, 7, 1);
    // The buffer holds the texts "a" and "b" for an integer property with room for one value. The
    // status is about the index and not the text, so the bounds are judged before the conversion.
    zkPropValueBuffer bi{ZKPROP_KIND_TEXT, 0, 2, v};
    EXPECT_EQ(zkPropLib_WriteValues(fixed, &bi, 0, 1, nullptr, 0, kDriver), ZKPROP_E_INDEX_OUT_OF_BOUNDS);
    // Without the flag the count changes through this attribute; afterwards 65535 is the last
    // valid index.
    SetAttribute(fixed, ZKPROP_ATTR_VALUE_COUNT, {Int64(65536)});
    EXPECT_EQ(ValueCount(fixed), 65536);
    WriteString(fixed, "42", 65535, kDriver);
    EXPECT_EQ(ReadInt(fixed, 65535), 42) << "decimal text into an integer at an index";
    EXPECT_EQ(ReadInt(fixed, 65534), 0) << "new values start at zero";
    // A count of 2^30 is refused, so there is an upper bound somewhere between the 65536 accepted
    // above and this number.
    zkPropValue tooMany = Int64(int64_t(1) << 30);
    EXPECT_EQ(zkPropLib_SetComponentAttribute(fixed, ZKPROP_ATTR_VALUE_COUNT, &tooMany, 1, kDriver),
              ZKPROP_E_INVALID_INPUT);
}

TEST_F(StoreTest, BinaryTextsKeepTheirBytesWithAByteCount) {
    const Handle bin = CreateProperty(list_, "Hash", ZKPROP_KIND_TEXT, 2055);
    // A zero in the middle, another at the end and a byte above 127: taken as an ordinary C string
    // this would end after the 'a'.
    const char bytes[] = {'a', 0, 'b', '\xff', 0};
    zkPropSlot s = S(bytes);
    // All five bytes count, the final zero too. It is an element of the array, not a terminator
    // added by the compiler.
    zkPropValue length = Int64(5);
    zkPropValueBuffer b{ZKPROP_KIND_TEXT, 0, 1, &s};
    // In this mode the byte counts go in through the extra argument, one for each text, here a
    // single 5.
    ASSERT_EQ(zkPropLib_WriteValues(bin, &b, 0, 2, &length, 1, kDriver), 0);
    zkPropValue index = Int(0);
    EXPECT_EQ(Query(bin, ZKPROP_QUERY_VALUE_SIZE, &index).v.i64, 5);
    char out[5] = {};
    // One byte too few is refused outright; the caller does not get a shortened value.
    EXPECT_EQ(zkPropLib_ReadBinaryValue(bin, out, 4, 0, kDriver), ZKPROP_E_BUFFER_TOO_SMALL);
    ASSERT_EQ(zkPropLib_ReadBinaryValue(bin, out, 5, 0, kDriver), 0);
    // memcmp goes by the length given, whereas a string comparison would stop at the second byte.
    EXPECT_EQ(std::memcmp(out, bytes, 5), 0);
    EXPECT_EQ(ReadString(bin), std::string(bytes, 5));
    EXPECT_EQ(zkPropLib_WriteValues(bin, &b, 0, 2, nullptr, 0, kDriver), ZKPROP_E_INVALID_INPUT)
        << "mode 2 needs a byte count per text";
}

// A caller's count near INT64_MAX made index + n wrap past the bounds check:
// reads ran past the property's values, writes reported an internal error.
TEST_F(StoreTest, ValueCountsThatWouldWrapTheBoundsCheckAreRefusedWithNothingTouched) {
    // The two properties start alike, with four values, and differ only in the flag, so any
    // difference in the answers below comes from the flag.
    const Handle plain = CreateProperty(list_, "Plain", ZKPROP_KIND_INT64, 7, 4);
    const Handle follows =
        CreateProperty(list_, "Follows", ZKPROP_KIND_INT64, 7 | ZKPROP_FLAG_COUNT_FOLLOWS_DATA, 4);
    // The values are 10, 11, 12 and 13. None of them is the -1 used in the slots, so a value
    // written by mistake cannot go unnoticed.
    for (Handle h : {plain, follows})
        for (int32_t i = 0; i < 4; ++i)
            WriteInt64(h, 10 + i, i, kDriver);
    struct Row {
        const char* fault;
        int32_t index;
        int64_t count;
    };
    const int64_t kMax = INT64_MAX;
    // Index 1 plus INT64_MAX is 2^63, one more than an int64 can hold, and 3 + (2^63 - 3) gives
    // the same sum. That count is worked out unsigned because 2^63 has no signed form. A count of
    // 2^32+1 does not wrap in 64 bits, but cut to 32 bits it would be 1 and would pass at index 0.
    const Row rows[] = {
        {"INT64_MAX values from the start", 0, kMax},
        {"INT64_MAX values from index 1 wrap to negative", 1, kMax},
        {"INT64_MAX-1 values from index 2 wrap", 2, kMax - 1},
        {"2^63-index values wrap to INT64_MIN", 3, static_cast<int64_t>((uint64_t{1} << 63) - 3)},
        {"2^32+1 values, beyond any 32-bit count", 0, (int64_t{1} << 32) + 1},
        {"2^32+1 values from the last index", 3, (int64_t{1} << 32) + 1},
    };
    using WriteFn = int32_t (*)(uint32_t, const zkPropValueBuffer*, int32_t, int32_t, const zkPropValue*,
                                int32_t, int32_t);
    // Both write functions have the same signature and must give the same answers, so every row
    // runs through each of them.
    const std::pair<const char*, WriteFn> writes[] = {{"WriteValues", &zkPropLib_WriteValues},
                                                      {"WriteValuesNoThrow", &zkPropLib_WriteValuesNoThrow}};
    for (const Row& row : rows) {
        for (Handle h : {plain, follows}) {
            const bool isFollows = h == follows;
            SCOPED_TRACE(std::string(row.fault) + (isFollows ? ", count follows the data" : ", plain"));
            // Only four slots stand behind the count: touching more is the fault.
            zkPropSlot slots[4] = {I64(-1), I64(-1), I64(-1), I64(-1)};
            zkPropValueBuffer buffer{ZKPROP_KIND_INT64, 0, row.count, slots};
            // The bounds for a read are the same with and without the flag, since reading cannot
            // make the count grow.
            EXPECT_EQ(zkPropLib_ReadValues(h, &buffer, row.index, 1, nullptr, 0, kDriver),
                      ZKPROP_E_INDEX_OUT_OF_BOUNDS);
            for (const zkPropSlot& s : slots)
                EXPECT_EQ(s.i64, -1) << "a refused read fills nothing";
            for (const auto& [name, write] : writes) {
                SCOPED_TRACE(name);
                // The statuses differ because the index alone cannot be wrong where the count
                // follows the data: there the count asked for is the invalid input. The plain
                // property reports its fixed bounds.
                EXPECT_EQ(write(h, &buffer, row.index, 1, nullptr, 0, kDriver),
                          isFollows ? ZKPROP_E_INVALID_INPUT : ZKPROP_E_INDEX_OUT_OF_BOUNDS);
                // Asserted, not just expected, because the loop below reads indices 0 to 3 and
                // depends on a count of 4.
                ASSERT_EQ(ValueCount(h), 4);
                for (int32_t i = 0; i < 4; ++i)
                    EXPECT_EQ(ReadInt64(h, i, kDriver), 10 + i) << "value " << i;
            }
        }
    }
    // The bounds themselves still hold: the last value alone, and one past it.
    zkPropSlot one = I64(99);
    zkPropValueBuffer last{ZKPROP_KIND_INT64, 0, 1, &one};
    // Index 3 is the last of four and is accepted; index 4 equals the count and is refused for
    // both writing and reading.
    EXPECT_EQ(zkPropLib_WriteValues(plain, &last, 3, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(zkPropLib_WriteValues(plain, &last, 4, 1, nullptr, 0, kDriver), ZKPROP_E_INDEX_OUT_OF_BOUNDS);
    EXPECT_EQ(zkPropLib_ReadValues(plain, &last, 4, 1, nullptr, 0, kDriver), ZKPROP_E_INDEX_OUT_OF_BOUNDS);
    // The same index is valid with the flag: one value at index 4 ends at 5, and the count grows
    // from 4 to match.
    EXPECT_EQ(zkPropLib_WriteValues(follows, &last, 4, 1, nullptr, 0, kDriver), 0);
    EXPECT_EQ(ValueCount(follows), 5) << "a count that follows the data grows by the write";
}

TEST_F(StoreTest, ReadAsTextUsesTheTableThenTheFormat) {
    struct Row {
        const char* what;
        int32_t kind;
        const char* propertyFormat;
        zkPropSlot value;
        const char* callerFormat;
        const char* expected;
    };
    // The number 7 set to a width of 65536 is 65535 blanks and one digit. The string is named so
    // that it outlives the rows, which keep only a pointer to its characters.
    const std::string widest = std::string(65535, ' ') + "7";
    // The hex rows show that the property's kind sets the width of the pattern, not the length
    // letters of the format: -1 gives eight f's for an INT32 and, even with a bare %x, sixteen for
    // an INT64. Text output may round where a numeric read refuses: 2.6 through %d becomes 3. An
    // own format that cannot be used gives way to the plain number.
    const Row rows[] = {
        {"plain int", ZKPROP_KIND_INT32, "", I64(-12), nullptr, "-12"},
        {"hex format of a register", ZKPROP_KIND_INT64, "0x%llx", I64(255), nullptr, "0xff"},
        {"hex of a negative int32 is its 32-bit pattern", ZKPROP_KIND_INT32, "0x%08x", I64(-1), nullptr,
         "0xffffffff"},
        {"hex of a negative int64 is its 64-bit pattern", ZKPROP_KIND_INT64, "0x%x", I64(-1), nullptr,
         "0xffffffffffffffff"},
        {"MAC format", ZKPROP_KIND_INT64, "0x%012llx", I64(0x1234), nullptr, "0x000000001234"},
        {"double with its format", ZKPROP_KIND_DOUBLE, "%.3f", D(1.23456), nullptr, "1.235"},
        {"text and percent", ZKPROP_KIND_DOUBLE, "%.1f %%", D(12.34), nullptr, "12.3 %"},
        {"unit after an integer", ZKPROP_KIND_INT32, "%d ms", I64(40), nullptr, "40 ms"},
        {"the caller's format wins", ZKPROP_KIND_INT32, "%d ms", I64(40), "%04d", "0040"},
        {"shortest double that reads back", ZKPROP_KIND_DOUBLE, "", D(0.1), nullptr, "0.1"},
        {"integer conversion of a double", ZKPROP_KIND_DOUBLE, "%d", D(2.6), nullptr, "3"},
        {"a broken own format is ignored", ZKPROP_KIND_INT32, "%s", I64(5), nullptr, "5"},
        {"documentation text as format", ZKPROP_KIND_INT32, "Gain of the sensor", I64(5), nullptr, "5"},
        {"an own precision beyond an int gave an empty text", ZKPROP_KIND_INT32, "%.99999999999d", I64(5),
         nullptr, "5"},
        {"an own width beyond an int gave an empty text", ZKPROP_KIND_DOUBLE, "%2147483648f", D(0.5), nullptr,
         "0.5"},
        {"the widest width still formats", ZKPROP_KIND_INT32, "", I64(7), "%65536d", widest.c_str()},
    };
    for (const Row& row : rows) {
        const Handle p = CreateProperty(list_, row.what, row.kind, 7, 1, row.propertyFormat);
        // Written in the property's own kind, so a wrong text can only come from the formatting.
        ASSERT_EQ(WriteOne(p, row.kind, row.value), 0) << row.what;
        EXPECT_EQ(ReadText(p, 0, row.callerFormat), row.expected) << row.what;
    }
    const Handle p = CreateProperty(list_, "Guarded", ZKPROP_KIND_INT32);
    // What is ignored in a property's own format is refused when it comes from the caller. "%d %d"
    // and "%*d" would take more arguments than the one value, and "%s", "%n" and "%p" expect a
    // pointer. 65537 is one more than the widest width accepted above.
    for (const char* hostile : {"%s", "%n", "%d %d", "%*d", "%p", "no conversion", "%.99999999999d",
                                "%2147483648d", "%99999999999999999999999f", "%.2147483647f", "%65537d"}) {
        // Set again for each format because the call receives the size by pointer and can change
        // it.
        uint64_t size = 64;
        char buffer[64];
        EXPECT_EQ(zkPropLib_ReadValueAsText(p, hostile, buffer, &size, 0, kDriver), ZKPROP_E_INVALID_INPUT)
            << "a caller's format with '" << hostile << "' must never reach printf";
    }
    const Handle en = CreateProperty(list_, "Mode", ZKPROP_KIND_INT32);
    AddTranslation(en, "Continuous", 0);
    AddTranslation(en, "SingleFrame", 1);
    // The number 1 has an entry, so reading it as text gives the entry's text and not "1".
    WriteInt(en, 1);
    EXPECT_EQ(ReadText(en), "SingleFrame");
}

TEST_F(StoreTest, ATooSmallTextBufferGivesMinus2031AndTheSizeNeeded) {
    const Handle p = CreateProperty(list_, "Long", ZKPROP_KIND_TEXT);
    const std::string text(10000, 'x');
    WriteString(p, text);
    std::vector<char> buffer(8192);
    // The size works both ways: it goes in as the room available and comes back as the room
    // needed.
    uint64_t size = buffer.size();
    EXPECT_EQ(zkPropLib_ReadValueAsText(p, nullptr, buffer.data(), &size, 0, kDriver),
              ZKPROP_E_BUFFER_TOO_SMALL);
    // 10000 characters and the terminating zero.
    EXPECT_EQ(size, 10001u);
    // The reported size is enough as it stands: the buffer grows to it, and the same variable then
    // tells the second call how much room there is.
    buffer.resize(size);
    ASSERT_EQ(zkPropLib_ReadValueAsText(p, nullptr, buffer.data(), &size, 0, kDriver), 0);
    EXPECT_EQ(std::string(buffer.data()), text);
}

TEST_F(StoreTest, TranslationTablesReplaceRemoveClearAndReportTheirSize) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT64);
    AddTranslation(p, "A", 1);
    AddTranslation(p, "B", 2);
    AddTranslation(p, "A", 3); // the same text again: new value, same place
    const auto table = TranslationTable(p);
    // Asserted because table[0] is read next. Two entries after three additions show that the
    // second "A" replaced the first.
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0], (std::pair<std::string, int64_t>("A", 3)));
    EXPECT_EQ(Query(p, ZKPROP_QUERY_TRANSLATION_COUNT).v.i32, 2);
    // One slot for each side is too little for two entries; the call reports the mismatch instead
    // of handing out part of the table.
    zkPropSlot texts[1], values[1];
    zkPropValueBuffer t{ZKPROP_KIND_TEXT, 0, 1, texts}, v{ZKPROP_KIND_INT64, 0, 1, values};
    EXPECT_EQ(zkPropLib_GetTranslationTable(p, &t, &v, kDriver), ZKPROP_E_SIZE_MISMATCH);
    // Removing a text that is not in the table is an error, unlike adding one that already is.
    EXPECT_EQ(zkPropLib_RemoveTranslationEntry(p, "C", kDriver), ZKPROP_E_NOT_FOUND);
    ASSERT_EQ(zkPropLib_RemoveTranslationEntry(p, "A", kDriver), 0);
    EXPECT_EQ(TranslationTable(p).size(), 1u);
    ASSERT_EQ(zkPropLib_ClearTranslationTable(p, kDriver), 0);
    EXPECT_TRUE(TranslationTable(p).empty());
    // While "B" was still there 99 would have been refused, as it has no entry. Clearing the table
    // lifts the restriction.
    EXPECT_EQ(WriteOne(p, ZKPROP_KIND_INT64, I64(99)), 0) << "an empty table accepts any value";
    const Handle d = CreateProperty(list_, "D", ZKPROP_KIND_DOUBLE);
    // The entries of a double property are compared as doubles: 0.25 has no entry and is refused,
    // 0.5 passes.
    const zkPropValue half = Double(0.5);
    ASSERT_EQ(zkPropLib_AddTranslationEntry(d, "0.5", &half, kDriver), 0);
    EXPECT_EQ(WriteOne(d, ZKPROP_KIND_DOUBLE, D(0.25)), ZKPROP_E_INVALID_VALUE);
    EXPECT_EQ(WriteOne(d, ZKPROP_KIND_DOUBLE, D(0.5)), 0);
    const Handle s = CreateProperty(list_, "S", ZKPROP_KIND_TEXT);
    // A text property cannot have a table, and the same entry that suited the double is turned
    // away here.
    EXPECT_EQ(zkPropLib_AddTranslationEntry(s, "x", &half, kDriver), ZKPROP_E_UNSUPPORTED_OPERATION);
}

TEST_F(StoreTest, DottedAddressesAreIntegersForTheIPv4Representation) {
    const Handle ip = CreateProperty(list_, "DeviceIPAddress", ZKPROP_KIND_INT64, 7, 1, "0x%08llx");
    zkPropValue rep{};
    rep.kind = ZKPROP_KIND_REPRESENTATION;
    rep.v.i64 = 6;
    // Set before any text is written, because reading a dotted text as an address depends on it.
    SetAttribute(ip, ZKPROP_ATTR_REPRESENTATION, {rep});
    WriteString(ip, "192.168.1.20");
    // The four parts become bytes with the first on top: 192 is C0, 168 is A8, 1 is 01 and 20 is
    // 14. The result is above INT32_MAX, so the property has to be INT64.
    EXPECT_EQ(ReadInt64(ip), 0xC0A80114);
    EXPECT_EQ(ReadText(ip), "0xc0a80114");
    zkPropSlot s = S("300.1.1.1");
    // 300 does not fit in one byte, so the text is refused rather than carried over into the next
    // part.
    EXPECT_EQ(WriteOne(ip, ZKPROP_KIND_TEXT, s), ZKPROP_E_INVALID_VALUE);
}

TEST_F(StoreTest, Query18TellsWhetherTheValueIsStillTheDefault) {
    const Handle p = CreateProperty(list_, "Mode", ZKPROP_KIND_INT32);
    WriteInt(p, 2, ZKPROP_INDEX_DEFAULT, kDriver);
    // The value was written explicitly and still counts as the default: what matters is that both
    // are 2, not whether somebody wrote it.
    WriteInt(p, 2);
    EXPECT_EQ(Query(p, ZKPROP_QUERY_HOLDS_DEFAULT).v.i32, 1);
    WriteInt(p, 3);
    EXPECT_EQ(Query(p, ZKPROP_QUERY_HOLDS_DEFAULT).v.i32, 0);
}

TEST_F(StoreTest, TheChangeCounterMovesOnRealChangesOnly) {
    const Handle sub = CreateList(list_, "Sub");
    const Handle p = CreateProperty(sub, "P", ZKPROP_KIND_INT32);
    // The tests compare counters only for equal or different. By how much one moves is left open,
    // and callers should not rely on it.
    const uint32_t before = ChangeCounter(p);
    const uint32_t listBefore = ChangeCounter(list_);
    // A new property holds 0, so this write is accepted but brings nothing new.
    WriteInt(p, 0);
    EXPECT_EQ(ChangeCounter(p), before) << "writing the same value changes nothing";
    WriteInt(p, 1);
    EXPECT_NE(ChangeCounter(p), before);
    // The property is two levels down, so the change has to pass through sub to reach list_.
    EXPECT_NE(ChangeCounter(list_), listBefore) << "a list counts changes below it";
    const uint32_t beforeAdd = ChangeCounter(sub);
    CreateProperty(sub, "Q", ZKPROP_KIND_INT32);
    EXPECT_NE(ChangeCounter(sub), beforeAdd) << "a new component is a change";
}

// Every read of a list's change counter must see a change made below it
// since the last read, whichever components were read in between (a read
// of a component below settles that component's count on its own) and
// however often the same property changes (the second change after a read
// must reach the list again).
TEST_F(StoreTest, EveryReadOfAChangeCounterSeesTheChangesBelowSinceTheLastRead) {
    const Handle sub = CreateList(list_, "Sub");
    const Handle deep = CreateList(sub, "Deep");
    const Handle p = CreateProperty(deep, "P", ZKPROP_KIND_INT32);
    const Handle q = CreateProperty(sub, "Q", ZKPROP_KIND_INT32);
    int32_t value = 0;
    // Holds the last count seen for list_ and is renewed in each round, so each comparison covers
    // just the changes since the previous read.
    uint32_t top = ChangeCounter(list_);
    for (int round = 0; round < 4; ++round) {
        // Read in between: nothing, the property, the list between, both.
        WriteInt(p, ++value);
        // The two low bits of round switch the two reads on: round 0 does neither, round 1 reads
        // p, round 2 reads deep and round 3 reads both.
        if (round & 1)
            ChangeCounter(p);
        if (round & 2)
            ChangeCounter(deep);
        const uint32_t now = ChangeCounter(list_);
        EXPECT_NE(now, top) << "round " << round;
        top = now;
        // The second read has to agree with the first; otherwise reading alone would look like a
        // change.
        EXPECT_EQ(ChangeCounter(list_), top) << "no change, no new count";
    }
    // A change beside one that was settled by a read below.
    const uint32_t subBefore = ChangeCounter(sub);
    WriteInt(p, ++value);
    // This read deals with the change of p inside deep only. The change of q that follows lies
    // beside deep, and sub must report it all the same.
    ChangeCounter(deep);
    WriteInt(q, 7);
    EXPECT_NE(ChangeCounter(sub), subBefore);
    EXPECT_NE(ChangeCounter(list_), top);
    // Each component's own count moves with its own changes only.
    const uint32_t qBefore = ChangeCounter(q);
    WriteInt(p, ++value);
    // p and q share the ancestor sub but not a count, so q keeps its count when p changes.
    EXPECT_EQ(ChangeCounter(q), qBefore);
    // A component removed below a list whose lower part was read since.
    top = ChangeCounter(list_);
    // Reading deep once more leaves its lower part settled just before the removal, which must
    // still travel up to list_.
    ChangeCounter(deep);
    ASSERT_EQ(zkPropLib_RemoveComponent(p, zk::prop::kDriver), 0);
    EXPECT_NE(ChangeCounter(list_), top);
}

TEST_F(StoreTest, LastErrorIsPerThreadAndSizedByTheCaller) {
    ASSERT_EQ(zkPropLib_SetLastError(-2017, "too large"), 0);
    uint64_t size = 0;
    int32_t code = 0;
    // A null text with a size of 0 asks only for the code and the length, and that counts as
    // success. "too large" has nine characters, and the terminating zero makes ten.
    ASSERT_EQ(zkPropLib_GetLastError(&code, nullptr, &size), 0);
    EXPECT_EQ(code, -2017);
    EXPECT_EQ(size, 10u);
    char small[4];
    uint64_t smallSize = sizeof(small);
    // Four bytes cannot hold ten, so this read fails. The code pointer is null here, so either
    // output can be left out.
    EXPECT_EQ(zkPropLib_GetLastError(nullptr, small, &smallSize), ZKPROP_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(LastErrorText(), "too large") << "a failed read of the last error changes nothing";
    // A new thread begins without an error, although this one has just stored "too large".
    std::thread other([] { EXPECT_EQ(LastErrorText(), ""); });
    other.join();
}

// A single number read in the property's own kind takes a short way through
// the store; it must answer exactly as the general read does, errors and last
// error included, for every case at its edge.
TEST_F(StoreTest, OneNumberInItsOwnKindReadsAsEveryOtherRead) {
    // Three values with -7 in the last: index 2 tests the offset into the values, and index 3 is
    // the first one beyond them.
    const Handle i32 = CreateProperty(list_, "I32", ZKPROP_KIND_INT32, 7, 3);
    WriteInt(i32, -7, 2);
    const Handle i64 = CreateProperty(list_, "I64", ZKPROP_KIND_INT64);
    // The low 32 bits of -(2^40) are all zero, so a read that dropped the upper half would give 0
    // and not a number that looks plausible.
    WriteInt64(i64, -(int64_t(1) << 40));
    const Handle dbl = CreateProperty(list_, "D", ZKPROP_KIND_DOUBLE);
    WriteDouble(dbl, -2.25);
    const Handle ptr = CreateProperty(list_, "P", ZKPROP_KIND_POINTER);
    // The stored address is only compared and not followed; static storage keeps it valid beyond
    // the end of the test.
    static int target = 0;
    WritePointer(ptr, &target);
    const Handle noRead = CreateProperty(list_, "NoRead", ZKPROP_KIND_INT32, 2);
    // There is one expected value for each way of reading; a row fills the one that fits its kind
    // and leaves the others at zero or null.
    struct Row {
        const char* fault; // what the row guards against
        Handle h;
        int32_t kind, index, access, status;
        int64_t i64;
        double d;
        const void* p;
    };
    const Row rows[] = {
        {"the value at an index other than 0 was not the one written", i32, ZKPROP_KIND_INT32, 2, kDriver, 0,
         -7, 0, nullptr},
        {"a negative 32-bit value came back with the wrong sign", i32, ZKPROP_KIND_INT32, 2, kApplication, 0,
         -7, 0, nullptr},
        {"a read beyond the last value was answered", i32, ZKPROP_KIND_INT32, 3, kDriver,
         ZKPROP_E_INDEX_OUT_OF_BOUNDS, 0, 0, nullptr},
        {"a 64-bit value lost its high bits", i64, ZKPROP_KIND_INT64, 0, kDriver, 0, -(int64_t(1) << 40), 0,
         nullptr},
        {"a double was read as its bits", dbl, ZKPROP_KIND_DOUBLE, 0, kDriver, 0, 0, -2.25, nullptr},
        {"a pointer was not the one written", ptr, ZKPROP_KIND_POINTER, 0, kDriver, 0, 0, 0, &target},
        {"the application read a value it has no rights to", noRead, ZKPROP_KIND_INT32, 0, kApplication,
         ZKPROP_E_NO_READ_RIGHTS, 0, 0, nullptr},
        {"a handle with nothing behind it was read", ListId(list_) + 0xFFF0u, ZKPROP_KIND_INT32, 0, kDriver,
         ZKPROP_E_INVALID_COMPONENT, 0, 0, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fault);
        // A fresh zeroed slot for each row, so a read that filled nothing cannot pass on the value
        // of the row before.
        zkPropSlot out{};
        zkPropValueBuffer b{row.kind, 0, 1, &out};
        const int32_t status = zkPropLib_ReadValues(row.h, &b, row.index, 1, nullptr, 0, row.access);
        EXPECT_EQ(status, row.status);
        // After a refusal there is no value to compare, so the row ends with the check that the
        // last error has the same code.
        if (status != 0) {
            EXPECT_EQ(LastCode(), row.status);
            continue;
        }
        // The kind selects the member to compare, because a slot is meaningful only through the
        // member of the kind that was asked for.
        if (row.kind == ZKPROP_KIND_DOUBLE)
            EXPECT_DOUBLE_EQ(out.d, row.d);
        else if (row.kind == ZKPROP_KIND_POINTER)
            EXPECT_EQ(out.p, row.p);
        else if (row.kind == ZKPROP_KIND_INT32)
            EXPECT_EQ(out.i32, int32_t(row.i64));
        else
            EXPECT_EQ(out.i64, row.i64);
    }
}

} // namespace
