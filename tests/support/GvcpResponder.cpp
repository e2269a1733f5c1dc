#include "GvcpResponder.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace zktest {
namespace {

constexpr uint16_t kPort = 3956;

void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
void Put32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
// At most `width` - 1 characters, so the field keeps its NUL.
void PutText(uint8_t* p, const std::string& text, size_t width) {
    std::memcpy(p, text.data(), std::min(text.size(), width - 1));
}

sockaddr_in Address(uint32_t hostOrder, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(hostOrder);
    return a;
}

// Text field offsets and widths of the acknowledge.
constexpr std::pair<size_t, size_t> kTextFields[] = {{80, 32},  {112, 32}, {144, 32},
                                                     {176, 48}, {224, 16}, {240, 16}};

} // namespace

uint32_t Ipv4(const std::string& text) {
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1 ? ntohl(a.s_addr) : 0;
}

std::array<uint8_t, 256> GvcpResponder::DiscoveryAnswer(const GvcpDevice& d, uint16_t ackId) {
    std::array<uint8_t, 256> a{};
    uint8_t* p = a.data();
    Put16(p + 0, 0);   // success
    Put16(p + 2, 3);   // DISCOVERY_ACK
    Put16(p + 4, 248); // payload length
    Put16(p + 6, ackId);
    Put16(p + 8, d.versionMajor);
    Put16(p + 10, d.versionMinor);
    Put32(p + 12, d.deviceMode);
    Put16(p + 18, uint16_t(d.mac >> 32));
    Put32(p + 20, uint32_t(d.mac));
    Put32(p + 24, d.supportedIPConfig);
    Put32(p + 28, d.currentIPConfig);
    Put32(p + 44, d.ip);
    Put32(p + 60, d.subnetMask);
    Put32(p + 76, d.gateway);
    const std::string* texts[] = {&d.manufacturerName, &d.modelName,    &d.deviceVersion,
                                  &d.manufacturerInfo, &d.serialNumber, &d.userDefinedName};
    for (size_t i = 0; i < 6; ++i)
        PutText(p + kTextFields[i].first, *texts[i], kTextFields[i].second);
    return a;
}

GvcpResponder::GvcpResponder(const Options& options)
    : options_(options) {
    if (::pipe2(wakePipe_, O_CLOEXEC) != 0) {
        error_ = "pipe: " + std::string(std::strerror(errno));
        return;
    }
    listenSocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (options_.listenAddress == 0)
        ::setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::setsockopt(listenSocket_, IPPROTO_IP, IP_PKTINFO, &on, sizeof on);
    const sockaddr_in local = Address(options_.listenAddress, kPort);
    if (::bind(listenSocket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error_ = "bind to port 3956: " + std::string(std::strerror(errno));
        return;
    }
    const uint32_t from = options_.replyFrom ? options_.replyFrom : options_.listenAddress;
    if (from == options_.listenAddress) {
        replySocket_ = ::dup(listenSocket_);
    } else {
        replySocket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        const sockaddr_in source = Address(from, 0);
        if (::bind(replySocket_, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0) {
            error_ = "bind of the answering socket: " + std::string(std::strerror(errno));
            return;
        }
    }
    thread_ = std::thread([this] { run(); });
}

GvcpResponder::~GvcpResponder() {
    if (thread_.joinable()) {
        (void)!::write(wakePipe_[1], "x", 1);
        thread_.join();
    }
    for (int fd : {listenSocket_, replySocket_, wakePipe_[0], wakePipe_[1]})
        if (fd >= 0)
            ::close(fd);
}

bool GvcpResponder::waitForRequests(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return handled_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
}

std::vector<GvcpRequest> GvcpResponder::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void GvcpResponder::releaseLate() {
    std::vector<Pending> answers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        answers.swap(withheld_);
    }
    for (const Pending& answer : answers)
        send(answer);
}

void GvcpResponder::send(const Pending& answer) {
    const sockaddr_in to = Address(answer.address, answer.port);
    (void)::sendto(replySocket_, answer.bytes.data(), answer.bytes.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

void GvcpResponder::run() {
    std::vector<uint8_t> buffer(2048);
    for (;;) {
        pollfd fds[2] = {{listenSocket_, POLLIN, 0}, {wakePipe_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        sockaddr_in source{};
        iovec iov{buffer.data(), buffer.size()};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
        msghdr message{};
        message.msg_name = &source;
        message.msg_namelen = sizeof source;
        message.msg_iov = &iov;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(listenSocket_, &message, 0);
        if (n < 0)
            continue;
        GvcpRequest request;
        request.bytes.assign(buffer.begin(), buffer.begin() + n);
        request.source = ntohl(source.sin_addr.s_addr);
        request.sourcePort = ntohs(source.sin_port);
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_PKTINFO) {
                in_pktinfo info{};
                std::memcpy(&info, CMSG_DATA(c), sizeof info);
                request.destination = ntohl(info.ipi_addr.s_addr);
            }
        handle(request);
    }
}

void GvcpResponder::handle(const GvcpRequest& request) {
    const bool discovery = request.bytes.size() >= 8 && request.bytes[0] == 0x42 && request.command() == 2;
    const uint16_t id = request.requestId();
    const uint16_t previous = previousId_ ? previousId_ : id;
    previousId_ = id;
    std::vector<Pending> answers;
    if (discovery && options_.fault != GvcpFault::Silent) {
        uint16_t ackId = id;
        if (options_.fault == GvcpFault::WrongAckId)
            ackId = uint16_t(id + 1) ? uint16_t(id + 1) : 1;
        if (options_.fault == GvcpFault::OldAckId)
            ackId = previous;
        const auto answer = DiscoveryAnswer(options_.device, ackId);
        Pending pending{std::vector<uint8_t>(answer.begin(), answer.end()), request.source,
                        request.sourcePort};
        uint8_t* p = pending.bytes.data();
        switch (options_.fault) {
        case GvcpFault::WrongAnswer:
            Put16(p + 2, 5);
            break;
        case GvcpFault::ErrorStatus:
            Put16(p + 0, 0x8006);
            break;
        case GvcpFault::WrongLengthField:
            Put16(p + 4, 200);
            break;
        case GvcpFault::UnterminatedTexts:
            for (const auto& [offset, width] : kTextFields)
                for (size_t i = 0; i < width; ++i)
                    p[offset + i] = uint8_t('A' + (offset + i) % 26);
            break;
        default:
            break;
        }
        if (options_.fault == GvcpFault::WrongSize) {
            // The header's length agrees with the datagram, as a device's
            // answer to another command would have it.
            const size_t length = options_.answerSize >= 8 ? options_.answerSize - 8 : 0;
            Put16(p + 4, uint16_t(options_.lengthField >= 0 ? size_t(options_.lengthField) : length));
            pending.bytes.resize(options_.answerSize, 0xEE);
        }
        answers.push_back(pending);
        if (options_.fault == GvcpFault::Duplicate)
            answers.push_back(pending);
    }
    if (options_.fault == GvcpFault::Late) {
        std::lock_guard<std::mutex> lock(mutex_);
        withheld_.insert(withheld_.end(), answers.begin(), answers.end());
        answers.clear();
    }
    for (const Pending& answer : answers)
        send(answer);
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(request);
    handled_.notify_all();
}

} // namespace zktest
