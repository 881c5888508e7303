#include "NetnsTestEnv.h"

#include "../../tools/camsim/NetnsGuard.h"

bool ReadNetnsTestEnv(NetnsTestEnv& env, QString& skipReason) {
    env.toolNamespace = qEnvironmentVariable("FUT_NETNS_TOOL");
    env.camsNamespace = qEnvironmentVariable("FUT_NETNS_CAMS");
    env.interfaceName = qEnvironmentVariable("FUT_NETNS_IFACE");
    env.toolAddress = qEnvironmentVariable("FUT_NETNS_TOOL_ADDR");
    env.camAddresses = qEnvironmentVariable("FUT_NETNS_CAM_ADDRS").split(u' ', Qt::SkipEmptyParts);
    if (env.toolNamespace.isEmpty() || env.camsNamespace.isEmpty()) {
        skipReason =
            QStringLiteral("not started through scripts/netns/netns.sh (needs root and ip netns)");
        return false;
    }
    if (!camsim::InPrivateNetworkNamespace()) {
        skipReason = QStringLiteral(
            "harness variables set, but this is the machine's own network namespace");
        return false;
    }
    return true;
}
