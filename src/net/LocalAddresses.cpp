/*
 * Parses the text as IPv4 first, then IPv6, and answers whether it names this machine. Loopback
 * and unspecified addresses are judged from their bits alone, any other address by scanning the
 * interface list from getifaddrs. An IPv4-mapped IPv6 address is unwrapped and judged as IPv4.
 */
#include "net/LocalAddresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

namespace {

bool IsLoopbackOrUnspecified(const in_addr& v4) {
    const uint32_t host = ntohl(v4.s_addr);
    return (host >> 24) == 127 || host == 0;
}

bool IsInterfaceAddress(int family, const void* bytes) {
    ifaddrs* list = nullptr;
    // When the interface list cannot be read, the address counts as not this machine's.
    if (getifaddrs(&list) != 0) return false;
    bool found = false;
    // Stops at the first match; entries with no address or of the other family are skipped.
    for (const ifaddrs* entry = list; entry && !found; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        if (!address || address->sa_family != family) continue;
        if (family == AF_INET)
            found = std::memcmp(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr, bytes,
                                sizeof(in_addr)) == 0;
        else
            found = std::memcmp(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, bytes,
                                sizeof(in6_addr)) == 0;
    }
    freeifaddrs(list);
    return found;
}

bool IsThisMachineV4(const in_addr& v4) {
    return IsLoopbackOrUnspecified(v4) || IsInterfaceAddress(AF_INET, &v4);
}

}  // namespace

bool IsAddressOfThisMachine(const char* ip) {
    in_addr v4{};
    if (inet_pton(AF_INET, ip, &v4) == 1) return IsThisMachineV4(v4);
    in6_addr v6{};
    // Text that is neither IPv4 nor IPv6, such as a host name, is not this machine.
    if (inet_pton(AF_INET6, ip, &v6) != 1) return false;
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return true;
    if (IN6_IS_ADDR_V4MAPPED(&v6)) {
        // The last four bytes of ::ffff:a.b.c.d hold the IPv4 address in network order, as in_addr
        // expects.
        std::memcpy(&v4, &v6.s6_addr[12], sizeof v4);
        return IsThisMachineV4(v4);
    }
    return IsInterfaceAddress(AF_INET6, &v6);
}
