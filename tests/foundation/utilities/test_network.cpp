#include "foundation/MACUtilities.h"
#include "foundation/MakerOUI.h"
#include "foundation/NetworkAdapters.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

namespace {

constexpr uint64_t kMac1 = zk::kMakerOUIKind1; // serial 0 in the kind-1 OUI
constexpr uint64_t kMac2 = zk::kMakerOUIKind2;
constexpr uint64_t kForeign = 0x001122000000ull;

TEST(AddressTexts, MACs) {
    EXPECT_EQ(zk::MACToString(0xAABBCCDDEEFFull), "aa:bb:cc:dd:ee:ff");
    EXPECT_EQ(zk::MACToString(0x000A0BFF1001ull), "00:0a:0b:ff:10:01");
    EXPECT_EQ(zk::MACFromString("00:0a:0B:ff:10:01"), 0x000A0BFF1001ull);
    EXPECT_EQ(zk::MACFromString("00:0a:0B:ff:10"), 0u) << "five parts";
    EXPECT_EQ(zk::MACFromString("00:0a:0B:ff:10:01:02"), 0u) << "seven parts";
    EXPECT_EQ(zk::MACFromString("00:0a:0B:ff:1x:01"), 0u) << "not hexadecimal";
    EXPECT_EQ(zk::MACFromString("00:0a:0B:ff:100:01"), 0u) << "more than a byte";
    EXPECT_EQ(zk::MACFromString(""), 0u);
    EXPECT_EQ(zk::MakeUInt64(0xAABB, 0xCCDDEEFF), 0xAABBCCDDEEFFull);
    EXPECT_EQ(zk::JoinWithUnderscore("aa:bb", "eth0"), "aa:bb_eth0");
}

TEST(AddressTexts, IPv4) {
    EXPECT_EQ(zk::IPStringToHostOrder("192.168.1.2"), 0xC0A80102u);
    EXPECT_EQ(zk::IPStringToNetworkOrder("192.168.1.2"), htonl(0xC0A80102u));
    EXPECT_EQ(zk::IPStringToHostOrder("not an address"), 0u);
    EXPECT_EQ(zk::IPStringToHostOrder("1.2.3"), 0u);
    EXPECT_EQ(zk::IPv4ToString(0xC0A80102u), "192.168.1.2");
    EXPECT_EQ(zk::IPv4ToString(0xFFFFFFFFu), "255.255.255.255");
    EXPECT_EQ(zk::NetworkToHost32(zk::HostToNetwork32(0x01020304u)), 0x01020304u);
    EXPECT_EQ(zk::HostToNetwork16(0x0102), htons(0x0102));
    EXPECT_EQ(zk::NetworkToHost16(zk::HostToNetwork16(0x0102)), 0x0102);
}

TEST(MakerDevices, IsMakerMAC) {
    EXPECT_TRUE(zk::IsMakerMAC(kMac1 | 0x123456));
    EXPECT_TRUE(zk::IsMakerMAC(kMac2));
    EXPECT_FALSE(zk::IsMakerMAC(kForeign | 0x123456));
    EXPECT_FALSE(zk::IsMakerMAC(0)) << "the empty entry matches nothing";
}

struct TypeCase {
    const char* model;
    const char* manufacturer;
    uint64_t mac;
    uint32_t expected;
    const char* guards;
};

const TypeCase kTypeCases[] = {
    {"zkScallon 1", "", kMac1 | 0x500000, 0x10009, "rule 1: the maker's OUI and the model"},
    {"zkScallon 1", "", kForeign, 0, "rule 1 needs the maker's OUI"},
    {"zkscallon", "", kMac1 | 0x500000, 0x10002, "rule 1 minds case: the serial decides"},
    {"", "Maker;RT7-100", kForeign, 0x10003, "rule 2: exact code"},
    {"", "Maker;JV12", kForeign, 0x10003, "rule 2: prefix code"},
    {"", "a;b;KE4x", kForeign, 0x20000, "rule 2: the last token counts"},
    {"", "OF6", kForeign, 0x10008, "rule 2: a single token"},
    {"", "ZBx", kForeign, 0x40000, "rule 2: prefix ZB"},
    {"", "NK9", kForeign, 0x1000a, "rule 2: prefix NK"},
    {"", "x;XR7abc", kForeign, 0x50000, "rule 2: XR and a digit"},
    {"zkferrow", "x;XRa", kForeign, 0x40000, "XR and no digit goes on to rule 3"},
    {"", "x;id=5", kMac1 | 0x600000, 0x10003, "a key=value token skips rule 2"},
    {"", "x;JV", kForeign, 0, "a token shorter than three characters"},
    {"", "x;QQ1", kForeign, 0, "an unknown code goes on"},
    {"The ZkTorvane-X 12", "", kForeign, 0x10003, "rule 3 ignores case"},
    {"zkDrumlin", "", kForeign, 0x50000, "rule 3"},
    {"", "", kMac2 | 0x211200, 0x10003, "rule 4: kind 2, first block"},
    {"", "", kMac2 | 0x205FFF, 0x40000, "rule 4: kind 2, end of second block"},
    {"", "", kMac2 | 0x500000, 0, "rule 4: kind 2 knows no other block"},
    {"", "", kMac1 | 0x59A7BF, 0x10003, "rule 4: inclusive upper bound"},
    {"", "", kMac1 | 0x620000, 0x10008, "rule 4: a block tested after others"},
    {"", "", kMac1 | 0x70C123, 0x10006, "rule 4"},
    {"", "", kMac1 | 0x000C00, 0x40000, "rule 4: a low block"},
    {"", "", kMac1 | 0x927FFF, 0x30003, "rule 4: the last block"},
    {"", "", kMac1 | 0x928000, 0, "rule 4: outside every block"},
    {"", "", kForeign | 0x500000, 0, "another maker's MAC"},
};

TEST(MakerDevices, GetDeviceTypeFromMAC) {
    for (const TypeCase& c : kTypeCases) {
        SCOPED_TRACE(c.guards);
        EXPECT_EQ(zk::GetDeviceTypeFromMAC(c.model, c.manufacturer, c.mac), c.expected);
    }
}

zk::RawNetworkAdapter Adapter(const std::string& name, uint64_t mac, std::vector<std::string> ips,
                              std::vector<std::string> masks, std::vector<std::string> gateways = {}) {
    zk::RawNetworkAdapter a;
    a.name = name;
    a.description = name;
    a.mac = mac;
    a.ipAddresses = std::move(ips);
    a.subnetMasks = std::move(masks);
    a.gateways = std::move(gateways);
    return a;
}

zk::NetworkInterfaceRow Row(const std::string& name, uint64_t mac, bool hardware, uint32_t mtu,
                            uint64_t mbit) {
    return zk::NetworkInterfaceRow{name, mac, hardware, mtu, mbit * 1000000};
}

TEST(NetworkAdapters, AnAdapterWithOnlyTheEmptyAddressIsLeftOut) {
    const auto list = zk::BuildNetworkAdapterList({Adapter("eth0", 0x1, {"0.0.0.0"}, {"0.0.0.0"})},
                                                  {Row("eth0", 0x1, true, 1500, 1000)});
    EXPECT_TRUE(list.empty());
}

TEST(NetworkAdapters, SpeedsOfHardwareRowsOfOneMACAddUp) {
    const auto list = zk::BuildNetworkAdapterList(
        {Adapter("eth0", 0x0000AABBCCDDEEFFull, {"0.0.0.0", "10.0.0.2"}, {"0.0.0.0", "255.0.0.0"},
                 {"10.0.0.1"})},
        {Row("eth0", 0xAABBCCDDEEFFull, true, 1500, 1000), Row("eth0.7", 0xAABBCCDDEEFFull, true, 9000, 100),
         Row("veth", 0xAABBCCDDEEFFull, false, 65000, 10000)});
    ASSERT_EQ(list.size(), 1u);
    const zk::NetworkAdapterInfo& a = list[0];
    EXPECT_EQ(a.linkSpeed, 1100u);
    EXPECT_EQ(a.mtu, 9000u) << "the largest MTU of the hardware rows";
    EXPECT_EQ(a.ipAddresses, (std::vector<std::string>{"10.0.0.2"})) << "0.0.0.0 is skipped";
    EXPECT_EQ(a.subnetMasks, (std::vector<std::string>{"255.0.0.0"})) << "with its mask";
    EXPECT_EQ(a.gateways, (std::vector<std::string>{"10.0.0.1"}));
    EXPECT_EQ(a.macHigh, 0xAABBu);
    EXPECT_EQ(a.macLow, 0xCCDDEEFFu);
    EXPECT_EQ(a.getKey(), "aa:bb:cc:dd:ee:ff_eth0");
}

TEST(NetworkAdapters, AdaptersWithoutAHardwareRowAreLeftOut) {
    const auto list = zk::BuildNetworkAdapterList({Adapter("docker0", 0x2, {"172.17.0.1"}, {"255.255.0.0"})},
                                                  {Row("docker0", 0x2, false, 1500, 0)});
    EXPECT_TRUE(list.empty());
}

TEST(NetworkAdapters, AdaptersOfOneKeyAreMerged) {
    const auto list = zk::BuildNetworkAdapterList({Adapter("eth0", 0x3, {"10.0.0.2"}, {"255.0.0.0"}),
                                                   Adapter("eth0", 0x3, {"192.168.5.5"}, {"255.255.255.0"})},
                                                  {Row("eth0", 0x3, true, 1500, 1000)});
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].ipAddresses, (std::vector<std::string>{"10.0.0.2", "192.168.5.5"}));
    EXPECT_EQ(list[0].subnetMasks, (std::vector<std::string>{"255.0.0.0", "255.255.255.0"}));
    EXPECT_EQ(list[0].gateways.size(), 2u) << "every address has its gateway entry";
}

TEST(NetworkAdapters, AddAddressFillsTheFirstEmptySlot) {
    zk::NetworkAdapterInfo info;
    info.ipAddresses = {"10.0.0.2", "0.0.0.0"};
    info.gateways = {"0.0.0.0", "0.0.0.0"};
    info.subnetMasks = {"255.0.0.0", "0.0.0.0"};
    info.addAddress("10.0.0.3", "10.0.0.1", "255.0.0.0");
    EXPECT_EQ(info.ipAddresses, (std::vector<std::string>{"10.0.0.2", "10.0.0.3"}));
    EXPECT_EQ(info.gateways[1], "10.0.0.1");
    info.addAddress("10.0.0.4", "10.0.0.1", "255.0.0.0");
    EXPECT_EQ(info.ipAddresses.size(), 3u);
}

TEST(NetworkAdapters, TheHostsAdaptersAreConsistent) {
    std::vector<zk::NetworkAdapterInfo> adapters(1);
    const size_t n = zk::EnumerateNetworkAdapters(adapters);
    EXPECT_EQ(n, adapters.size());
    for (const auto& a : adapters) {
        EXPECT_FALSE(a.ipAddresses.empty());
        EXPECT_EQ(a.ipAddresses.size(), a.subnetMasks.size());
        EXPECT_FALSE(a.gateways.empty());
        EXPECT_NE(a.adapterName, "lo");
        for (const auto& ip : a.ipAddresses)
            EXPECT_NE(ip, "0.0.0.0");
    }
}

TEST(NetworkAdapters, ARPOnlyOnLoopbackHere) {
    EXPECT_FALSE(zk::SendARPRequest("127.0.0.1", "127.0.0.1")) << "the host itself answers";
    EXPECT_TRUE(zk::SendARPRequest("not an address", "127.0.0.1"));
    EXPECT_TRUE(zk::SendARPRequest("127.0.0.1", "300.1.1.1"));
    EXPECT_TRUE(zk::SendARPRequest("203.0.113.77", "127.0.0.1")) << "no adapter holds the source address";
}

TEST(Sockets, StartupAndCleanup) {
    auto udp = zk::SocketStartup(1);
    ASSERT_NE(udp, nullptr);
    EXPECT_GE(udp->socket, 0);
    auto tcp = zk::SocketStartup(0);
    EXPECT_GE(tcp->socket, 0);
    auto none = zk::SocketStartup(7);
    EXPECT_EQ(none->socket, -1);
    zk::SocketCleanup(std::move(udp));
    EXPECT_EQ(udp, nullptr);
}

} // namespace
