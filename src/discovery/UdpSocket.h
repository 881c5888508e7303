#pragma once

#include <cstdint>

// A thin POSIX UDP socket for the search workers: one socket per run, closed by its owner.
// Addresses are IPv4 in host byte order. Every call returns false (or -1) on failure.
class UdpSocket {
public:
    UdpSocket() = default;
    ~UdpSocket();
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;

    bool Open();
    void Close();
    bool IsOpen() const { return fd_ >= 0; }

    bool SetReuseAddress();
    // Asks for a larger receive queue; the system may grant less.
    bool SetReceiveBuffer(int bytes);
    bool SetBroadcast();
    bool SetMulticastLoop(bool enabled);
    bool SetMulticastTtl(int ttl);
    bool SetMulticastInterface(uint32_t interfaceAddress);
    bool JoinGroup(uint32_t groupAddress, uint32_t interfaceAddress);
    bool Bind(uint32_t address, uint16_t port);

    // Sends out of the interface `interfaceIndex` when it is not 0; that keeps a limited
    // broadcast on the adapter it is meant for.
    bool SendTo(const char* data, int length, uint32_t address, uint16_t port,
                unsigned interfaceIndex = 0);
    // 1 readable, 0 time-out, -1 failure.
    int WaitReadable(int timeoutMs);
    // Bytes received (at most capacity), or -1.
    int Receive(char* buffer, int capacity, uint32_t* source = nullptr);

private:
    int fd_ = -1;
};

// Dotted IPv4 text to host byte order; false for anything else.
bool ParseIpv4(const char* text, uint32_t& address);
unsigned InterfaceIndex(const char* name);
