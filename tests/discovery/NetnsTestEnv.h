#pragma once

#include <QString>
#include <QStringList>

// The namespaces that scripts/netns/netns.sh made for this test run.
struct NetnsTestEnv {
    QString toolNamespace;
    QString camsNamespace;
    QString interfaceName;  // the tool namespace's only interface
    QString toolAddress;
    QStringList camAddresses;
    // The subnet behind a router (netns.sh --far-cams): empty without it.
    QString farNamespace;
    QStringList farAddresses;
};

// True when this process runs inside the harness's tool namespace. Otherwise `skipReason` says
// why not; tests that send discovery traffic must skip then, so they never search on the
// machine's own interfaces.
bool ReadNetnsTestEnv(NetnsTestEnv& env, QString& skipReason);

// The machine looks connected only with a default route: adds one to the harness's tool
// namespace, leading nowhere beyond the namespaces. False (with a message on stderr) when it
// could not be added.
bool AddNamespaceDefaultRoute(const NetnsTestEnv& env);
