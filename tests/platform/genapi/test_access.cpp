// Access modes: how a node's own mode, its register's, the port's,
// pIsImplemented, pIsAvailable, pIsLocked and ImposedAccessMode combine.
#include <gtest/gtest.h>

#include <optional>

#include "GenApiTestSupport.h"

namespace {

using namespace GenApi;
using zkgenapitest::TestMap;

// An empty optional leaves the pointer element out of the XML, which differs from a 0: without
// pIsAvailable the node is available, with a value of 0 it is NA.
struct AccessCase {
    const char* guards;
    const char* registerMode;
    EAccessMode portMode;
    std::optional<int> implemented, available, locked;
    const char* imposed; // null: none
    EAccessMode expected;
};

// Most rows change one influence against the plain read-write case; the others pair two to fix
// which one wins. In the last row the lock reduces RW to RO, and the imposed WO then leaves
// nothing in common, so NA.
const AccessCase kCases[] = {
    {"read-write register on a read-write port", "RW", RW, {}, {}, {}, nullptr, RW},
    {"read-only register", "RO", RW, {}, {}, {}, nullptr, RO},
    {"write-only register", "WO", RW, {}, {}, {}, nullptr, WO},
    {"a read-only port limits a read-write register", "RW", RO, {}, {}, {}, nullptr, RO},
    {"read-only register on a write-only port has nothing left", "RO", WO, {}, {}, {}, nullptr, NA},
    {"unavailable port", "RW", NA, {}, {}, {}, nullptr, NA},
    {"port not implemented", "RW", NI, {}, {}, {}, nullptr, NI},
    {"pIsImplemented 0 gives NI", "RW", RW, 0, {}, {}, nullptr, NI},
    {"pIsImplemented 1 changes nothing", "RW", RW, 1, {}, {}, nullptr, RW},
    {"pIsAvailable 0 gives NA", "RW", RW, {}, 0, {}, nullptr, NA},
    {"not implemented beats not available", "RW", RW, 0, 0, {}, nullptr, NI},
    {"not implemented beats an unavailable port", "RW", NA, 0, {}, {}, nullptr, NI},
    {"locked read-write becomes read-only", "RW", RW, {}, {}, 1, nullptr, RO},
    {"locked write-only has nothing left", "WO", RW, {}, {}, 1, nullptr, NA},
    {"unlocked stays read-write", "RW", RW, {}, {}, 0, nullptr, RW},
    {"lock does not make an unavailable node available", "RW", RW, {}, 0, 1, nullptr, NA},
    {"imposed read-only", "RW", RW, {}, {}, {}, "RO", RO},
    {"imposed write-only on a read-only register", "RO", RW, {}, {}, {}, "WO", NA},
    {"imposed read-write keeps read-only", "RO", RW, {}, {}, {}, "RW", RO},
    {"imposed mode after the lock", "RW", RW, {}, {}, 1, "WO", NA},
};

// Builds up to three integer nodes that steer the access mode, a register, and an integer named
// Feature on top of it. The guards text, the port mode and the expected mode are not used here.
std::string Nodes(const AccessCase& c) {
    auto value = [](const char* name, int v) {
        return std::string("<Integer Name=\"") + name + "\"><Value>" + std::to_string(v) +
               "</Value></Integer>\n";
    };
    std::string nodes;
    std::string pointers;
    if (c.implemented) {
        nodes += value("Implemented", *c.implemented);
        pointers += "<pIsImplemented>Implemented</pIsImplemented>";
    }
    if (c.available) {
        nodes += value("Available", *c.available);
        pointers += "<pIsAvailable>Available</pIsAvailable>";
    }
    if (c.locked) {
        nodes += value("Locked", *c.locked);
        pointers += "<pIsLocked>Locked</pIsLocked>";
    }
    if (c.imposed)
        pointers += std::string("<ImposedAccessMode>") + c.imposed + "</ImposedAccessMode>";
    nodes += "<IntReg Name=\"Reg\"><Address>0</Address><Length>4</Length><AccessMode>" +
             std::string(c.registerMode) + "</AccessMode><pPort>Device</pPort></IntReg>\n";
    // The pointers and the imposed mode sit on Feature while the register keeps its own mode, so
    // the result has to combine across both nodes and the port.
    nodes += "<Integer Name=\"Feature\">" + pointers + "<pValue>Reg</pValue></Integer>\n";
    return nodes;
}

TEST(GenApiAccess, ModesCombine) {
    for (const AccessCase& c : kCases) {
        SCOPED_TRACE(c.guards);
        auto map = TestMap::FromNodes(Nodes(c));
        map->port.SetAccessMode(c.portMode);
        // The port's mode is changed behind the map's back, so modes the map may have cached have
        // to be dropped before the check.
        map->ref._InvalidateNodes();
        CIntegerPtr feature = map->Node("Feature");
        EXPECT_EQ(feature->GetAccessMode(), c.expected);
        EXPECT_EQ(IsReadable(feature), c.expected == RO || c.expected == RW);
        EXPECT_EQ(IsWritable(feature), c.expected == WO || c.expected == RW);
        // Covers WO, NA and NI alike: the read must be refused, not just reported as unreadable.
        if (!IsReadable(c.expected)) {
            EXPECT_THROW(feature->GetValue(), GenICam::AccessException);
        }
        if (!IsWritable(c.expected)) {
            EXPECT_THROW(feature->SetValue(0), GenICam::AccessException);
        }
    }
}

TEST(GenApiAccess, ModeFollowsTheNodesThatDecideIt) {
    // The first, third and last values are placeholders, since Nodes does not read them. The port
    // keeps its default mode.
    auto map = TestMap::FromNodes(Nodes({"", "RW", RW, 1, 1, 0, nullptr, RW}));
    CIntegerPtr feature = map->Node("Feature");
    EXPECT_EQ(feature->GetAccessMode(), RW);
    // No call to _InvalidateNodes here: writing a node has to update the mode of the nodes that
    // depend on it. Each of the next steps adds a stronger limit while the earlier ones stay in
    // force, from RO to NA to NI.
    map->Integer("Locked")->SetValue(1);
    EXPECT_EQ(feature->GetAccessMode(), RO);
    map->Integer("Available")->SetValue(0);
    EXPECT_EQ(feature->GetAccessMode(), NA);
    map->Integer("Implemented")->SetValue(0);
    EXPECT_EQ(feature->GetAccessMode(), NI);
    map->Integer("Implemented")->SetValue(1);
    map->Integer("Available")->SetValue(1);
    map->Integer("Locked")->SetValue(0);
    EXPECT_EQ(feature->GetAccessMode(), RW);
    // Imposes the mode at run time on the node itself, without an ImposedAccessMode element in the
    // XML.
    map->Node("Feature")->ImposeAccessMode(RO);
    EXPECT_EQ(feature->GetAccessMode(), RO);
}

TEST(GenApiAccess, APortWithoutConnectionIsNotAvailable) {
    CNodeMapRef map;
    // Loaded without connecting a port, which is why Feature is NA although its register is
    // read-write.
    map._LoadXMLFromString(zkgenapitest::Description(Nodes({"", "RW", RW, {}, {}, {}, nullptr, RW})));
    CIntegerPtr feature = map._GetNode("Feature");
    EXPECT_EQ(feature->GetAccessMode(), NA);
    try {
        CIntegerPtr(map._GetNode("Reg"))->GetValue();
        ADD_FAILURE() << "read through an unconnected port";
    } catch (const GenICam::AccessException& e) {
        // The error must name the register whose read failed, so that a user can find it.
        EXPECT_NE(std::string(e.GetDescription()).find("Reg"), std::string::npos);
    }
    // An unknown port name is reported by the return value, not by an exception.
    EXPECT_FALSE(map._Connect(nullptr, "NoSuchPort"));
    zk::genapi::CMemoryPort port;
    // Called without a port name, and the mode of Feature must follow without a separate
    // invalidation.
    EXPECT_TRUE(map._Connect(&port));
    EXPECT_EQ(feature->GetAccessMode(), RW);
}

TEST(GenApiAccess, CombineAndPredicatesFollowTheStandard) {
    // NI wins over the other modes and NA comes next. Otherwise the result is what both sides
    // allow, so RO with WO leaves NA. The checks put the stronger mode on either side to show that
    // order does not matter.
    EXPECT_EQ(Combine(NI, RW), NI);
    EXPECT_EQ(Combine(NA, NI), NI);
    EXPECT_EQ(Combine(NA, RW), NA);
    EXPECT_EQ(Combine(RO, WO), NA);
    EXPECT_EQ(Combine(WO, RW), WO);
    EXPECT_EQ(Combine(RW, RO), RO);
    EXPECT_EQ(Combine(RW, RW), RW);
    EXPECT_TRUE(IsReadable(RO));
    EXPECT_FALSE(IsReadable(WO));
    EXPECT_TRUE(IsWritable(WO));
    EXPECT_FALSE(IsAvailable(NA));
    EXPECT_FALSE(IsImplemented(NI));
    EXPECT_TRUE(IsAvailable(RO));
    // Pins the numeric values, so that reordering an enumeration fails here.
    EXPECT_EQ(int(NI), 0);
    EXPECT_EQ(int(RW), 4);
    EXPECT_EQ(int(intfIEnumeration), 9);
    EXPECT_EQ(int(MACAddress), 6);
    EXPECT_EQ(int(Invisible), 3);
}

} // namespace
