// The host's network adapters, the ARP test and sockets.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zk {

// One IPv4 network adapter of the host.
struct NetworkAdapterInfo {
    bool dhcpEnabled = false; // Linux gives no portable answer: always false
    std::vector<std::string> ipAddresses;
    std::vector<std::string> gateways;    // at least one per adapter, "0.0.0.0" when none
    std::vector<std::string> subnetMasks; // mask k belongs to address k
    uint32_t macHigh = 0;                 // first two bytes of the MAC
    uint32_t macLow = 0;                  // last four bytes
    uint32_t mtu = 0;                     // bytes
    uint32_t linkSpeed = 0;               // Mbit/s; 0 when unknown
    std::string adapterName;              // the interface name ("eth0")
    std::string description;

    // Stores the three texts at the first position whose address reads as 0,
    // or appends them.
    void addAddress(const std::string& ip, const std::string& gateway, const std::string& mask);
    // MACToString(MAC) + "_" + adapterName.
    std::string getKey() const;
};

// Fills `adapters` (emptied first) with the host's Ethernet adapters that
// have at least one IPv4 address other than 0.0.0.0; returns their number.
size_t EnumerateNetworkAdapters(std::vector<NetworkAdapterInfo>& adapters);

// What the system reports, and how it becomes the adapter list; exposed so
// that the rules can be tested without the host's own adapters.
struct RawNetworkAdapter {
    std::string name;
    std::string description;
    uint64_t mac = 0;
    bool dhcpEnabled = false;
    std::vector<std::string> ipAddresses; // "0.0.0.0" entries are skipped
    std::vector<std::string> subnetMasks;
    std::vector<std::string> gateways;
};
struct NetworkInterfaceRow {
    std::string name;
    uint64_t mac = 0;
    bool hardware = false; // a physical device stands behind the interface
    uint32_t mtu = 0;
    uint64_t speedBitsPerSecond = 0;
};
// Matches each adapter with the interface rows of its MAC that are hardware
// interfaces (largest MTU, sum of the speeds), leaves out adapters without
// such a row or without an address, and merges adapters of one key.
std::vector<NetworkAdapterInfo> BuildNetworkAdapterList(const std::vector<RawNetworkAdapter>& adapters,
                                                        const std::vector<NetworkInterfaceRow>& rows);

// Asks whether `destinationIP` answers ARP on the adapter that holds
// `adapterIP`. Like the system call it stands for, it returns true when the
// request FAILED and false when the destination answered.
//
// A raw ARP request needs privileges, so this asks the kernel instead: the
// destination counts as answering when it is an address of the host itself,
// or when the kernel's neighbour table (/proc/net/arp) holds a complete
// entry for it on the adapter's interface, after one empty UDP datagram to
// the discard port (9) from the adapter's address has made the kernel
// resolve it (waiting up to 300 ms). When the neighbour table cannot be read
// at all, ARP counts as unavailable and false is returned, as the original
// does without its system library.
bool SendARPRequest(const std::string& adapterIP, const std::string& destinationIP);

// An open socket; closed when the record goes.
struct SocketRecord {
    int socket = -1;
    SocketRecord() = default;
    SocketRecord(const SocketRecord&) = delete;
    SocketRecord& operator=(const SocketRecord&) = delete;
    ~SocketRecord();
};

// Kind 0 a TCP stream socket, kind 1 a UDP datagram socket (IPv4); any other
// kind a record without socket.
std::unique_ptr<SocketRecord> SocketStartup(int kind);
void SocketCleanup(std::unique_ptr<SocketRecord> record);
// The last socket error (errno).
int GetLastSocketError();

} // namespace zk
