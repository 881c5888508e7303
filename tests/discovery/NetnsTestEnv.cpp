/*
 * Reads the variables that netns.sh sets into a NetnsTestEnv and decides whether discovery tests
 * may run here; it can also add a default route inside the namespace. ReadNetnsTestEnv fills every
 * field first. It then refuses when either namespace name is empty or when the process is still in
 * the machine's own network namespace, and only a true result lets a test send traffic.
 */
#include "NetnsTestEnv.h"

#include <QProcess>
#include <cstdio>

#include "../../tools/camsim/NetnsGuard.h"

bool ReadNetnsTestEnv(NetnsTestEnv& env, QString& skipReason) {
    env.toolNamespace = qEnvironmentVariable("FUT_NETNS_TOOL");
    env.camsNamespace = qEnvironmentVariable("FUT_NETNS_CAMS");
    env.interfaceName = qEnvironmentVariable("FUT_NETNS_IFACE");
    env.toolAddress = qEnvironmentVariable("FUT_NETNS_TOOL_ADDR");
    // Space-separated lists with empty parts skipped, so doubled spaces or an unset variable give
    // no empty entries.
    env.camAddresses = qEnvironmentVariable("FUT_NETNS_CAM_ADDRS").split(u' ', Qt::SkipEmptyParts);
    env.farNamespace = qEnvironmentVariable("FUT_NETNS_FAR");
    env.farAddresses = qEnvironmentVariable("FUT_NETNS_FAR_ADDRS").split(u' ', Qt::SkipEmptyParts);
    if (env.toolNamespace.isEmpty() || env.camsNamespace.isEmpty()) {
        skipReason =
            QStringLiteral("not started through scripts/netns/netns.sh (needs root and ip netns)");
        return false;
    }
    // Set variables are not enough on their own: a process can inherit them outside the harness,
    // so the namespace itself is checked before anything is allowed to search.
    if (!camsim::InPrivateNetworkNamespace()) {
        skipReason = QStringLiteral(
            "harness variables set, but this is the machine's own network namespace");
        return false;
    }
    return true;
}

bool AddNamespaceDefaultRoute(const NetnsTestEnv& env) {
    // Uses replace rather than add, so a default route that already exists does not make the
    // command fail.
    if (QProcess::execute(QStringLiteral("ip"),
                          {"route", "replace", "default", "dev", env.interfaceName}) == 0)
        return true;
    std::fprintf(stderr, "could not add the namespace's default route\n");
    return false;
}
