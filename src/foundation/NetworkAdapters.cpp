#include "foundation/NetworkAdapters.h"

#include "foundation/MACUtilities.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <ifaddrs.h>
#include <map>
#include <net/if.h>
#include <net/if_arp.h>
#include <net/route.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zk {
namespace {

constexpr const char kNoAddress[] = "0.0.0.0";

struct IfAddrsDeleter {
    void operator()(ifaddrs* list) const { ::freeifaddrs(list); }
};
using IfAddrs = std::unique_ptr<ifaddrs, IfAddrsDeleter>;

IfAddrs ReadIfAddrs() {
    ifaddrs* list = nullptr;
    return IfAddrs(::getifaddrs(&list) == 0 ? list : nullptr);
}

// "eth0:1" (an address label) belongs to "eth0".
std::string BaseInterfaceName(const char* name) {
    std::string base(name ? name : "");
    const size_t colon = base.find(':');
    return colon == std::string::npos ? base : base.substr(0, colon);
}

std::string AddressText(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET)
        return kNoAddress;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(address);
    return ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text) ? std::string(text)
                                                                  : std::string(kNoAddress);
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// Default gateways per interface from the kernel's routing table.
std::map<std::string, std::vector<std::string>> ReadDefaultGateways() {
    std::map<std::string, std::vector<std::string>> gateways;
    std::ifstream in("/proc/net/route");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway;
        unsigned flags = 0;
        if (!(fields >> iface >> destination >> gateway >> std::hex >> flags))
            continue;
        if (destination != "00000000" || !(flags & RTF_GATEWAY))
            continue;
        in_addr address{};
        // The table prints the address in its in-memory (network) byte order.
        address.s_addr = static_cast<uint32_t>(std::strtoul(gateway.c_str(), nullptr, 16));
        char text[INET_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET, &address, text, sizeof text))
            gateways[iface].push_back(text);
    }
    return gateways;
}

std::vector<RawNetworkAdapter> ReadRawAdapters() {
    std::map<std::string, RawNetworkAdapter> byName;
    IfAddrs list = ReadIfAddrs();
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        if (!entry->ifa_addr || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const std::string name = BaseInterfaceName(entry->ifa_name);
        RawNetworkAdapter& adapter = byName[name];
        adapter.name = name;
        adapter.description = name;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            const auto* ll = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
            if (ll->sll_halen == 6 && ll->sll_hatype == ARPHRD_ETHER) {
                uint64_t mac = 0;
                for (int i = 0; i < 6; ++i)
                    mac = (mac << 8) | ll->sll_addr[i];
                adapter.mac = mac;
            }
        } else if (entry->ifa_addr->sa_family == AF_INET) {
            adapter.ipAddresses.push_back(AddressText(entry->ifa_addr));
            adapter.subnetMasks.push_back(AddressText(entry->ifa_netmask));
        }
    }
    const auto gateways = ReadDefaultGateways();
    std::vector<RawNetworkAdapter> adapters;
    for (auto& [name, adapter] : byName) {
        if (adapter.mac == 0)
            continue;
        auto it = gateways.find(name);
        if (it != gateways.end())
            adapter.gateways = it->second;
        adapters.push_back(std::move(adapter));
    }
    return adapters;
}

std::vector<NetworkInterfaceRow> ReadInterfaceRows() {
    std::vector<NetworkInterfaceRow> rows;
    IfAddrs list = ReadIfAddrs();
    std::map<std::string, bool> seen;
    for (const ifaddrs* entry = list.get(); entry; entry = entry->ifa_next) {
        const std::string name = BaseInterfaceName(entry->ifa_name);
        if (name.empty() || name.find('/') != std::string::npos || seen[name])
            continue;
        seen[name] = true;
        const std::string dir = "/sys/class/net/" + name;
        if (ReadFirstLine(dir + "/type") != "1") // ARPHRD_ETHER
            continue;
        NetworkInterfaceRow row;
        row.name = name;
        row.mac = MACFromString(ReadFirstLine(dir + "/address"));
        struct stat st {};
        row.hardware = ::stat((dir + "/device").c_str(), &st) == 0;
        try {
            row.mtu = static_cast<uint32_t>(std::stoul(ReadFirstLine(dir + "/mtu")));
        } catch (...) {
        }
        try {
            const long speed = std::stol(ReadFirstLine(dir + "/speed")); // Mbit/s, -1 when unknown
            row.speedBitsPerSecond = speed > 0 ? uint64_t(speed) * 1000000u : 0;
        } catch (...) {
        }
        rows.push_back(row);
    }
    return rows;
}

const std::string& ItemOrLast(const std::vector<std::string>& items, size_t k) {
    static const std::string none(kNoAddress);
    if (items.empty())
        return none;
    return k < items.size() ? items[k] : items.back();
}

// A destination that is an address of the host needs no ARP.
bool IsOwnAddress(uint32_t networkOrder) {
    if ((ntohl(networkOrder) >> 24) == 127)
        return true;
    IfAddrs list = ReadIfAddrs();
    for (const ifaddrs* e = list.get(); e; e = e->ifa_next)
        if (e->ifa_addr && e->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr == networkOrder)
            return true;
    return false;
}

std::string InterfaceOfAddress(uint32_t networkOrder) {
    IfAddrs list = ReadIfAddrs();
    for (const ifaddrs* e = list.get(); e; e = e->ifa_next)
        if (e->ifa_addr && e->ifa_addr->sa_family == AF_INET &&
            reinterpret_cast<const sockaddr_in*>(e->ifa_addr)->sin_addr.s_addr == networkOrder)
            return BaseInterfaceName(e->ifa_name);
    return std::string();
}

enum class Neighbour { Unreadable, Absent, Complete };

Neighbour LookUpNeighbour(const std::string& ip, const std::string& device) {
    std::ifstream in("/proc/net/arp");
    if (!in)
        return Neighbour::Unreadable;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string address, type, flags, hw, mask, dev;
        if (!(fields >> address >> type >> flags >> hw >> mask >> dev))
            continue;
        if (address == ip && dev == device && (std::strtoul(flags.c_str(), nullptr, 16) & ATF_COM))
            return Neighbour::Complete;
    }
    return Neighbour::Absent;
}

// An empty datagram makes the kernel resolve the destination's hardware
// address from the adapter's interface.
void ProvokeResolution(uint32_t source, uint32_t destination) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return;
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = source;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(9); // discard
    to.sin_addr.s_addr = destination;
    if (::bind(s, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0)
        ::sendto(s, "", 0, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(s);
}

} // namespace

void NetworkAdapterInfo::addAddress(const std::string& ip, const std::string& gateway,
                                    const std::string& mask) {
    for (size_t k = 0; k < ipAddresses.size(); ++k) {
        if (IPStringToHostOrder(ipAddresses[k]) != 0)
            continue;
        ipAddresses[k] = ip;
        if (k < gateways.size())
            gateways[k] = gateway;
        else
            gateways.push_back(gateway);
        if (k < subnetMasks.size())
            subnetMasks[k] = mask;
        else
            subnetMasks.push_back(mask);
        return;
    }
    ipAddresses.push_back(ip);
    gateways.push_back(gateway);
    subnetMasks.push_back(mask);
}

std::string NetworkAdapterInfo::getKey() const {
    return JoinWithUnderscore(MACToString(MakeUInt64(macHigh, macLow)), adapterName);
}

std::vector<NetworkAdapterInfo> BuildNetworkAdapterList(const std::vector<RawNetworkAdapter>& adapters,
                                                        const std::vector<NetworkInterfaceRow>& rows) {
    std::vector<NetworkAdapterInfo> list;
    for (const RawNetworkAdapter& a : adapters) {
        NetworkAdapterInfo info;
        info.dhcpEnabled = a.dhcpEnabled;
        for (size_t k = 0; k < a.ipAddresses.size(); ++k) {
            if (a.ipAddresses[k] == kNoAddress)
                continue;
            info.ipAddresses.push_back(a.ipAddresses[k]);
            info.subnetMasks.push_back(ItemOrLast(a.subnetMasks, k));
        }
        info.gateways = a.gateways.empty() ? std::vector<std::string>{kNoAddress} : a.gateways;
        info.macHigh = static_cast<uint32_t>(a.mac >> 32) & 0xFFFF;
        info.macLow = static_cast<uint32_t>(a.mac);
        info.adapterName = a.name;
        info.description = a.description;

        bool matched = false;
        uint64_t speed = 0;
        for (const NetworkInterfaceRow& r : rows) {
            if (!r.hardware || r.mac != a.mac)
                continue;
            matched = true;
            info.mtu = r.mtu > info.mtu ? r.mtu : info.mtu;
            speed += r.speedBitsPerSecond / 1000000u;
        }
        if (!matched)
            continue;
        info.linkSpeed = speed > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(speed);

        const std::string key = info.getKey();
        auto same = std::find_if(list.begin(), list.end(),
                                 [&key](const NetworkAdapterInfo& i) { return i.getKey() == key; });
        if (same != list.end()) {
            for (size_t k = 0; k < info.ipAddresses.size(); ++k)
                same->addAddress(info.ipAddresses[k], ItemOrLast(info.gateways, k), info.subnetMasks[k]);
        } else if (!info.ipAddresses.empty()) {
            list.push_back(std::move(info));
        }
    }
    return list;
}

size_t EnumerateNetworkAdapters(std::vector<NetworkAdapterInfo>& adapters) {
    adapters = BuildNetworkAdapterList(ReadRawAdapters(), ReadInterfaceRows());
    return adapters.size();
}

bool SendARPRequest(const std::string& adapterIP, const std::string& destinationIP) {
    in_addr source{}, destination{};
    if (::inet_pton(AF_INET, adapterIP.c_str(), &source) != 1 ||
        ::inet_pton(AF_INET, destinationIP.c_str(), &destination) != 1)
        return true;
    const std::string device = InterfaceOfAddress(source.s_addr);
    if (device.empty())
        return true;
    if (IsOwnAddress(destination.s_addr))
        return false;
    switch (LookUpNeighbour(destinationIP, device)) {
    case Neighbour::Unreadable:
        return false;
    case Neighbour::Complete:
        return false;
    case Neighbour::Absent:
        break;
    }
    ProvokeResolution(source.s_addr, destination.s_addr);
    for (int i = 0; i < 15; ++i) {
        SleepMilliseconds(20);
        if (LookUpNeighbour(destinationIP, device) == Neighbour::Complete)
            return false;
    }
    return true;
}

SocketRecord::~SocketRecord() {
    if (socket >= 0)
        ::close(socket);
}

std::unique_ptr<SocketRecord> SocketStartup(int kind) {
    auto record = std::make_unique<SocketRecord>();
    if (kind == 0)
        record->socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    else if (kind == 1)
        record->socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return record;
}

void SocketCleanup(std::unique_ptr<SocketRecord> record) {
    record.reset();
}

int GetLastSocketError() {
    return errno;
}

} // namespace zk
