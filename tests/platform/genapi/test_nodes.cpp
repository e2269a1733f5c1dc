// One fixture per node type: what each type reads, writes and tells about itself.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

// ---- INode ----

TEST(GenApiNode, TellsNameDocumentationTypeAndPlace) {
    auto map = TestMap::FromFixture("integers.xml");
    INode* width = map->Node("Width");
    EXPECT_EQ(width->GetName(), "Width");
    EXPECT_EQ(width->GetName(true), "Cust::Width");
    EXPECT_EQ(width->GetToolTip(), "Width of the image");
    EXPECT_EQ(width->GetDescription(), "Width of the image in pixels.");
    EXPECT_EQ(width->GetDisplayName(), "Image Width");
    EXPECT_EQ(map->Node("WidthMax")->GetDisplayName(), "WidthMax"); // defaults to the name
    EXPECT_EQ(width->GetVisibility(), Expert);
    EXPECT_EQ(map->Node("WidthMax")->GetVisibility(), Beginner);
    EXPECT_EQ(width->GetPrincipalInterfaceType(), intfIInteger);
    EXPECT_EQ(map->Node("Root")->GetPrincipalInterfaceType(), intfICategory);
    EXPECT_EQ(map->Node("Device")->GetPrincipalInterfaceType(), intfIPort);
    EXPECT_TRUE(width->IsFeature());
    EXPECT_FALSE(map->Node("WidthReg")->IsFeature());
    EXPECT_EQ(width->GetNodeMap(), map->ref._Ptr);
    EXPECT_EQ(width->GetDeviceName(), "Device");
    EXPECT_EQ(width->GetPollingTime(), -1);
    EXPECT_FALSE(width->IsStreamable());

    NodeList_t parents;
    map->Node("WidthReg")->GetParents(parents);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0], width);
    map->Node("Width")->GetParents(parents);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0]->GetName(), "Root"); // categories count as parents
    NodeList_t children;
    width->GetChildren(children);
    EXPECT_EQ(children.size(), 3u); // WidthReg, WidthCopyReg, WidthMax
}

TEST(GenApiNode, SmartPointersAreEmptyForOtherInterfaces) {
    auto map = TestMap::FromFixture("integers.xml");
    CFloatPtr asFloat = map->Node("Width");
    CIntegerPtr asInteger = map->Node("Width");
    EXPECT_FALSE(asFloat.IsValid());
    EXPECT_TRUE(asInteger.IsValid());
    EXPECT_TRUE(IsWritable(asInteger));
    EXPECT_THROW(asFloat->GetValue(), GenICam::LogicalErrorException);
    CValuePtr port = map->Node("Device");
    EXPECT_FALSE(port.IsValid()); // a port has no value
    CPortPtr asPort = map->Node("Device");
    EXPECT_TRUE(asPort.IsValid());
}

// ---- Integer ----

TEST(GenApiInteger, ImmediateValueHasItsLimitsAndUnit) {
    auto map = TestMap::FromFixture("integers.xml");
    CIntegerPtr value = map->Node("Immediate");
    EXPECT_EQ(value->GetValue(), 42);
    EXPECT_EQ(value->GetMin(), 0);
    EXPECT_EQ(value->GetMax(), 100);
    EXPECT_EQ(value->GetInc(), 2);
    EXPECT_EQ(value->GetIncMode(), fixedIncrement);
    EXPECT_EQ(value->GetUnit(), "px");
    EXPECT_EQ(value->GetRepresentation(), PureNumber);
    EXPECT_EQ(value->GetAccessMode(), RW);
    value->SetValue(44);
    EXPECT_EQ(value->GetValue(), 44);
    EXPECT_EQ(value->ToString(), "44");
    value->FromString("0x10");
    EXPECT_EQ(value->GetValue(), 16);
}

TEST(GenApiInteger, VerificationRefusesValuesOffTheGrid) {
    auto map = TestMap::FromFixture("integers.xml");
    CIntegerPtr value = map->Node("Immediate");
    EXPECT_THROW(value->SetValue(101), GenICam::OutOfRangeException);
    EXPECT_THROW(value->SetValue(-2), GenICam::OutOfRangeException);
    EXPECT_THROW(value->SetValue(43), GenICam::OutOfRangeException); // not on the increment
    EXPECT_EQ(value->GetValue(), 42);
    value->SetValue(43, false); // without verification the value goes through
    EXPECT_EQ(value->GetValue(), 43);
    EXPECT_THROW(value->GetValue(true), GenICam::OutOfRangeException);
    EXPECT_THROW(value->FromString("forty"), GenICam::InvalidArgumentException);
    value->ImposeMax(50);
    EXPECT_EQ(value->GetMax(), 50);
    EXPECT_THROW(value->SetValue(60), GenICam::OutOfRangeException);
}

TEST(GenApiInteger, PointerWritesReachTheRegisterAndTheCopies) {
    auto map = TestMap::FromFixture("integers.xml");
    CIntegerPtr width = map->Node("Width");
    EXPECT_EQ(width->GetMin(), 16);
    EXPECT_EQ(width->GetMax(), 4096); // pMax
    EXPECT_EQ(width->GetInc(), 16);
    width->SetValue(640);
    EXPECT_EQ(map->port.PeekUnsigned(0x1000, 4, true), 640u);
    EXPECT_EQ(map->port.PeekUnsigned(0x1004, 4, false), 640u); // pValueCopy
    map->Integer("WidthMax")->SetValue(512);
    EXPECT_THROW(width->SetValue(640), GenICam::OutOfRangeException);
}

TEST(GenApiInteger, IndexChoosesAmongValuesAndFallsBackToTheDefault) {
    auto map = TestMap::FromFixture("integers.xml");
    CIntegerPtr indexed = map->Node("Indexed");
    CIntegerPtr selector = map->Node("Selector");
    EXPECT_EQ(indexed->GetValue(), 10);
    selector->SetValue(1);
    EXPECT_EQ(indexed->GetValue(), 11);
    selector->SetValue(2);
    EXPECT_EQ(indexed->GetValue(), 99);
    selector->SetValue(0);
    indexed->SetValue(12);
    EXPECT_EQ(indexed->GetValue(), 12);
    selector->SetValue(1);
    indexed->SetValue(13);
    EXPECT_EQ(map->Integer("IndexedOne")->GetValue(), 13);
}

// ---- Float, Converter, SwissKnife ----

TEST(GenApiFloat, FloatOverARegisterKeepsItsRange) {
    auto map = TestMap::FromFixture("floats.xml");
    CFloatPtr gain = map->Node("Gain");
    EXPECT_EQ(gain->GetMin(), 0.0);
    EXPECT_EQ(gain->GetMax(), 24.0);
    EXPECT_TRUE(gain->HasInc());
    EXPECT_EQ(gain->GetInc(), 0.5);
    EXPECT_EQ(gain->GetIncMode(), fixedIncrement);
    EXPECT_EQ(gain->GetUnit(), "dB");
    EXPECT_EQ(gain->GetDisplayNotation(), fnFixed);
    EXPECT_EQ(gain->GetDisplayPrecision(), 2);
    gain->SetValue(6.5);
    EXPECT_EQ(gain->GetValue(), 6.5);
    EXPECT_THROW(gain->SetValue(6.3), GenICam::OutOfRangeException);
    EXPECT_THROW(gain->SetValue(25.0), GenICam::OutOfRangeException);
    gain->FromString("12.5");
    EXPECT_EQ(gain->ToString(), "12.5");
    EXPECT_THROW(gain->FromString("loud"), GenICam::InvalidArgumentException);
    CFloatPtr plain = map->Node("Plain");
    EXPECT_FALSE(plain->HasInc());
    EXPECT_EQ(plain->GetIncMode(), noIncrement);
    EXPECT_THROW(plain->GetInc(), GenICam::LogicalErrorException);
}

TEST(GenApiFloat, ConverterMapsBothWaysAndMapsTheLimits) {
    auto map = TestMap::FromFixture("floats.xml");
    CFloatPtr exposure = map->Node("ExposureTime");
    exposure->SetValue(1005.0);
    EXPECT_EQ(map->port.PeekUnsigned(0x3010, 4, false), 100u); // (1005 - 5) / 10
    map->port.PokeUnsigned(0x3010, 250, 4, false);
    map->ref._InvalidateNodes();
    EXPECT_EQ(exposure->GetValue(), 2505.0);
    EXPECT_EQ(exposure->GetMin(), 5.0); // register 0 -> 5 us
    EXPECT_EQ(exposure->GetUnit(), "us");

    CFloatPtr inverse = map->Node("Inverse");
    EXPECT_EQ(inverse->GetValue(), 70.0);
    EXPECT_EQ(inverse->GetMin(), 10.0); // 100 - 90: a decreasing slope swaps the limits
    EXPECT_EQ(inverse->GetMax(), 90.0);
    inverse->SetValue(60.0);
    EXPECT_EQ(map->Integer("Percent")->GetValue(), 40);

    CIntegerPtr halves = map->Node("Halves");
    EXPECT_EQ(halves->GetValue(), 3); // 7 / 2 in integer arithmetic
    halves->SetValue(5);
    EXPECT_EQ(map->Integer("Counter")->GetValue(), 10);
}

TEST(GenApiFloat, SwissKnifeUsesVariablesConstantsExpressionsAndSuffixes) {
    auto map = TestMap::FromFixture("floats.xml");
    EXPECT_EQ(map->Float("Area")->GetValue(), 7 * 1.5 * 2.5);
    EXPECT_EQ(map->Integer("Bits")->GetValue(), (7 & 6) >> 1);
    EXPECT_EQ(map->Integer("CounterMax")->GetValue(), 91); // Percent.Max + 1
    EXPECT_EQ(map->Float("Area")->GetAccessMode(), RO);
}

TEST(GenApiFloat, FloatRegistersInBothSizesAndByteOrders) {
    auto map = TestMap::FromFixture("floats.xml");
    CFloatPtr single = map->Node("GainReg");
    single->SetValue(1.5);
    // 1.5f is 0x3FC00000, stored big-endian.
    EXPECT_EQ(map->port.PeekUnsigned(0x3000, 4, true), 0x3FC00000u);
    CFloatPtr doubled = map->Node("Double");
    doubled->SetValue(-2.25);
    EXPECT_EQ(map->port.PeekUnsigned(0x3008, 8, false), 0xC002000000000000ull);
    EXPECT_EQ(doubled->GetValue(), -2.25);
    EXPECT_THROW(single->SetValue(1e39, false), GenICam::OutOfRangeException);
}

// ---- Enumeration, Boolean, Command ----

TEST(GenApiEnumeration, OffersOnlyAvailableEntries) {
    auto map = TestMap::FromFixture("enums.xml");
    CEnumerationPtr format = map->Node("PixelFormat");
    StringList_t symbolics;
    format->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, (StringList_t{"Mono8", "Mono12"}));
    NodeList_t entries;
    format->GetEntries(entries);
    EXPECT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0]->GetName(), "EnumEntry_PixelFormat_Mono8");
    EXPECT_EQ(map->Node("EnumEntry_PixelFormat_Hidden")->GetAccessMode(), NI);

    map->Integer("Mono12Available")->SetValue(0);
    format->GetSymbolics(symbolics);
    EXPECT_EQ(symbolics, (StringList_t{"Mono8"}));
    EXPECT_THROW(format->FromString("Mono12"), GenICam::AccessException);
    EXPECT_THROW(format->SetIntValue(0x01100005), GenICam::AccessException);
}

TEST(GenApiEnumeration, ReadsAndWritesByNameAndValue) {
    auto map = TestMap::FromFixture("enums.xml");
    CEnumerationPtr format = map->Node("PixelFormat");
    format->FromString("Mono12");
    EXPECT_EQ(map->port.PeekUnsigned(0x4000, 4, true), 0x01100005u);
    EXPECT_EQ(format->ToString(), "Mono12");
    EXPECT_EQ(format->GetIntValue(), 0x01100005);
    IEnumEntry* entry = format->GetCurrentEntry();
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->GetSymbolic(), "Mono12");
    EXPECT_EQ(entry->GetNumericValue(), 12.0);
    EXPECT_EQ(format->GetEntryByName("Mono8")->GetValue(), 0x01080001);
    EXPECT_EQ(format->GetEntryByName("Mono8")->GetNumericValue(), double(0x01080001));
    EXPECT_EQ(format->GetEntryByName("Nothing"), nullptr);
    EXPECT_EQ(format->GetEntry(0x01080001)->GetSymbolic(), "Mono8");
    EXPECT_EQ(map->Node("PixelFormat")->GetPrincipalInterfaceType(), intfIEnumeration);
    EXPECT_EQ(dynamic_cast<INode*>(entry)->GetPrincipalInterfaceType(), intfIEnumEntry);

    EXPECT_THROW(format->FromString("Mono16"), GenICam::InvalidArgumentException);
    EXPECT_THROW(format->SetIntValue(5), GenICam::OutOfRangeException);
    map->port.PokeUnsigned(0x4000, 5, 4, true);
    map->ref._InvalidateNodes();
    EXPECT_EQ(format->GetIntValue(), 5);
    EXPECT_THROW(format->ToString(), GenICam::RuntimeException); // no entry has the value
    EXPECT_THROW(format->GetCurrentEntry(), GenICam::RuntimeException);
}

TEST(GenApiBoolean, MapsOnAndOffValues) {
    auto map = TestMap::FromFixture("enums.xml");
    CBooleanPtr reverse = map->Node("ReverseX");
    EXPECT_FALSE(reverse->GetValue());
    reverse->SetValue(true);
    EXPECT_EQ(map->port.PeekUnsigned(0x4004, 4, false), 3u);
    EXPECT_TRUE(reverse->GetValue());
    EXPECT_EQ(reverse->ToString(), "1");
    reverse->FromString("false");
    EXPECT_EQ(map->port.PeekUnsigned(0x4004, 4, false), 1u);
    EXPECT_THROW(reverse->FromString("maybe"), GenICam::InvalidArgumentException);
    CBooleanPtr flag = map->Node("Flag");
    EXPECT_TRUE(flag->GetValue());
    flag->SetValue(false);
    EXPECT_FALSE((*flag)());
}

TEST(GenApiCommand, ExecutesAndIsDoneWhenTheDeviceClearsIt) {
    auto map = TestMap::FromFixture("enums.xml");
    CCommandPtr start = map->Node("Start");
    EXPECT_TRUE(start->IsDone());
    start->Execute();
    EXPECT_EQ(map->port.PeekUnsigned(0x4008, 4, false), 1u);
    EXPECT_FALSE(start->IsDone());
    map->port.PokeUnsigned(0x4008, 0, 4, false); // the device finishes
    EXPECT_TRUE(start->IsDone());
    EXPECT_THROW(start->ToString(), GenICam::LogicalErrorException);
    start->FromString("1");
    EXPECT_FALSE(start->IsDone());

    CCommandPtr reset = map->Node("Reset"); // write-only: done at once
    EXPECT_EQ(reset->GetAccessMode(), WO);
    reset->Execute();
    EXPECT_EQ(map->port.PeekUnsigned(0x400C, 4, false), 0xDEADu);
    EXPECT_TRUE(reset->IsDone());
}

// ---- Text and byte nodes ----

TEST(GenApiString, StringRegisterHoldsNulPaddedText) {
    auto map = TestMap::FromFixture("texts.xml");
    CStringPtr user = map->Node("DeviceUserID");
    EXPECT_EQ(user->GetMaxLength(), 16);
    user->SetValue("camera-1");
    char bytes[16];
    map->port.Peek(0x5000, bytes, 16);
    EXPECT_EQ(std::string(bytes, 9), std::string("camera-1\0", 9));
    EXPECT_EQ(user->GetValue(), "camera-1");
    EXPECT_EQ(map->String("VersionCopy")->GetValue(), "camera-1");
    EXPECT_THROW(user->SetValue("a text longer than sixteen bytes"), GenICam::OutOfRangeException);
    user->SetValue("exactly16bytes!!");
    EXPECT_EQ(user->GetValue(), "exactly16bytes!!");
    CStringPtr version = map->Node("Version");
    EXPECT_EQ(version->GetValue(), "1.2.3");
    version->FromString("2.0");
    EXPECT_EQ(version->ToString(), "2.0");
}

TEST(GenApiRegister, ReadsAndWritesBytesUpToItsLength) {
    auto map = TestMap::FromFixture("texts.xml");
    CRegisterPtr lut = map->Node("Lut");
    EXPECT_EQ(lut->GetLength(), 8);
    EXPECT_EQ(lut->GetAddress(), 0x5100);
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    lut->Set(data, 8);
    uint8_t back[8] = {};
    lut->Get(back, 8);
    EXPECT_EQ(std::memcmp(back, data, 8), 0);
    EXPECT_EQ(lut->ToString(), "0102030405060708");
    lut->FromString("0xAABB");
    lut->Get(back, 8);
    EXPECT_EQ(back[0], 0xAA);
    EXPECT_EQ(back[1], 0xBB);
    EXPECT_EQ(back[2], 3); // a shorter write leaves the rest
    uint8_t big[9];
    EXPECT_THROW(lut->Get(big, 9), GenICam::OutOfRangeException);
    EXPECT_THROW(lut->Set(big, 9), GenICam::OutOfRangeException);
    EXPECT_THROW(lut->FromString("ABC"), GenICam::InvalidArgumentException);
    map->Integer("LutLength")->SetValue(4);
    EXPECT_EQ(lut->GetLength(), 4);
}

TEST(GenApiConfRom, KeysOfTheRootDirectory) {
    auto map = TestMap::FromFixture("texts.xml");
    // Bus info block of 1 quadlet, root directory of 3 entries, one textual leaf.
    const uint32_t rom[] = {
        0x01000000,             // info length 1
        0x31333934,             // bus info
        0x00030000,             // root directory: 3 entries
        0x03123456,             // key 0x03: vendor id
        0x81000002,             // key 0x81: text leaf 2 quadlets on
        0x17ABCDEF,             // key 0x17: model id
        0x00050000,             // leaf: 5 quadlets
        0x00000000, 0x00000000, // specifier, language
        0x54657374,             // "Test"
        0x43616d00,             // "Cam\0"
    };
    for (size_t i = 0; i < std::size(rom); ++i)
        map->port.PokeUnsigned(0x6000 + int64_t(i) * 4, rom[i], 4, true);
    EXPECT_EQ(map->Integer("VendorId")->GetValue(), 0x123456);
    EXPECT_EQ(map->Integer("ModelId")->GetValue(), 0xABCDEF);
    EXPECT_EQ(map->String("VendorText")->GetValue(), "TestCam");
    EXPECT_EQ(map->Node("VendorId")->GetAccessMode(), RO);
    CRegisterPtr whole = map->Node("Rom");
    EXPECT_EQ(whole->GetLength(), 64);
    map->port.PokeUnsigned(0x6000 + 3 * 4, 0x04000000, 4, true);
    map->ref._InvalidateNodes();
    EXPECT_THROW(map->Integer("VendorId")->GetValue(), GenICam::RuntimeException);
}

TEST(GenApiIidc, FeatureLockAndSmartFeature) {
    auto map = TestMap::FromFixture("texts.xml");
    CIntegerPtr lock = map->Node("FeatureLock");
    lock->SetValue(0x12345678);
    EXPECT_EQ(map->port.PeekUnsigned(0x7000, 4, true), 0x12345678u);
    EXPECT_EQ(lock->GetValue(), 0x12345678);
    CIntegerPtr smart = map->Node("Smart");
    EXPECT_EQ(smart->GetValue(), 0x7110);
    EXPECT_EQ(smart->GetAccessMode(), RO);
}

TEST(GenApiGroup, NodesInGroupsAreTopLevelNodes) {
    auto map = TestMap::FromFixture("texts.xml");
    INode* plain = map->Node("Plain");
    EXPECT_EQ(plain->GetToolTip(), "Nothing but a node");
    EXPECT_EQ(plain->GetPrincipalInterfaceType(), intfIValue);
    EXPECT_EQ(map->Node("Device")->GetPrincipalInterfaceType(), intfIPort);
}

TEST(GenApiSelector, SelectedAndSelectingFeatures) {
    auto map = TestMap::FromFixture("caching.xml");
    CSelectorPtr selector = map->Node("LineSelector");
    ASSERT_TRUE(selector.IsValid());
    EXPECT_TRUE(selector->IsSelector());
    FeatureList_t selected;
    selector->GetSelectedFeatures(selected);
    ASSERT_EQ(selected.size(), 2u);
    EXPECT_EQ(selected[0]->GetNode()->GetName(), "LineStatus");
    CSelectorPtr status = map->Node("LineStatus");
    EXPECT_FALSE(status->IsSelector());
    FeatureList_t selecting;
    status->GetSelectingFeatures(selecting);
    ASSERT_EQ(selecting.size(), 1u);
    EXPECT_EQ(selecting[0]->GetNode()->GetName(), "LineSelector");
}

// ---- Errors through ports ----

// A port that fails the way a transport layer does.
struct TransportError : std::runtime_error {
    explicit TransportError(int c)
        : std::runtime_error("transport failed")
        , code(c) {}
    int code;
};

class FailingPort : public IPort {
public:
    void Read(void*, int64_t, int64_t) override {
        if (genicam)
            throw ACCESS_EXCEPTION("device gone");
        throw TransportError(-1010);
    }
    void Write(const void*, int64_t, int64_t) override { throw TransportError(-1011); }
    EAccessMode GetAccessMode() const override { return RW; }
    bool genicam = false;
};

TEST(GenApiErrors, APortsOwnExceptionPassesThroughUnchanged) {
    CNodeMapRef map;
    map._LoadXMLFromString(zkgenapitest::Description(R"(<Integer Name="Outer"><pValue>Reg</pValue></Integer>
<IntReg Name="Reg"><Address>0</Address><Length>4</Length><AccessMode>RW</AccessMode><pPort>Device</pPort></IntReg>)"));
    FailingPort port;
    map._Connect(&port);
    CIntegerPtr outer = map._GetNode("Outer");
    try {
        outer->GetValue();
        ADD_FAILURE() << "no exception";
    } catch (const TransportError& e) {
        EXPECT_EQ(e.code, -1010);
    }
    EXPECT_THROW(outer->SetValue(1), TransportError);
    // The node map stays usable: its lock was released on the way out.
    std::thread other([&] { EXPECT_THROW(outer->GetValue(), TransportError); });
    other.join();

    port.genicam = true;
    try {
        outer->GetValue();
        ADD_FAILURE() << "no exception";
    } catch (const GenICam::AccessException& e) {
        // A GenICam error names the nodes it passed, outermost first.
        EXPECT_STREQ(e.GetDescription(), "Node 'Outer' -> 'Reg': device gone");
        EXPECT_NE(std::string(e.what()).find("AccessException"), std::string::npos);
        EXPECT_GT(e.GetSourceLine(), 0u);
    }
}

TEST(GenApiErrors, TheDriverRaisesGenICamExceptionsWithAFormat) {
    try {
        throw PROPERTY_EXCEPTION("The node %s already has a registered update callback", "Width");
    } catch (const GenICam::GenericException& e) {
        EXPECT_STREQ(e.GetDescription(), "The node Width already has a registered update callback");
        EXPECT_STREQ(e.GetSourceFileName(), "test_nodes.cpp");
        EXPECT_STREQ(e.GetExceptionType(), "PropertyException");
    }
    GenICam::PropertyException direct("Cannot locate the root category in the description data",
                                      "GenICamAdapter", 7);
    EXPECT_STREQ(direct.GetDescription(), "Cannot locate the root category in the description data");
    EXPECT_EQ(direct.GetSourceLine(), 7u);
}

} // namespace
