/*
 * Wraps one IPv4 datagram descriptor in fd_, converting host-order addresses with htonl and ntohl
 * at each system call. Open must come first, since the setters, Bind, JoinGroup, SendTo and
 * Receive all act on fd_, and Open closes any descriptor already held. Receiving pairs
 * WaitReadable, which blocks in poll, with a Receive that never blocks. ParseIpv4 and
 * InterfaceIndex turn text into the address and the interface index that the other calls take.
 */
#include "discovery/UdpSocket.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
sockaddr_in MakeAddress(uint32_t address, uint16_t port) {
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(address);
    sa.sin_port = htons(port);
    return sa;
}
}  // namespace

UdpSocket::~UdpSocket() { Close(); }

bool UdpSocket::Open() {
    // Closing first lets Open be called again without leaking the previous descriptor;
    // SOCK_CLOEXEC keeps the descriptor out of programs started through exec.
    Close();
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    return fd_ >= 0;
}

void UdpSocket::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Resetting to -1 means the destructor or a second Close never closes a number the system may
    // since have reused.
    fd_ = -1;
}

bool UdpSocket::SetReuseAddress() {
    const int on = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) == 0;
}

bool UdpSocket::SetReceiveBuffer(int bytes) {
    return ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes) == 0;
}

bool UdpSocket::SetBroadcast() {
    const int on = 1;
    return ::setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) == 0;
}

bool UdpSocket::SetMulticastLoop(bool enabled) {
    const unsigned char value = enabled ? 1 : 0;
    return ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_LOOP, &value, sizeof value) == 0;
}

bool UdpSocket::SetMulticastTtl(int ttl) {
    return ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_TTL, &ttl, sizeof ttl) == 0;
}

bool UdpSocket::SetMulticastInterface(uint32_t interfaceAddress) {
    in_addr in{};
    in.s_addr = htonl(interfaceAddress);
    return ::setsockopt(fd_, IPPROTO_IP, IP_MULTICAST_IF, &in, sizeof in) == 0;
}

bool UdpSocket::JoinGroup(uint32_t groupAddress, uint32_t interfaceAddress) {
    ip_mreq request{};
    request.imr_multiaddr.s_addr = htonl(groupAddress);
    request.imr_interface.s_addr = htonl(interfaceAddress);
    if (::setsockopt(fd_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) == 0)
        return true;
    return errno == EADDRINUSE;  // already a member on this interface (a second run)
}

bool UdpSocket::Bind(uint32_t address, uint16_t port) {
    const sockaddr_in sa = MakeAddress(address, port);
    return ::bind(fd_, reinterpret_cast<const sockaddr*>(&sa), sizeof sa) == 0;
}

bool UdpSocket::SendTo(const char* data, int length, uint32_t address, uint16_t port,
                       unsigned interfaceIndex) {
    // A negative length is refused before the cast to size_t would turn it into a huge one.
    if (length < 0) return false;
    sockaddr_in sa = MakeAddress(address, port);
    iovec io{const_cast<char*>(data), static_cast<size_t>(length)};
    msghdr message{};
    message.msg_name = &sa;
    message.msg_namelen = sizeof sa;
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    // The buffer is aligned and zeroed because the CMSG macros write a header and its payload into
    // it in place.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    // With index 0 no control message is sent and the routing table picks the interface;
    // InterfaceIndex returns 0 for an unknown name, which also lands here.
    if (interfaceIndex != 0) {
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        cmsghdr* header = CMSG_FIRSTHDR(&message);
        header->cmsg_level = IPPROTO_IP;
        header->cmsg_type = IP_PKTINFO;
        header->cmsg_len = CMSG_LEN(sizeof(in_pktinfo));
        in_pktinfo info{};
        info.ipi_ifindex = static_cast<int>(interfaceIndex);
        std::memcpy(CMSG_DATA(header), &info, sizeof info);
    }
    // Returns true only when the whole datagram went out; MSG_NOSIGNAL keeps a failed send from
    // raising SIGPIPE.
    return ::sendmsg(fd_, &message, MSG_NOSIGNAL) == length;
}

int UdpSocket::WaitReadable(int timeoutMs) {
    pollfd entry{fd_, POLLIN, 0};
    // A negative timeout makes poll wait until the socket becomes readable.
    const int ready = ::poll(&entry, 1, timeoutMs);
    if (ready < 0) return -1;
    return ready > 0 ? 1 : 0;  // an error condition counts too: the next Receive clears it
}

int UdpSocket::Receive(char* buffer, int capacity, uint32_t* source) {
    if (capacity <= 0) return -1;
    sockaddr_in from{};
    socklen_t fromLength = sizeof from;
    // MSG_DONTWAIT keeps Receive from blocking when the readiness reported by WaitReadable is
    // already used up; a datagram longer than capacity is cut to capacity.
    const ssize_t n = ::recvfrom(fd_, buffer, static_cast<size_t>(capacity), MSG_DONTWAIT,
                                 reinterpret_cast<sockaddr*>(&from), &fromLength);
    // Because the sender address starts zeroed, source is 0 after a failure or for a sender that
    // is not IPv4.
    if (source) *source = from.sin_family == AF_INET ? ntohl(from.sin_addr.s_addr) : 0;
    return n < 0 ? -1 : static_cast<int>(n);
}

bool ParseIpv4(const char* text, uint32_t& address) {
    in_addr in{};
    // inet_pton accepts only a full four-part dotted-decimal address, so shorthand such as "10.1"
    // is rejected.
    if (::inet_pton(AF_INET, text, &in) != 1) return false;
    address = ntohl(in.s_addr);
    return true;
}

unsigned InterfaceIndex(const char* name) { return ::if_nametoindex(name); }
