/*
 * Checks the property access functions against a live property store. The fixture gives each case
 * its own list below the store's root, and the cases fill it with lists and properties addressed
 * by 32-bit handles. Creating functions hand the handle back through a reference, and many setters
 * return it, so set-up calls nest from the inside out. Failures come back as typed exceptions, or
 * as false or a status from the Try forms and the direct library calls; a failed query must leave
 * its output alone.
 */
#include "foundation/PropertyAccess.h"

#include "propstore/PropClient.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class AccessLayer : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        list_ = zk::prop::CreateList(zk::prop::kRoot, info->name());
    }
    // Runs after a failed SetUp as well, when list_ is still 0; the IfValid form then returns
    // false instead of throwing.
    void TearDown() override { zk::RemoveComponentIfValid(list_); }

    uint32_t list_{};
};

TEST_F(AccessLayer, CreationAndSetUpChain) {
    uint32_t h = zk::kInvalidHandle;
    // Evaluated from the inside out: create, documentation, minimum 0 through index -2, maximum 10
    // through index -1, then the value 2.5 at index 0. The later writes of 11 and -1 fall outside
    // these limits: the plain form throws, the Try form returns false.
    const uint32_t gain = zk::WriteDoubleProperty(
        zk::WriteDoubleProperty(
            zk::WriteDoubleProperty(
                zk::SetComponentDocString(
                    zk::CreateProperty(list_, h, "Gain", ZKPROP_KIND_DOUBLE, 7, 1, "%.3f", 0xFFFF),
                    "The gain"),
                0.0, -2),
            10.0, -1),
        2.5, 0);
    EXPECT_EQ(gain, h);
    EXPECT_EQ(zk::GetComponentName(h), "Gain");
    EXPECT_EQ(zk::GetComponentDocString(h), "The gain");
    EXPECT_EQ(zk::ReadStringProperty(h), "2.500");
    EXPECT_THROW(zk::WriteDoubleProperty(h, 11.0), zk::EValTooLarge);
    EXPECT_FALSE(zk::TryWriteDoubleProperty(h, -1.0));
    EXPECT_TRUE(zk::TryWriteDoubleProperty(h, 1.0));
    EXPECT_DOUBLE_EQ(zk::ReadDoubleProperty(h), 1.0);
}

TEST_F(AccessLayer, AListThatCannotBeRegisteredIsDeletedAgain) {
    uint32_t loose = zk::kInvalidHandle;
    ASSERT_EQ(zkPropLib_CreateList(&loose, "Loose", 0, 3, 1), 0);
    uint32_t out = zk::kInvalidHandle;
    try {
        // The invalid handle in the third argument makes the registration fail when the list
        // already exists; the function then deletes the list so that it is not left without an
        // owner.
        zk::RegisterListInParent(list_, out, zk::kInvalidHandle, loose, "Loose", 0xFFFF);
        ADD_FAILURE();
    } catch (const zk::EInvalidListID& e) {
        EXPECT_EQ(e.getMessage(), "Invalid list ID");
    }
    // Inserting the same list into a valid parent must now fail, which shows that its ID is gone.
    uint32_t h = 0xFFFF;
    EXPECT_EQ(zkPropLib_InsertList(zk::GetListID(list_), loose, &h, 1), ZKPROP_E_INVALID_LIST)
        << "the list was deleted";

    uint32_t first = zk::kInvalidHandle;
    // A fixed slot, here 4, can collide with an earlier entry; index 0xFFFF, used in other cases,
    // lets the store choose one.
    zk::CreateList(list_, first, "First", 0, 3, 4);
    const size_t before = zk::prop::Children(list_).size();
    // Slot 4 already holds First, so the second list fails and the number of children stays the
    // same.
    EXPECT_THROW(zk::CreateList(list_, out, "Second", 0, 3, 4), zk::EListEntryOccupied);
    EXPECT_EQ(zk::prop::Children(list_).size(), before);
}

TEST_F(AccessLayer, ADerivedListWithoutANameTakesItsBasesName) {
    uint32_t base = zk::kInvalidHandle, derived = zk::kInvalidHandle, p = zk::kInvalidHandle;
    zk::CreateList(list_, base, "Setting", 0, 3, 0xFFFF);
    zk::WriteIntProperty(zk::CreateProperty(base, p, "BasedOn", ZKPROP_KIND_INT32, 5, 1, "", 0), 7);
    // The empty name is replaced by the base's name, and the entry is found in the derived list at
    // the slot it has in the base, with the value 7 written to the base.
    zk::CreateDerivedList(list_, derived, base, "", 0xFFFF);
    EXPECT_EQ(zk::GetComponentName(derived), "Setting");
    EXPECT_EQ(zk::ReadIntProperty(zk::GetListEntryHandle(zk::GetFirstChild(derived), 0)), 7);
}

TEST_F(AccessLayer, LongTextsGrowTheirBuffers) {
    uint32_t p = zk::kInvalidHandle;
    zk::CreateProperty(list_, p, "Long", ZKPROP_KIND_TEXT, 7, 1, "", 0xFFFF);
    const std::string text(10000, 't');
    zk::WriteStringProperty(p, text);
    EXPECT_EQ(zk::ReadStringProperty(p), text);
    EXPECT_EQ(zk::ReadStringValue(p), text);
    const std::string doc(40000, 'd');
    zk::SetComponentDocString(p, doc);
    EXPECT_EQ(zk::ReadComponentInfoString(p, ZKPROP_QUERY_DOC), doc);
    EXPECT_EQ(zk::GetComponentDocString(p), doc);
}

TEST_F(AccessLayer, BinaryTextsKeepTheirBytes) {
    uint32_t p = zk::kInvalidHandle;
    zk::CreateProperty(list_, p, "FileSHA1Hash", ZKPROP_KIND_TEXT, 2055, 1, "", 0xFFFF);
    // The explicit length 4 is needed because the first byte is zero: built from the literal
    // alone, the string would be empty. The write passes the size for the same reason.
    const std::string bytes("\x00\x10\x00\xff", 4);
    zk::WriteStringPropertyEx(p, bytes.data(), static_cast<int64_t>(bytes.size()));
    EXPECT_EQ(zk::GetComponentParam36(p, 0), 4);
    EXPECT_EQ(zk::ReadStringValue(p), bytes);
}

TEST_F(AccessLayer, VectorsCountsAndAnEmptyStringVector) {
    uint32_t p = zk::kInvalidHandle;
    zk::CreateProperty(list_, p, "Names", ZKPROP_KIND_TEXT, 7 | 64, 1, "", 0xFFFF);
    // A string vector write sets the value count itself, to 3 here and to 0 for the empty vector
    // below.
    EXPECT_TRUE(zk::TryWriteStringVector(p, {"a", "b", "c"}));
    EXPECT_EQ(zk::prop::ValueCount(p), 3);
    EXPECT_TRUE(zk::TryWriteStringVector(p, {}));
    EXPECT_EQ(zk::prop::ValueCount(p), 0);
    uint32_t lut = zk::kInvalidHandle;
    zk::CreateProperty(list_, lut, "DirectValues", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    // The count is set first since an integer vector write does not extend the property: with 4
    // values, writing two from index 3 would reach index 4 and throws.
    zk::CPropertyAccess::SetValueCount(lut, 4);
    zk::CPropertyAccess::WriteIntVector(lut, {5, 6, 7, 8});
    std::vector<int32_t> out;
    zk::CPropertyAccess::ReadIntVector(lut, out);
    EXPECT_EQ(out, (std::vector<int32_t>{5, 6, 7, 8}));
    // The read replaces the vector's earlier contents instead of appending, giving the values at
    // indexes 1 and 2.
    zk::CPropertyAccess::ReadIntVector(lut, out, 1, 2);
    EXPECT_EQ(out, (std::vector<int32_t>{6, 7}));
    EXPECT_THROW(zk::CPropertyAccess::WriteIntVector(lut, {1, 2}, 3), zk::EValIDOutOfBounds);
}

TEST_F(AccessLayer, RemovalByHandleNameAndIndexAndTheNoThrowForms) {
    uint32_t sub = zk::kInvalidHandle, a = zk::kInvalidHandle, b = zk::kInvalidHandle, c = zk::kInvalidHandle;
    zk::CreateList(list_, sub, "Sub", 0, 3, 0xFFFF);
    // The slots 1 to 3 are fixed: removing A and B does not move C, so index 3 still names it
    // later.
    zk::CreateProperty(sub, a, "A", ZKPROP_KIND_INT32, 7, 1, "", 1);
    zk::CreateProperty(sub, b, "B", ZKPROP_KIND_INT32, 7, 1, "", 2);
    zk::CreateProperty(sub, c, "C", ZKPROP_KIND_INT32, 7, 1, "", 3);
    EXPECT_FALSE(zk::RemoveComponentIfValid(0));
    EXPECT_FALSE(zk::RemoveComponentIfValid(zk::kInvalidHandle));
    EXPECT_TRUE(zk::RemoveComponentIfExists(a)) << "a property is removed as a component";
    EXPECT_TRUE(zk::IsComponentValid(sub)) << "and its list stays";
    EXPECT_FALSE(zk::RemoveComponentIfExists(a));
    zk::RemoveComponentByName(sub, "B");
    EXPECT_FALSE(zk::IsComponentValid(b));
    EXPECT_THROW(zk::RemoveComponentByName(sub, "B"), zk::EComponentNotFound);
    zk::RemoveComponentAtIndex(sub, 3);
    EXPECT_FALSE(zk::IsComponentValid(c));
    EXPECT_THROW(zk::RemoveComponentAtIndex(sub, 3), zk::EComponentIDInvalid);
    EXPECT_EQ(zk::GetComponentParam12(sub), 0);
    zk::DeleteList(sub);
    EXPECT_FALSE(zk::IsComponentValid(sub));
}

TEST_F(AccessLayer, LookUpsByPositionAndName) {
    uint32_t a = zk::kInvalidHandle, b = zk::kInvalidHandle, out = zk::kInvalidHandle;
    zk::CreateProperty(list_, a, "A", ZKPROP_KIND_INT32, 7, 1, "", 2);
    zk::CreateProperty(list_, b, "B", ZKPROP_KIND_INT32, 7, 1, "", 6);
    // The entries sit in slots 2 and 6, so finding the first child or the next sibling has to skip
    // empty slots.
    const uint32_t first = zk::GetFirstChild(list_);
    EXPECT_EQ(first, a);
    EXPECT_EQ(zk::GetListEntryHandle(first, 6), b);
    EXPECT_EQ(zk::GetListEntryHandle(first, 4), zk::kInvalidHandle) << "an empty slot";
    EXPECT_EQ(zk::GetComponentHandleByName(list_, out, "B"), b);
    EXPECT_THROW(zk::GetComponentHandleByName(list_, out, "Z"), zk::EComponentNotFound);
    EXPECT_TRUE(zk::HasComponentNamed(list_, "A"));
    EXPECT_FALSE(zk::HasComponentNamed(list_, "Z"));
    EXPECT_EQ(zk::GetNextSibling(a), b);
    EXPECT_EQ(zk::GetLastSibling(a), b);
    EXPECT_EQ(zk::GetComponentType(a), ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32);
    int32_t type = -1;
    EXPECT_TRUE(zk::TryGetComponentType(a, type));
    EXPECT_EQ(type, ZKPROP_TYPE_PROPERTY | ZKPROP_KIND_INT32);
    EXPECT_TRUE(zk::TryGetComponentType(list_, type));
    EXPECT_EQ(type, zk::kComponentTypeList);
    type = -1;
    // Builds a handle for slot 4: the upper 16 bits of an entry's handle name its list, the lower
    // 16 its slot.
    EXPECT_FALSE(zk::TryGetComponentType((first & 0xFFFF0000u) | 4u, type)) << "an empty slot";
    EXPECT_FALSE(zk::TryGetComponentType(zk::kInvalidHandle, type));
    EXPECT_EQ(type, -1) << "a failed query leaves the type alone";
    uint32_t firstChild = 0;
    EXPECT_TRUE(zk::TryGetFirstChild(list_, firstChild));
    EXPECT_EQ(firstChild, first);
    firstChild = 5;
    EXPECT_FALSE(zk::TryGetFirstChild(a, firstChild)) << "a property has no entries";
    EXPECT_FALSE(zk::TryGetFirstChild((first & 0xFFFF0000u) | 4u, firstChild)) << "an empty slot";
    EXPECT_FALSE(zk::TryGetFirstChild(zk::kInvalidHandle, firstChild));
    EXPECT_EQ(firstChild, 5u) << "a failed query leaves the handle alone";
    uint32_t counter = 0;
    EXPECT_TRUE(zk::TryGetChangeCounter(list_, counter));
    EXPECT_EQ(counter, zk::GetComponentParam15(list_));
    zk::WriteIntProperty(a, 5);
    EXPECT_TRUE(zk::TryGetChangeCounter(list_, counter));
    EXPECT_EQ(counter, zk::GetComponentParam15(list_)) << "the counter moved with the write";
    counter = 77;
    EXPECT_FALSE(zk::TryGetChangeCounter((first & 0xFFFF0000u) | 4u, counter));
    EXPECT_EQ(counter, 77u) << "a failed query leaves the counter alone";
    EXPECT_EQ(zk::GetComponentFlags(a), 7u);
    // The middle argument 0 clears the mask's bits, 7 without 2 being 5; the tree walk case passes
    // 1 to set them.
    zk::ChangeComponentFlags(a, 0, 2);
    EXPECT_EQ(zk::GetComponentFlags(a), 5u);
    std::string typeText;
    zk::ReadComponentInfoStringCopy(list_, typeText);
    EXPECT_EQ(typeText, "list");
}

TEST_F(AccessLayer, TranslationDictionariesOfEveryKind) {
    uint32_t e = zk::kInvalidHandle, d = zk::kInvalidHandle;
    zk::CreateProperty(list_, e, "Mode", ZKPROP_KIND_INT64, 7, 1, "", 0xFFFF);
    EXPECT_TRUE(zk::GetTranslationDictionary(e).empty());
    // The inner call runs first, so Off is entry 0 and On entry 1. The value 2^33 needs the 64-bit
    // form.
    zk::AddTranslationEntry64(zk::AddTranslationEntry(e, "Off", 0), "On", int64_t(1) << 33);
    const auto dict = zk::GetTranslationDictionary(e);
    // Asserted, as dict[1] below would otherwise read past the end.
    ASSERT_EQ(dict.size(), 2u);
    EXPECT_EQ(dict[1], (std::pair<std::string, int64_t>("On", int64_t(1) << 33)));
    EXPECT_THROW(zk::GetTranslationDictionaryInt(e), zk::EValTooLarge) << "2^33 is no int32";
    zk::CreateProperty(list_, d, "Gamma", ZKPROP_KIND_DOUBLE, 7, 1, "", 0xFFFF);
    const zkPropValue half = zk::prop::Double(0.5);
    ASSERT_EQ(zkPropLib_AddTranslationEntry(d, "0.5", &half, 1), 0);
    EXPECT_EQ(zk::GetTranslationDictionaryDouble(d),
              (std::vector<std::pair<std::string, double>>{{"0.5", 0.5}}));
    zk::ClearTranslationTable(e);
    EXPECT_EQ(zk::GetComponentParam7(e), 0);
}

TEST_F(AccessLayer, TheTreeWalkVisitsTheRootFirstAndListsAfterTheirContents) {
    uint32_t a = zk::kInvalidHandle, b = zk::kInvalidHandle, p = zk::kInvalidHandle, q = zk::kInvalidHandle;
    zk::CreateList(list_, a, "A", 0, 3, 0xFFFF);
    zk::CreateProperty(a, p, "P", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    zk::CreateList(a, b, "B", 0, 3, 0xFFFF);
    zk::CreateProperty(b, q, "Q", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    std::vector<std::string> order;
    // The root A comes before its contents, while the nested list B comes after its entry Q, so
    // the root and inner lists follow different rules.
    zk::ForEachComponentInTreeFn(a, [&](uint32_t* h) { order.push_back(zk::GetComponentName(*h)); });
    EXPECT_EQ(order, (std::vector<std::string>{"A", "P", "Q", "B"}));
    order.clear();
    zk::ForEachComponentInTreeFn(zk::kInvalidHandle, [&](uint32_t*) { order.push_back("x"); });
    EXPECT_TRUE(order.empty());
    // Hiding a whole tree, as the callers do with the flag setter.
    zk::ForEachComponentInTree<uint32_t>(
        a, [](uint32_t* h, uint32_t mask) { zk::ChangeComponentFlags(*h, 1, mask); }, 16u);
    EXPECT_EQ(zk::GetComponentFlags(q) & 16u, 16u);
}

TEST_F(AccessLayer, TheCallbackHolderReleasesItsObjectsAndItsComponent) {
    struct Counted : zk::ComponentCallbackHolder::Callback {
        explicit Counted(int& n)
            : n_(n) {}
        ~Counted() override { ++n_; }
        int& n_;
    };
    int destroyed = 0;
    uint32_t m = zk::kInvalidHandle;
    zk::CreateProperty(list_, m, "Registered", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    // The holder takes ownership of both callbacks and of the property: release() deletes the
    // objects, removes the component and resets the handle that component() reports.
    zk::ComponentCallbackHolder holder(new Counted(destroyed), new Counted(destroyed), m);
    holder.release();
    EXPECT_EQ(destroyed, 2);
    EXPECT_FALSE(zk::IsComponentValid(m));
    EXPECT_EQ(holder.component(), zk::kInvalidHandle);
    holder.release(); // a second release does nothing
}

TEST_F(AccessLayer, SettingsThroughTheSettingBracket) {
    uint32_t s = zk::kInvalidHandle, p = zk::kInvalidHandle, loaded = zk::kInvalidHandle;
    zk::CreateList(list_, s, "System", 0, 3, 0xFFFF);
    zk::SetComponentAttribute25(s, "System data");
    zk::CreateProperty(s, p, "RequestCount", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    zk::WriteIntProperty(p, 8);
    // Stores the list under the name with RequestCount 8; the later change to 2 is undone by
    // ListCall113ByName, which loads the stored values back.
    zk::ListCall106ByName(s, "Family_SYS", 1, 1);
    zk::WriteIntProperty(p, 2);
    zk::ListCall113ByName(s, "Family_SYS", 1, 1);
    EXPECT_EQ(zk::ReadIntProperty(p), 8);
    // Builds a new list in list_ from the stored setting; its name comes from the setting, not
    // from the argument Family_SYS.
    zk::ListCall116ByName(list_, loaded, "Family_SYS", 1, 1, 0xFFFF);
    EXPECT_EQ(zk::GetComponentName(loaded), "System");
    std::string id;
    EXPECT_EQ(zk::LookUpString("Family_SYS", 1, 1, id), 0);
    EXPECT_EQ(id, "System data");
    EXPECT_EQ(zk::LookUpString("Nothing", 1, 1, id), ZKPROP_E_NOT_FOUND) << "a status, not an exception";
    EXPECT_THROW(zk::ListCall113ByName(s, "Nothing", 1, 1), zk::EComponentNotFound);
    // Ending with no access open is an error, so this status shows that the wrappers closed their
    // own brackets, the one that threw included.
    EXPECT_EQ(zkPropLib_EndSettingAccess(), ZKPROP_E_UNSUPPORTED_OPERATION) << "the bracket was closed";
}

TEST_F(AccessLayer, PointersCountersAndInformation) {
    uint32_t p = zk::kInvalidHandle;
    zk::CreateProperty(list_, p, "Node", ZKPROP_KIND_INT32, 7, 1, "", 0xFFFF);
    int node = 0;
    zk::SetComponentPointerAttribute(p, &node);
    EXPECT_EQ(zk::GetComponentPointerAttribute(p), &node);
    zk::SetComponentVisibility(p, 2);
    zk::SetComponentRepresentation(p, 3);
    zk::SetComponentDisplayName(p, "Node value");
    zk::SetComponentAttribute49(p, 4);
    EXPECT_EQ(zk::prop::Query(p, ZKPROP_QUERY_VISIBILITY).v.i32, 2);
    EXPECT_EQ(zk::prop::Query(p, ZKPROP_QUERY_REPRESENTATION).v.i32, 3);
    EXPECT_EQ(zk::GetComponentInfoString(p, ZKPROP_QUERY_DISPLAY_NAME), "Node value");
    // Counters are compared for change, not for a step size. A write to an entry moves both the
    // entry's counter and its list's.
    const uint32_t before = zk::GetChangedCounter(p);
    const uint32_t listBefore = zk::GetComponentParam15(list_);
    zk::WriteIntProperty(p, 5);
    EXPECT_NE(zk::GetChangedCounter(p), before);
    EXPECT_NE(zk::GetComponentParam15(list_), listBefore);
    EXPECT_THROW(zk::GetFirstChild(p), zk::ENotAList);
}

} // namespace
