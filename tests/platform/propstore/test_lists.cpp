// Lists, handles and positions.
#include "StoreTest.h"

namespace {

using namespace storetest;
using namespace zk::prop;

TEST_F(StoreTest, ComponentsKeepTheirFixedPositionsWithGaps) {
    const Handle a = CreateProperty(list_, "A", ZKPROP_KIND_INT32, 7, 1, "", 5);
    // The last argument asks for a position. B is created second but at 2, below A's 5, so the
    // walk below starts at B: siblings follow position, not creation order.
    const Handle b = CreateProperty(list_, "B", ZKPROP_KIND_INT32, 7, 1, "", 2);
    // Without a position the property is appended. It gets 6, although 0, 1, 3 and 4 are still
    // free: appending does not fill gaps.
    const Handle c = CreateProperty(list_, "C", ZKPROP_KIND_INT32); // one after the highest
    EXPECT_EQ(a & 0xFFFF, 5u);
    EXPECT_EQ(b & 0xFFFF, 2u);
    EXPECT_EQ(c & 0xFFFF, 6u);
    EXPECT_EQ(a >> 16, ListId(list_) >> 16) << "components carry their list in the high bits";
    EXPECT_EQ(FirstChild(list_), b);
    EXPECT_EQ(NextSibling(b), a) << "gaps are skipped";
    EXPECT_EQ(NextSibling(c), kInvalid);
    // Keeps the list half of a and puts 3 in the low 16 bits, which gives a well-formed handle for
    // a position that was never filled.
    EXPECT_FALSE(Exists((a & 0xFFFF0000u) | 3)) << "a gap holds nothing";
    EXPECT_EQ(Query(list_, ZKPROP_QUERY_COMPONENT_COUNT).v.i32, 3);
    EXPECT_EQ(Query(b, ZKPROP_QUERY_LAST_SIBLING).v.h, c);
}

TEST_F(StoreTest, AnOccupiedPositionIsRefusedAndNothingIsCreated) {
    CreateProperty(list_, "A", ZKPROP_KIND_INT32, 7, 1, "", 4);
    // The argument works both ways: the wanted position goes in, and on success the new
    // component's handle comes out.
    Handle h = 4;
    EXPECT_EQ(zkPropLib_CreateProperty(ListId(list_), "B", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver),
              ZKPROP_E_POSITION_OCCUPIED);
    EXPECT_EQ(Query(list_, ZKPROP_QUERY_COMPONENT_COUNT).v.i32, 1);
    // The low 16 bits of a list id are zero, so or-ing in 4 gives the handle at position 4. The
    // name shows that the first occupant was not replaced.
    EXPECT_EQ(Name((ListId(list_)) | 4), "A");
}

TEST_F(StoreTest, AppendPositionsFFFFAndFFFEAndMinusOneAllGoAfterTheHighest) {
    CreateProperty(list_, "First", ZKPROP_KIND_INT32, 7, 1, "", 3);
    // Runs through 4, 5 and 6. Each append raises the highest position by one, so the next request
    // has to land one further.
    uint32_t expected = 4;
    for (uint32_t request : {0xFFFFu, 0xFFFEu, 0xFFFFFFFFu}) {
        Handle h = request;
        ASSERT_EQ(zkPropLib_CreateProperty(ListId(list_), "P", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver), 0);
        EXPECT_EQ(h & 0xFFFF, expected++) << std::hex << request;
    }
}

TEST(StoreRoot, TheNullHandleIsTheRootListAndItsPositionZeroIsReserved) {
    EXPECT_EQ(ListId(kRoot), 0u);
    EXPECT_TRUE(Exists(kRoot));
    EXPECT_EQ(Type(kRoot), ZKPROP_TYPE_LIST);
    EXPECT_EQ(Query(kRoot, ZKPROP_QUERY_STORE_CHECK).v.h, 0u);
    // CreateList makes a list that has no owner yet; InsertList then gives it a position and,
    // through h, a handle.
    uint32_t list = kInvalid;
    ASSERT_EQ(zkPropLib_CreateList(&list, "x", 0, 3, kDriver), 0);
    Handle h = 0;
    EXPECT_EQ(zkPropLib_InsertList(0, list, &h, kDriver), ZKPROP_E_POSITION_OCCUPIED);
    h = 0xFFFF;
    // The refused insert left the list without an owner, so the same id can be inserted now at an
    // appended position.
    ASSERT_EQ(zkPropLib_InsertList(0, list, &h, kDriver), 0);
    EXPECT_NE(h & 0xFFFF, 0u);
    EXPECT_EQ(zkPropLib_RemoveComponent(kRoot, kDriver), ZKPROP_E_UNSUPPORTED_OPERATION);
    // The list hangs directly in the root and not below a fixture's list, so the test takes it out
    // itself.
    Remove(h);
}

TEST_F(StoreTest, FirstChildOfAnEmptyListNamesItsPositionZeroWhichDoesNotExist) {
    const Handle sub = CreateList(list_, "Empty");
    // The answer is not kInvalid, so a walk that compares with kInvalid alone would start at a
    // component that is not there. Exists tells an empty list from a filled one.
    const Handle first = FirstChild(sub);
    EXPECT_EQ(first, ListId(sub));
    EXPECT_FALSE(Exists(first));
    EXPECT_TRUE(Children(sub).empty());
}

TEST_F(StoreTest, AListIdAndTheListsHandleBothNameTheList) {
    // A list has two numbers: its handle, which holds its owner's id and its position there, and
    // its own id, which forms the high half of its children's handles.
    const Handle sub = CreateList(list_, "Sub");
    const Handle id = ListId(sub);
    EXPECT_EQ(id & 0xFFFF, 0u);
    EXPECT_EQ(ListId(id), id) << "a list id passed to query 1 comes back";
    EXPECT_EQ(Owner(sub), list_);
    const Handle p = CreateProperty(sub, "P", ZKPROP_KIND_INT32, 7, 1, "", 1);
    EXPECT_EQ(Owner(p), sub);
    zkPropValue out{};
    // Called directly because the refusal is the expected result: a property has no list id to
    // give.
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_LIST_ID, nullptr, 0, &out, 1, kDriver),
              ZKPROP_E_NOT_A_LIST);
}

TEST_F(StoreTest, LookUpByNameFromTheFirstChildAndHasNamed) {
    CreateProperty(list_, "X", ZKPROP_KIND_INT32, 7, 1, "", 3);
    CreateProperty(list_, "Y", ZKPROP_KIND_INT32, 7, 1, "", 7);
    zkPropValue in = TextArg("Y");
    // This query goes to a component and looks among its siblings. It answers the position, 7, and
    // not that Y is the second component.
    EXPECT_EQ(Query(FirstChild(list_), ZKPROP_QUERY_INDEX_OF_NAME, &in).v.i32, 7);
    EXPECT_EQ(Query(list_, ZKPROP_QUERY_HAS_NAMED, &in).v.i32, 1);
    in = TextArg("Z");
    zkPropValue out{};
    EXPECT_EQ(
        zkPropLib_GetComponentInfo(FirstChild(list_), ZKPROP_QUERY_INDEX_OF_NAME, &in, 1, &out, 1, kDriver),
        ZKPROP_E_NOT_FOUND);
    // The miss that is an error for the index query is an ordinary answer of 0 here.
    EXPECT_EQ(Query(list_, ZKPROP_QUERY_HAS_NAMED, &in).v.i32, 0);
}

TEST_F(StoreTest, SearchHonoursDepthAndModeAndFindsTheLowestPositionFirst) {
    // Gain ends up three levels down: A is at depth 1, B at depth 2 and Gain at depth 3. Depth 2
    // therefore still misses it, and -1 sets no limit.
    const Handle a = CreateList(list_, "A");
    const Handle b = CreateList(a, "B");
    const Handle deep = CreateProperty(b, "Gain", ZKPROP_KIND_DOUBLE);
    EXPECT_EQ(Find(list_, "Gain", 1), kInvalid) << "depth 1: only the list's own components";
    EXPECT_EQ(Find(list_, "Gain", 2), kInvalid);
    EXPECT_EQ(Find(list_, "Gain", 3), deep);
    EXPECT_EQ(Find(list_, "Gain", -1), deep);
    // A second Gain, this time a list at position 9 directly in list_. From here on the mode
    // decides which of the two is found.
    const Handle sameNameList = CreateList(list_, "Gain", 3, 9);
    EXPECT_EQ(Find(list_, "Gain", -1), sameNameList) << "the list's own components come before deeper ones";
    EXPECT_EQ(Find(list_, "Gain", -1, 6), deep) << "mode 6: properties only";
    EXPECT_EQ(Find(list_, "Gain", -1, 12), sameNameList) << "mode 12: lists only";
    Handle found = 0;
    EXPECT_EQ(zkPropLib_SearchComponent(&found, ListId(list_), "Gain", 5, -1, kDriver),
              ZKPROP_E_INVALID_INPUT);
    const Handle dup = CreateProperty(a, "Dup", ZKPROP_KIND_INT32, 7, 1, "", 8);
    CreateProperty(a, "Dup", ZKPROP_KIND_INT32, 7, 1, "", 9);
    EXPECT_EQ(Find(a, "Dup", 1), dup) << "duplicate names: the lowest position";
}

TEST_F(StoreTest, AListIdNamesTheListEvenWhenItsPositionZeroHoldsASublist) {
    const Handle outer = CreateList(list_, "Outer");
    // Position 0 is free to use in a list other than the root. The handle is then the outer id
    // with 0 or-ed in, which is the id itself, so one number names both outer and inner.
    const Handle inner = CreateList(outer, "Inner", 3, 0);
    ASSERT_EQ(inner, ListId(outer)) << "the same number";
    Handle p = 1;
    ASSERT_EQ(zkPropLib_CreateProperty(ListId(outer), "P", ZKPROP_KIND_INT32, 1, 7, "", &p, kDriver), 0);
    EXPECT_EQ(Owner(p), outer) << "a list operation reads it as the list id";
    // The inner call gives outer's id. Asked again, that number is read as a handle, finds inner
    // at position 0 and answers inner's id. With position 0 empty, the id would come back
    // unchanged.
    EXPECT_EQ(ListId(ListId(outer)), ListId(inner)) << "query 1 reads a handle as the component it names";
    EXPECT_EQ(zkPropLib_DeleteList(ListId(outer), kDriver), 0);
    EXPECT_FALSE(Exists(outer)) << "the list itself was deleted, not its sublist";
}

TEST_F(StoreTest, DeletingAListRemovesItsSubtreeAndItsHandlesTurnInvalid) {
    const Handle sub = CreateList(list_, "Sub");
    const Handle inner = CreateList(sub, "Inner");
    const Handle p = CreateProperty(inner, "P", ZKPROP_KIND_INT32);
    // Read before the deletion, because afterwards the handle names nothing that could be asked
    // for its id.
    const uint32_t innerId = ListId(inner);
    ASSERT_EQ(zkPropLib_DeleteList(ListId(sub), kDriver), 0);
    EXPECT_FALSE(Exists(sub));
    EXPECT_FALSE(Exists(p));
    zkPropValue out{};
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_NAME, nullptr, 0, &out, 1, kDriver),
              ZKPROP_E_INVALID_COMPONENT);
    Handle h = 0xFFFF;
    EXPECT_EQ(zkPropLib_CreateProperty(innerId, "Q", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver),
              ZKPROP_E_INVALID_LIST)
        << "a deleted list's id is not handed out again at once";
    EXPECT_EQ(LastCode(), ZKPROP_E_INVALID_LIST);
}

TEST_F(StoreTest, InsertingTwiceOrIntoItsOwnSubtreeIsRefused) {
    uint32_t loose = kInvalid;
    ASSERT_EQ(zkPropLib_CreateList(&loose, "Loose", 0, 3, kDriver), 0);
    const Handle child = CreateList(loose, "Child");
    Handle h = 0xFFFF;
    // Child lies inside loose, so this insert would close a ring. The refusal leaves loose without
    // an owner, and the next insert of it succeeds.
    EXPECT_EQ(zkPropLib_InsertList(ListId(child), loose, &h, kDriver), ZKPROP_E_INCOMPATIBLE)
        << "a list cannot go below itself";
    ASSERT_EQ(zkPropLib_InsertList(ListId(list_), loose, &h, kDriver), 0);
    Handle again = 0xFFFF;
    EXPECT_EQ(zkPropLib_InsertList(ListId(list_), loose, &again, kDriver), ZKPROP_E_HAS_OWNER);
    EXPECT_EQ(Children(list_).size(), 1u);
}

TEST_F(StoreTest, BadHandlesAreRefusedWithTheirStatusAndText) {
    // One bad handle per row, with the status it must give; fault labels the row in a failure
    // message.
    struct Row {
        const char* fault;
        uint32_t handle;
        int32_t status;
    };
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32, 7, 1, "", 1);
    const Row rows[] = {
        {"the invalid handle", kInvalid, ZKPROP_E_INVALID_COMPONENT},
        {"an empty position", ListId(list_) | 0x1234, ZKPROP_E_INVALID_COMPONENT},
        {"a list id never allocated", 0xFFFE0001u, ZKPROP_E_INVALID_COMPONENT},
    };
    (void)p;
    for (const Row& row : rows) {
        zkPropValue out{};
        EXPECT_EQ(zkPropLib_GetComponentInfo(row.handle, ZKPROP_QUERY_NAME, nullptr, 0, &out, 1, kDriver),
                  row.status)
            << row.fault;
        EXPECT_FALSE(LastErrorText().empty()) << row.fault;
    }
    // From here on p is valid and the other arguments are wrong, one per call, so that a status
    // can be traced to a single cause.
    Handle h = 0xFFFF;
    EXPECT_EQ(zkPropLib_CreateProperty(p, "Q", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver), ZKPROP_E_NOT_A_LIST)
        << "a property's handle is no list";
    // The same unallocated list number as in the table, but passed where a list is expected: the
    // status speaks of the list and not of the component.
    EXPECT_EQ(zkPropLib_CreateProperty(0xFFFE0000u, "Q", ZKPROP_KIND_INT32, 1, 7, "", &h, kDriver),
              ZKPROP_E_INVALID_LIST);
    EXPECT_EQ(zkPropLib_CreateProperty(ListId(list_), "Q", 9, 1, 7, "", &h, kDriver),
              ZKPROP_E_INVALID_VALUE_TYPE);
    EXPECT_EQ(zkPropLib_CreateProperty(ListId(list_), nullptr, 1, 1, 7, "", &h, kDriver),
              ZKPROP_E_INVALID_INPUT);
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_NAME, nullptr, 0, nullptr, 0, kDriver),
              ZKPROP_E_INVALID_INPUT);
    zkPropValue out{};
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, 999, nullptr, 0, &out, 1, kDriver),
              ZKPROP_E_UNSUPPORTED_PARAMETER);
}

TEST_F(StoreTest, TextQueriesCopyIntoACallerBufferOrSayItIsTooSmall) {
    const Handle p = CreateProperty(list_, "AName", ZKPROP_KIND_INT32);
    char buffer[8] = {};
    // The buffer size goes in as the query's input value, while out carries the buffer's address
    // and the text kind.
    zkPropValue size = Int64(sizeof(buffer));
    zkPropValue out{};
    out.kind = ZKPROP_KIND_TEXT;
    out.v.p = buffer;
    ASSERT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_NAME, &size, 1, &out, 1, kDriver), 0);
    EXPECT_STREQ(buffer, "AName");
    // The name has five characters and needs a sixth for the terminating zero, so 8 is enough and
    // 5 is one short.
    size = Int64(5);
    EXPECT_EQ(zkPropLib_GetComponentInfo(p, ZKPROP_QUERY_NAME, &size, 1, &out, 1, kDriver),
              ZKPROP_E_BUFFER_TOO_SMALL);
    EXPECT_EQ(QueryText(p, ZKPROP_QUERY_TYPE_TEXT), "int property");
}

TEST_F(StoreTest, AttributesAreKeptAndReadBackByTheQueryOfTheSameNumber) {
    const Handle p = CreateProperty(list_, "P", ZKPROP_KIND_INT32, 7);
    SetAttribute(p, ZKPROP_ATTR_DOC, {Text("documentation")});
    SetAttribute(p, ZKPROP_ATTR_TEXT25, {Text("second")});
    SetAttribute(p, ZKPROP_ATTR_DISPLAY_NAME, {Text("Shown")});
    zkPropValue vis{};
    vis.kind = ZKPROP_KIND_VISIBILITY;
    vis.v.i64 = 11; // outside 0-3: kept as given
    SetAttribute(p, ZKPROP_ATTR_VISIBILITY, {vis});
    SetAttribute(p, ZKPROP_ATTR_INT49, {Int(4)});
    int marker = 0;
    SetAttribute(p, ZKPROP_ATTR_POINTER, {Pointer(&marker)});
    // A plain number with no named constant here: the store keeps the attribute and answers it
    // under query 77.
    SetAttribute(p, 77, {Text("kept")});
    EXPECT_EQ(QueryText(p, ZKPROP_QUERY_DOC), "documentation");
    EXPECT_EQ(QueryText(p, ZKPROP_QUERY_TEXT25), "second");
    EXPECT_EQ(QueryText(p, ZKPROP_QUERY_DISPLAY_NAME), "Shown");
    EXPECT_EQ(Query(p, ZKPROP_QUERY_VISIBILITY).v.i32, 11);
    EXPECT_EQ(Query(p, ZKPROP_QUERY_INT49).v.i32, 4);
    EXPECT_EQ(Query(p, ZKPROP_QUERY_POINTER).v.p, &marker);
    EXPECT_EQ(QueryText(p, 77), "kept");
    // Flags start at 7. Clearing 2 leaves 5, and setting 16 then gives 21; the other bits stay as
    // they were.
    ChangeFlags(p, false, 2);
    EXPECT_EQ(Flags(p), 5u);
    ChangeFlags(p, true, 16);
    EXPECT_EQ(Flags(p), 21u);
}

TEST(StoreOperations, TheTableByNumberNamesTheExportedFunctions) {
    size_t count = 0;
    const zkPropOperation* ops = zkPropLib_Operations(&count);
    // Stops here if the table is short or empty, since the loop below would pass without having
    // compared anything.
    ASSERT_GT(count, 40u);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(zkPropLib_GetProc(ops[i].number), ops[i].function) << ops[i].name;
    // The loop compares the table with GetProc and cannot notice a number that is wrong in both.
    // These two lines tie fixed numbers to fixed functions.
    EXPECT_EQ(zkPropLib_GetProc(205), reinterpret_cast<zkPropProc>(&zkPropLib_ReadValues));
    EXPECT_EQ(zkPropLib_GetProc(250), reinterpret_cast<zkPropProc>(&zkPropLib_CallMethod));
    EXPECT_EQ(zkPropLib_GetProc(1), nullptr);
}

} // namespace
