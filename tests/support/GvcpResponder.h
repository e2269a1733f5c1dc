// A GigE Vision device's control channel for tests: answers DISCOVERY on
// UDP port 3956 of one loopback address (or of every address, inside a
// network namespace of the test's own), as a device does or, on demand,
// with one fault.
//
// Thread safety: the responder runs its own thread; its methods may be
// called from any thread.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zktest {

// What the device says about itself. Addresses in host order.
struct GvcpDevice {
    uint16_t versionMajor = 2;
    uint16_t versionMinor = 0;
    uint32_t deviceMode = 0x80000000u; // a transmitter, big-endian registers
    uint64_t mac = 0x0000'0c0f'1e2d'3c4bull;
    uint32_t supportedIPConfig = 0x80000007u;
    uint32_t currentIPConfig = 0x80000006u;
    uint32_t ip = 0;
    uint32_t subnetMask = 0xFF000000u;
    uint32_t gateway = 0;
    std::string manufacturerName = "Testwerk";
    std::string modelName = "TW-100";
    std::string deviceVersion = "1.2.3";
    std::string manufacturerInfo = "built for the discovery tests";
    std::string serialNumber = "SN0001";
    std::string userDefinedName = "left";
};

enum class GvcpFault {
    None,
    WrongSize,        // the answer cut or padded to `answerSize` bytes, length field to match
    WrongAckId,       // the request's id + 1
    OldAckId,         // the id of the request before (the request's own for the first)
    WrongAnswer,      // answer code 5 instead of 3
    ErrorStatus,      // status 0x8006, everything else as usual
    WrongLengthField, // the header's length says 200 bytes
    Duplicate,        // every answer twice
    Late,             // answers withheld until releaseLate()
    Silent,           // no answer
    UnterminatedTexts // every text field filled to its width, no NUL
};

// One command as the responder received it.
struct GvcpRequest {
    std::vector<uint8_t> bytes;
    uint32_t destination = 0; // the address it was sent to (host order)
    uint32_t source = 0;
    uint16_t sourcePort = 0;
    uint8_t flags() const { return bytes.size() > 1 ? bytes[1] : 0; }
    uint16_t command() const { return bytes.size() > 3 ? uint16_t((bytes[2] << 8) | bytes[3]) : 0; }
    uint16_t requestId() const { return bytes.size() > 7 ? uint16_t((bytes[6] << 8) | bytes[7]) : 0; }
};

class GvcpResponder {
public:
    struct Options {
        // The address to listen on; 0 listens on every address (shared with
        // other responders of the process), which is how broadcasts reach it.
        uint32_t listenAddress = 0;
        // The address answers come from; 0: the listen address.
        uint32_t replyFrom = 0;
        GvcpDevice device;
        GvcpFault fault = GvcpFault::None;
        size_t answerSize = 256; // for GvcpFault::WrongSize
        int lengthField = -1; // for GvcpFault::WrongSize: what the header's length says (-1: the datagram's)
    };

    explicit GvcpResponder(const Options& options);
    ~GvcpResponder();
    GvcpResponder(const GvcpResponder&) = delete;
    GvcpResponder& operator=(const GvcpResponder&) = delete;

    // Empty when the responder listens; otherwise why not.
    const std::string& error() const { return error_; }

    // Waits until `count` commands have been handled (answered, withheld or
    // ignored as the fault says); false when that takes longer than 20 s.
    bool waitForRequests(size_t count);
    std::vector<GvcpRequest> requests() const;
    // Sends the answers withheld by GvcpFault::Late.
    void releaseLate();

    // The DISCOVERY acknowledge a sound device sends.
    static std::array<uint8_t, 256> DiscoveryAnswer(const GvcpDevice& device, uint16_t ackId);

private:
    struct Pending {
        std::vector<uint8_t> bytes;
        uint32_t address;
        uint16_t port;
    };
    void run();
    void handle(const GvcpRequest& request);
    void send(const Pending& answer);

    Options options_;
    std::string error_;
    int listenSocket_ = -1;
    int replySocket_ = -1;
    int wakePipe_[2] = {-1, -1};
    mutable std::mutex mutex_;
    std::condition_variable handled_;
    std::vector<GvcpRequest> requests_;
    std::vector<Pending> withheld_;
    uint16_t previousId_ = 0;
    std::thread thread_;
};

// Host-order address of a dotted text (0 for a text that is not one).
uint32_t Ipv4(const std::string& text);

} // namespace zktest
