/*
 * Reports the machine as online only when an up, non-loopback interface has an IPv4 address and
 * the kernel's IPv4 route table holds a default route. One static instance serves the whole
 * process.
 */
#include "platform/Connectivity.h"

#include <QFile>

#include "platform/NetworkAdapters.h"

namespace {

// /proc/net/route lists the IPv4 routes; a destination of 00000000 is the default route.
bool HasDefaultRoute() {
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly)) return false;
    routes.readLine();  // header
    while (!routes.atEnd()) {
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // fields[1] is the destination column; a route table that cannot be read counts as no
        // route.
        if (fields.size() > 2 && fields[1] == "00000000") return true;
    }
    return false;
}

bool HasUsableInterface() { return !EnumerateUpIpv4Adapters().isEmpty(); }

class RouteConnectivity : public IConnectivity {
public:
    bool IsConnected() override { return HasUsableInterface() && HasDefaultRoute(); }
};

}  // namespace

IConnectivity& SystemConnectivity() {
    static RouteConnectivity instance;
    return instance;
}
