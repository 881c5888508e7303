/*
 * Runs a UDP socket for one discovery port. Open binds it on all addresses, and Start launches a
 * thread that polls, reads each datagram and hands it to the subclass's OnDatagram. Answer queues
 * each reply on the shared DelayedSender with the answering camera's address as source. answers_
 * is reset before each datagram and counted by Answer, so the log line after OnDatagram reports
 * how many replies that datagram produced.
 */
#include "UdpResponder.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "DelayedSender.h"
#include "EventLog.h"

namespace camsim {

UdpResponder::UdpResponder(Simulation& simulation, DelayedSender& sender)
    : simulation_(simulation), sender_(sender) {}

UdpResponder::~UdpResponder() {
    // The thread is stopped before the socket is closed, so it never polls a closed descriptor.
    Stop();
    // A socket whose setup failed in Open is still open, and it is closed here too.
    if (socket_ >= 0) ::close(socket_);
}

bool UdpResponder::Open(uint16_t port, std::string& error) {
    socket_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    const int on = 1;
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(port);
    if (socket_ < 0 || ::setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::setsockopt(socket_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
        ::bind(socket_, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0) {
        // errno belongs to whichever call failed first, since the checks short-circuit.
        error = "cannot open UDP port " + std::to_string(port) + ": " + std::strerror(errno);
        return false;
    }
    port_ = port;
    // Answers with a forged source ("spoof" fault) need it; without the privilege they fail.
    ::setsockopt(socket_, SOL_IP, IP_TRANSPARENT, &on, sizeof on);
    return true;
}

void UdpResponder::Start() {
    thread_ = std::thread([this] { Run(); });
}

void UdpResponder::Stop() {
    stopping_ = true;
    if (thread_.joinable()) thread_.join();
}

void UdpResponder::Answer(const std::string& cameraAddress, const sockaddr_in& to,
                          std::string payload, int delayMs) {
    in_addr source{};
    ::inet_pton(AF_INET, cameraAddress.c_str(), &source);
    sender_.Send(socket_, source, to, std::move(payload), delayMs);
    ++answers_;
}

void UdpResponder::Run() {
    // One byte more than the largest read leaves room for the terminating NUL, so OnDatagram can
    // treat the data as a C string.
    char buffer[4097];
    while (!stopping_) {
        pollfd entry{socket_, POLLIN, 0};
        // The 200 ms poll timeout bounds how long Stop waits for the thread to notice the flag.
        if (::poll(&entry, 1, 200) <= 0) continue;
        sockaddr_in from{};
        socklen_t fromLength = sizeof from;
        // MSG_DONTWAIT keeps a read that finds nothing from blocking the stop check, and a failed
        // read is simply skipped.
        const ssize_t n = ::recvfrom(socket_, buffer, sizeof buffer - 1, MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (n < 0) continue;
        buffer[n] = '\0';
        answers_ = 0;
        OnDatagram(buffer, static_cast<int>(n), from);
        char sender[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &from.sin_addr, sender, sizeof sender);
        LogEvent("udp %d: %zd bytes from %s:%d, %d answers queued", port_, n, sender,
                 ntohs(from.sin_port), answers_);
    }
}

}  // namespace camsim
