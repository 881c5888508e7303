/*
 * Lists up, non-loopback interfaces with their first IPv4 address by walking the getifaddrs list.
 * Each address is converted both to dotted text and to host byte order.
 */
#include "platform/NetworkAdapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

QList<NetworkAdapter> EnumerateUpIpv4Adapters() {
    QList<NetworkAdapter> adapters;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return adapters;
    for (ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        // Entries with no address or of another family, such as IPv6, are skipped.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
        if (!(entry->ifa_flags & IFF_UP) || (entry->ifa_flags & IFF_LOOPBACK)) continue;
        const QString name = QString::fromLocal8Bit(entry->ifa_name);
        bool seen = false;
        for (const NetworkAdapter& known : adapters) seen = seen || known.name == name;
        if (seen) continue;  // first IPv4 address of each interface only
        const auto* in = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
        const uint32_t host = ntohl(in->sin_addr.s_addr);
        if (host == 0) continue;
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        adapters.append({name, QString::fromLatin1(text), host});
    }
    freeifaddrs(list);
    return adapters;
}
