// A GVCP client over UDP that finds GigE Vision devices without a GenTL
// producer: it sends a command to port 3956 from one or more host adapters,
// collects the acknowledges that arrive within a fixed wait and checks them.
//
// An answer counts only when it has the expected size (and was not cut to
// fit the receive buffer), carries the request's id, the command's answer
// code and a success status, and comes from the sending adapter's subnet.
// Everything else is logged and dropped.
//
// Thread safety: broadcasts of one client are serialised by its critical
// section and block the calling thread for at least the wait. Different
// clients are independent.
#pragma once

#include "discovery/GigEVision.h"
#include "discovery/Observable.h"
#include "foundation/CCriticalSection.h"
#include "foundation/CThread.h"

#include <array>
#include <cstdint>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <utility>
#include <vector>

namespace zk {

class LogMsgWriter;
struct SocketRecord;

namespace GigEVision {

// Where one command goes.
struct BroadcastTarget {
    // The sending adapter's address as dotted text; empty: the socket is not
    // bound.
    std::string adapterIP;
    // The adapter's subnet mask as dotted text. Answers count only from a
    // source on the subnet of the adapter (of the destination when no
    // adapter is given); without a mask only from the destination itself.
    std::string subnetMask;
    std::vector<uint8_t> payload;
    // Host order; kLimitedBroadcast is the limited broadcast. A device's own
    // address makes a unicast discovery.
    uint32_t destination = 0;
};

struct ReceivedAnswer {
    std::vector<uint8_t> data; // exactly the expected answer size
    sockaddr_in source{};
};

class GigEVisionClient : public Observable<std::pair<const uint8_t*, uint64_t>> {
public:
    // `log` is not owned and may be null (no log lines). The first request id
    // is random and never 0, so that answers meant for an earlier client are
    // not taken for this one's.
    explicit GigEVisionClient(LogMsgWriter* log);
    // The same with a chosen first request id (0 becomes 1).
    GigEVisionClient(LogMsgWriter* log, uint16_t firstRequestId);
    ~GigEVisionClient() override;
    GigEVisionClient(const GigEVisionClient&) = delete;
    GigEVisionClient& operator=(const GigEVisionClient&) = delete;

    // Sends `command` with `flags` to every target, each from a fresh socket,
    // and when the flags ask for an acknowledge, waits `waitMilliseconds`
    // and collects the accepted answers in `answers` (emptied first). A
    // target whose payload exceeds 540 bytes throws EGigEPacketTooLarge.
    void Broadcast(const std::vector<BroadcastTarget>& targets, std::vector<ReceivedAnswer>& answers,
                   uint32_t expectedAnswerSize, uint16_t command, uint32_t waitMilliseconds, uint8_t flags);

    // The id the next command will carry.
    uint16_t getRequestId() const;

protected:
    // Lets the answers to the commands just sent arrive; sleeps the wait.
    virtual void waitForAnswers(uint32_t milliseconds);

private:
    struct PendingSocket;
    void collectAnswers(PendingSocket& pending, std::vector<ReceivedAnswer>& answers,
                        uint32_t expectedAnswerSize, uint16_t command);

    LogMsgWriter* log_;
    std::unique_ptr<SocketRecord> socketRecord_;
    mutable CCriticalSection lock_;
    CThread thread_;
    uint32_t requestId_;
    std::array<uint8_t, kMaxMessageSize> receiveBuffer_{};
    std::array<uint8_t, kMaxMessageSize> sendBuffer_{};
};

// Sends DISCOVERY from the adapter `ip` to its directed broadcast address
// (ip | ~mask) with flags 0x01, and with `alsoLimited` also to the limited
// broadcast, followed by a second round with flags 0x11. Fills `records`
// (emptied first) with one record per device (MAC), in the order accepted.
// An empty address or mask throws EGigEInvalidInputData (code -1).
void DiscoverDevices(GigEVisionClient& client, std::vector<DiscoveryRecord>& records,
                     uint32_t waitMilliseconds, const std::string& ip, const std::string& mask,
                     bool alsoLimited);

// Appends a record for each DISCOVERY answer whose MAC is not yet in
// `records`. The current IP address is the device's own field, or the
// answer's source address when the device leaves it 0.
void AppendDiscoveryRecords(const std::vector<ReceivedAnswer>& answers,
                            std::vector<DiscoveryRecord>& records);

} // namespace GigEVision
} // namespace zk
