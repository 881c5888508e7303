#pragma once

#include <QList>
#include <QString>
#include <cstdint>

struct NetworkAdapter {
    QString name;
    QString address;       // dotted IPv4 text
    uint32_t addressHost;  // the same address in host byte order
};

// Interfaces that are up and not loopback, with the first IPv4 address of each; 0.0.0.0 is
// skipped. Order follows the system's interface list.
QList<NetworkAdapter> EnumerateUpIpv4Adapters();
