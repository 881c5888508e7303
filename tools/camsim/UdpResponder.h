#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

namespace camsim {

class DelayedSender;
struct Simulation;

// Base of the discovery responders: one UDP socket on a well-known port, a receive thread, and
// the answers of every camera that takes part sent through the shared DelayedSender.
class UdpResponder {
public:
    UdpResponder(Simulation& simulation, DelayedSender& sender);
    virtual ~UdpResponder();

    bool Open(uint16_t port, std::string& error);
    void Start();
    void Stop();

protected:
    virtual void OnDatagram(const char* data, int length, const sockaddr_in& from) = 0;
    void Answer(const std::string& cameraAddress, const sockaddr_in& to, std::string payload,
                int delayMs);

    Simulation& simulation_;
    int socket_ = -1;
    uint16_t port_ = 0;

private:
    void Run();

    DelayedSender& sender_;
    int answers_ = 0;  // queued for the datagram being answered (receive thread only)
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace camsim
