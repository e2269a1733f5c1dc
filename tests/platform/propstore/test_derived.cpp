// Derived lists and copies.
#include "StoreTest.h"

#include <vector>

namespace {

using namespace storetest;
using namespace zk::prop;

std::vector<std::pair<Handle, Handle>>& Changes() {
    static std::vector<std::pair<Handle, Handle>> calls; // (bound to, changed)
    return calls;
}

int32_t RecordChange(const zkPropCallContext* call, zkPropValue* params, int32_t count, zkPropValue*) {
    if (count >= 2)
        Changes().emplace_back(params[1].v.h, call->component);
    return 0;
}

class DerivedTest : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        Changes().clear();
        base_ = CreateList(list_, "Base");
        gain_ = CreateProperty(base_, "Gain", ZKPROP_KIND_DOUBLE, 7, 1, "", 0);
        WriteDouble(gain_, 0.0, ZKPROP_INDEX_MIN, kDriver);
        WriteDouble(gain_, 10.0, ZKPROP_INDEX_MAX, kDriver);
        WriteDouble(gain_, 1.0);
        mode_ = CreateProperty(base_, "Mode", ZKPROP_KIND_INT32, 7, 1, "", 3);
        AddTranslation(mode_, "Off", 0);
        AddTranslation(mode_, "On", 1);
        aoi_ = CreateList(base_, "Aoi", 3, 5);
        width_ = CreateProperty(aoi_, "W", ZKPROP_KIND_INT32, 7, 1, "", 2);
        WriteInt(width_, 640);
    }

    Handle At(Handle list, uint32_t position) { return (ListId(list) & 0xFFFF0000u) | position; }

    Handle base_{}, gain_{}, mode_{}, aoi_{}, width_{};
};

TEST_F(DerivedTest, ADerivedListShowsItsBasesValuesLimitsAndTablesUntilWritten) {
    const Handle day = DeriveList(list_, base_, "Day");
    const Handle gain = At(day, 0);
    EXPECT_EQ(Name(gain), "Gain") << "the same positions as the base";
    EXPECT_DOUBLE_EQ(ReadDouble(gain), 1.0);
    EXPECT_DOUBLE_EQ(ReadDouble(gain, ZKPROP_INDEX_MAX), 10.0);
    EXPECT_EQ(ReadText(At(day, 3)), "Off") << "the base's table";
    EXPECT_EQ(Query(gain, ZKPROP_QUERY_VALUE_SOURCE).v.h, gain_);

    WriteDouble(gain_, 2.0);
    EXPECT_DOUBLE_EQ(ReadDouble(gain), 2.0) << "a write to the base shows while the derived one is unwritten";

    WriteDouble(gain, 5.0);
    EXPECT_EQ(Query(gain, ZKPROP_QUERY_VALUE_SOURCE).v.h, gain);
    WriteDouble(gain_, 3.0);
    EXPECT_DOUBLE_EQ(ReadDouble(gain), 5.0) << "once written, the derived value is its own";
    EXPECT_DOUBLE_EQ(ReadDouble(gain_), 3.0) << "and the base keeps its own";
    EXPECT_DOUBLE_EQ(ReadDouble(gain, ZKPROP_INDEX_MAX), 10.0) << "the limits were taken along";
    zkPropSlot tooBig{};
    tooBig.d = 11.0;
    zkPropValueBuffer b{ZKPROP_KIND_DOUBLE, 0, 1, &tooBig};
    EXPECT_EQ(zkPropLib_WriteValues(gain, &b, 0, 1, nullptr, 0, kDriver), ZKPROP_E_TOO_LARGE);
}

TEST_F(DerivedTest, SublistsAreDerivedToAnyDepthAndDerivedListsCanBeDerivedAgain) {
    const Handle day = DeriveList(list_, base_, "Day");
    const Handle dusk = DeriveList(list_, day, "Dusk");
    const Handle duskWidth = At(At(dusk, 5), 2);
    EXPECT_EQ(ReadInt(duskWidth), 640);
    WriteInt(width_, 800);
    EXPECT_EQ(ReadInt(duskWidth), 800) << "through two levels of derivation";
    WriteInt(At(At(day, 5), 2), 1024);
    EXPECT_EQ(ReadInt(duskWidth), 1024) << "the nearer base wins once it is written";
    EXPECT_EQ(ReadInt(width_), 800);
}

TEST_F(DerivedTest, AnEmptyNameTakesTheBasesName) {
    uint32_t list = kInvalid;
    ASSERT_EQ(zkPropLib_DeriveList(&list, ListId(base_), nullptr, kDriver), 0);
    const Handle h = InsertNewList(list_, list, kAnyPosition);
    EXPECT_EQ(Name(h), "Base");
}

TEST_F(DerivedTest, ChangedMethodsOfDerivedPropertiesAndListsGetTheirOwnHandles) {
    const Handle methods = CreateList(list_, "Methods");
    const Handle changed = CreateMethod(methods, "Changed@ii", &RecordChange, this);
    SetChangedMethod(mode_, changed);
    SetChangedMethod(aoi_, changed);
    const Handle day = DeriveList(list_, base_, "Day");
    const Handle dayMode = At(day, 3);
    const Handle dayAoi = At(day, 5);

    WriteInt(dayMode, 1);
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].first, dayMode) << "a write in the derived list reports the derived handle";

    Changes().clear();
    WriteInt(At(dayAoi, 2), 320);
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].first, dayAoi) << "a list's method gets the list's handle";
    EXPECT_EQ(Changes()[0].second, At(dayAoi, 2)) << "and learns which property changed";

    Changes().clear();
    WriteInt(mode_, 1); // the base: day's mode was written, so only the base reports
    ASSERT_EQ(Changes().size(), 1u);
    EXPECT_EQ(Changes()[0].first, mode_);

    Changes().clear();
    const Handle night = DeriveList(list_, base_, "Night");
    WriteInt(width_, 1920);
    // The base's AOI, and Night's which shows the value; Day's was written.
    ASSERT_EQ(Changes().size(), 2u);
    EXPECT_EQ(Changes()[0].first, aoi_);
    EXPECT_EQ(Changes()[1].first, At(night, 5));
}

TEST_F(DerivedTest, ComponentsAddedToABaseLaterAppearInItsDerivedLists) {
    const Handle day = DeriveList(list_, base_, "Day");
    const Handle late = CreateProperty(base_, "Late", ZKPROP_KIND_INT32, 7, 1, "", 9);
    WriteInt(late, 7);
    EXPECT_EQ(Name(At(day, 9)), "Late");
    EXPECT_EQ(ReadInt(At(day, 9)), 7);
    const Handle sub = CreateList(base_, "LateList", 3, 10);
    CreateProperty(sub, "Inner", ZKPROP_KIND_INT32, 7, 1, "", 0);
    EXPECT_EQ(Name(At(At(day, 10), 0)), "Inner");
}

TEST_F(DerivedTest, RemovingABaseLeavesDerivedCopiesWithWhatTheyShowed) {
    const Handle day = DeriveList(list_, base_, "Day");
    WriteDouble(gain_, 4.5);
    Remove(base_);
    EXPECT_DOUBLE_EQ(ReadDouble(At(day, 0)), 4.5);
    EXPECT_EQ(ReadInt(At(At(day, 5), 2)), 640);
    EXPECT_EQ(Query(At(day, 0), ZKPROP_QUERY_VALUE_SOURCE).v.h, At(day, 0));
}

TEST_F(DerivedTest, CopiesTakeValuesCallbacksAndDerivationAlong) {
    const Handle methods = CreateList(list_, "Methods");
    const Handle changed = CreateMethod(methods, "Changed@ii", &RecordChange, this);
    SetChangedMethod(mode_, changed);
    const Handle holder = CreateList(list_, "Holder");
    const Handle day = DeriveList(holder, base_, "Day");
    WriteDouble(At(day, 0), 6.0);
    const Handle copy = CopyList(list_, holder, "Copy");
    const Handle copiedDay = At(copy, day & 0xFFFF);
    EXPECT_DOUBLE_EQ(ReadDouble(At(copiedDay, 0)), 6.0) << "own values are copied";
    WriteInt(mode_, 1);
    EXPECT_EQ(ReadInt(At(copiedDay, 3)), 1) << "the copy still derives from the same base";
    Changes().clear();
    WriteInt(At(copiedDay, 3), 0);
    ASSERT_FALSE(Changes().empty());
    EXPECT_EQ(Changes().back().first, At(copiedDay, 3)) << "the changed method came along";
    WriteDouble(At(day, 0), 7.0);
    EXPECT_DOUBLE_EQ(ReadDouble(At(copiedDay, 0)), 6.0) << "a copy is independent of its source";
}

} // namespace
