#include "discovery/GigEVisionClient.h"

#include "foundation/LogMsgWriter.h"
#include "foundation/MACUtilities.h"
#include "foundation/NetworkAdapters.h"
#include "foundation/SystemHelpers.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/socket.h>
#include <unistd.h>

namespace zk::GigEVision {
namespace {

constexpr const char kBroadcastName[] = "zk::GigEVision::GigEVisionClient::Broadcast";

uint16_t ReadBigEndian16(const uint8_t* p) {
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t ReadBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t RandomRequestId() {
    std::random_device device;
    std::uniform_int_distribution<unsigned> distribution(1, 0xFFFF);
    return static_cast<uint16_t>(distribution(device));
}

uint32_t NextRequestId(uint32_t id) {
    id = (id + 1) & 0xFFFF;
    return id == 0 ? 1 : id;
}

// A socket that closes itself.
class UdpSocket {
public:
    UdpSocket()
        : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP)) {}
    ~UdpSocket() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

sockaddr_in SocketAddress(uint32_t hostOrderAddress, uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(hostOrderAddress);
    return address;
}

// The record fields that are numbers, as (offset, size); turned from network
// into host order in place.
constexpr std::pair<size_t, size_t> kNumericFields[] = {
    {DiscoveryRecord::kStatus, 2},          {DiscoveryRecord::kAnswer, 2},
    {DiscoveryRecord::kLength, 2},          {DiscoveryRecord::kAckId, 2},
    {DiscoveryRecord::kVersionMajor, 2},    {DiscoveryRecord::kVersionMinor, 2},
    {DiscoveryRecord::kDeviceMode, 4},      {DiscoveryRecord::kMACHigh, 2},
    {DiscoveryRecord::kMACLow, 4},          {DiscoveryRecord::kSupportedIPConfig, 4},
    {DiscoveryRecord::kCurrentIPConfig, 4}, {DiscoveryRecord::kCurrentIP, 4},
    {DiscoveryRecord::kSubnetMask, 4},      {DiscoveryRecord::kGateway, 4},
};

DiscoveryRecord MakeRecord(const ReceivedAnswer& answer) {
    DiscoveryRecord record;
    std::copy_n(answer.data.begin(), std::min(answer.data.size(), record.bytes.size()), record.bytes.begin());
    for (const auto& [offset, size] : kNumericFields) {
        uint8_t* field = record.bytes.data() + offset;
        if (size == 2) {
            const uint16_t value = ReadBigEndian16(field);
            std::memcpy(field, &value, sizeof value);
        } else {
            const uint32_t value = ReadBigEndian32(field);
            std::memcpy(field, &value, sizeof value);
        }
    }
    // Devices answer a broadcast from whichever address the system picks, so
    // the source says less about the device's address than its own field.
    if (record.currentIP() == 0) {
        const uint32_t source = ntohl(answer.source.sin_addr.s_addr);
        std::memcpy(record.bytes.data() + DiscoveryRecord::kCurrentIP, &source, sizeof source);
    }
    return record;
}

} // namespace

struct GigEVisionClient::PendingSocket {
    std::unique_ptr<UdpSocket> socket;
    const BroadcastTarget* target = nullptr;
    uint16_t requestId = 0;
};

GigEVisionClient::GigEVisionClient(LogMsgWriter* log)
    : GigEVisionClient(log, RandomRequestId()) {}

GigEVisionClient::GigEVisionClient(LogMsgWriter* log, uint16_t firstRequestId)
    : log_(log)
    , socketRecord_(SocketStartup(1))
    , requestId_(firstRequestId == 0 ? 1 : firstRequestId) {}

GigEVisionClient::~GigEVisionClient() {
    thread_.stop(0xFFFFFFFFu);
    SocketCleanup(std::move(socketRecord_));
}

uint16_t GigEVisionClient::getRequestId() const {
    CCriticalSectionLock lock(lock_);
    return static_cast<uint16_t>(requestId_);
}

void GigEVisionClient::waitForAnswers(uint32_t milliseconds) {
    SleepMilliseconds(milliseconds);
}

void GigEVisionClient::Broadcast(const std::vector<BroadcastTarget>& targets,
                                 std::vector<ReceivedAnswer>& answers, uint32_t expectedAnswerSize,
                                 uint16_t command, uint32_t waitMilliseconds, uint8_t flags) {
    CCriticalSectionLock lock(lock_);
    answers.clear();
    std::vector<PendingSocket> pending;
    for (const BroadcastTarget& target : targets) {
        const uint32_t totalLength =
            static_cast<uint32_t>(std::min<size_t>(target.payload.size() + kHeaderSize, 0xFFFFFFFFu));
        PendingSocket entry;
        entry.socket = std::make_unique<UdpSocket>();
        entry.target = &target;
        entry.requestId = static_cast<uint16_t>(requestId_);
        const int fd = entry.socket->fd();
        if (!target.adapterIP.empty()) {
            const sockaddr_in local = SocketAddress(IPStringToHostOrder(target.adapterIP), 0);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 && log_)
                log_->writeError("%s: ERROR during call to bind %d.\n", kBroadcastName, GetLastSocketError());
        }
        const int on = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 && log_)
            log_->writeError("%s(%d): ERROR during call to setsockopt SO_BROADCAST %d.\n", kBroadcastName,
                             403, GetLastSocketError());
        if (PrepareGVCPHeader(command, log_, flags, entry.requestId, sendBuffer_.data(), totalLength)) {
            std::copy(target.payload.begin(), target.payload.end(), sendBuffer_.begin() + kHeaderSize);
            const sockaddr_in to = SocketAddress(target.destination, kGVCPPort);
            // A failed send is not reported: the target yields no answer.
            (void)::sendto(fd, sendBuffer_.data(), totalLength, 0, reinterpret_cast<const sockaddr*>(&to),
                           sizeof to);
        }
        pending.push_back(std::move(entry));
        requestId_ = NextRequestId(requestId_);
    }
    if (flags & kFlagAcknowledge) {
        waitForAnswers(waitMilliseconds);
        for (PendingSocket& entry : pending)
            collectAnswers(entry, answers, expectedAnswerSize, command);
    }
}

void GigEVisionClient::collectAnswers(PendingSocket& pending, std::vector<ReceivedAnswer>& answers,
                                      uint32_t expectedAnswerSize, uint16_t command) {
    const BroadcastTarget& target = *pending.target;
    const uint32_t mask = target.subnetMask.empty() ? 0 : IPStringToHostOrder(target.subnetMask);
    const uint32_t base =
        target.adapterIP.empty() ? target.destination : IPStringToHostOrder(target.adapterIP);
    const uint16_t expectedAnswer = static_cast<uint16_t>(command + 1);
    for (;;) {
        sockaddr_in source{};
        socklen_t sourceLength = sizeof source;
        // MSG_TRUNC gives the datagram's real length, so one longer than the
        // buffer is not taken for an answer of the buffer's size.
        const ssize_t received =
            ::recvfrom(pending.socket->fd(), receiveBuffer_.data(), receiveBuffer_.size(), MSG_TRUNC,
                       reinterpret_cast<sockaddr*>(&source), &sourceLength);
        if (received < 0)
            return; // nothing more waiting, or the socket failed
        const uint32_t from = ntohl(source.sin_addr.s_addr);
        if (static_cast<size_t>(received) > receiveBuffer_.size()) {
            if (log_)
                log_->writeError("%s: Message too large. Got: %zd bytes, buffer: %zu. Skipping response\n",
                                 kBroadcastName, received, receiveBuffer_.size());
            continue;
        }
        if (static_cast<uint32_t>(received) != expectedAnswerSize) {
            if (log_)
                log_->writeError("%s: Wrong message size. Got: %d bytes, expected: %d. Skipping response\n",
                                 kBroadcastName, static_cast<int>(received),
                                 static_cast<int>(expectedAnswerSize));
            continue;
        }
        if (received < static_cast<ssize_t>(kHeaderSize))
            continue; // an expected size below a header: nothing to check
        const uint16_t status = ReadBigEndian16(&receiveBuffer_[0]);
        const uint16_t answer = ReadBigEndian16(&receiveBuffer_[2]);
        const uint16_t length = ReadBigEndian16(&receiveBuffer_[4]);
        const uint16_t ackId = ReadBigEndian16(&receiveBuffer_[6]);
        if (ackId != pending.requestId) {
            if (log_)
                log_->writeError("%s: Wrong ack_id. Got: %d, expected: %d. Skipping response\n",
                                 kBroadcastName, ackId, pending.requestId);
            continue;
        }
        if (answer != expectedAnswer) {
            if (log_)
                log_->writeError("%s: Wrong response. Got: %d, expected: %d. Skipping response\n",
                                 kBroadcastName, answer, expectedAnswer);
            continue;
        }
        if (status != 0) {
            if (log_)
                log_->writeError("%s: Error status 0x%04x in the acknowledge. Skipping response\n",
                                 kBroadcastName, status);
            continue;
        }
        if (length != received - static_cast<ssize_t>(kHeaderSize)) {
            if (log_)
                log_->writeError("%s: Wrong length field. Got: %d, expected: %d. Skipping response\n",
                                 kBroadcastName, length, static_cast<int>(received - kHeaderSize));
            continue;
        }
        const bool onSubnet = mask != 0 ? (from & mask) == (base & mask) : from == target.destination;
        if (!onSubnet) {
            if (log_)
                log_->writeError(
                    "%s: Answer from %s, outside the sending adapter's subnet. Skipping response\n",
                    kBroadcastName, IPv4ToString(from).c_str());
            continue;
        }
        // An answer to the limited broadcast may come from any network on the
        // wire; it counts when the device is reachable from the adapter.
        if (target.destination == kLimitedBroadcast && SendARPRequest(target.adapterIP, IPv4ToString(from))) {
            if (log_)
                log_->writeError("%s: %s does not answer ARP from %s. Skipping response\n", kBroadcastName,
                                 IPv4ToString(from).c_str(), target.adapterIP.c_str());
            continue;
        }
        ReceivedAnswer accepted;
        accepted.data.assign(receiveBuffer_.begin(), receiveBuffer_.begin() + received);
        accepted.source = source;
        answers.push_back(std::move(accepted));
    }
}

void AppendDiscoveryRecords(const std::vector<ReceivedAnswer>& answers,
                            std::vector<DiscoveryRecord>& records) {
    for (const ReceivedAnswer& answer : answers) {
        if (answer.data.size() != kDiscoveryAnswerSize)
            continue;
        const DiscoveryRecord record = MakeRecord(answer);
        const uint64_t mac = record.mac();
        if (std::none_of(records.begin(), records.end(),
                         [mac](const DiscoveryRecord& r) { return r.mac() == mac; }))
            records.push_back(record);
    }
}

void DiscoverDevices(GigEVisionClient& client, std::vector<DiscoveryRecord>& records,
                     uint32_t waitMilliseconds, const std::string& ip, const std::string& mask,
                     bool alsoLimited) {
    records.clear();
    if (ip.empty() || mask.empty())
        throw EGigEInvalidInputData("Either the IP or netmask needed for this call is empty", -1);
    const uint32_t directed = IPStringToHostOrder(ip) | ~IPStringToHostOrder(mask);
    std::vector<BroadcastTarget> targets{{ip, mask, {}, directed}};
    std::vector<uint8_t> flagValues{kFlagAcknowledge};
    if (alsoLimited) {
        targets.push_back({ip, mask, {}, kLimitedBroadcast});
        flagValues.push_back(kFlagAcknowledge | kFlagBroadcastAcknowledge);
    }
    std::vector<ReceivedAnswer> answers;
    for (uint8_t flags : flagValues) {
        client.Broadcast(targets, answers, kDiscoveryAnswerSize, kDiscoveryCommand, waitMilliseconds, flags);
        AppendDiscoveryRecords(answers, records);
    }
}

} // namespace zk::GigEVision
