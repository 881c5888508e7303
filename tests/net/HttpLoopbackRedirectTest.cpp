// Redirects toward this machine's loopback, inside the tool namespace of scripts/netns/netns.sh,
// where the server has an address of its own that is not on loopback. Skips without the harness.
#include <gtest/gtest.h>

#include "NetnsTestEnv.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

int Fetch(const QString& url, QString& body) {
    CHTTPBase sink;
    return HttpFetch(kTimeoutMs, sink, {}, {}, url, body, false);
}

TEST(HttpLoopbackRedirect, OnlyAServerOnThisMachineMayLeadThere) {
    NetnsTestEnv env;
    QString skipReason;
    if (!ReadNetnsTestEnv(env, skipReason)) GTEST_SKIP() << skipReason.toStdString();
    ClearProxyEnvironment();

    TestHttpServer local;  // a service on 127.0.0.1, such as a local SSH port
    local.Serve("/secret", QByteArray("local service"));
    TestHttpServer remote(env.toolAddress.toStdString());
    remote.Serve("/plain", QByteArray("remote image"));
    const std::string localUrl = local.Url(QStringLiteral("/secret")).toStdString();
    remote.Redirect("/to-loopback", localUrl);
    remote.Redirect("/to-localhost", local.Url(QStringLiteral("/secret"), "localhost").toStdString());
    remote.Redirect("/to-any", local.Url(QStringLiteral("/secret"), "0.0.0.0").toStdString());
    remote.Redirect("/to-itself", remote.Url(QStringLiteral("/plain"), env.toolAddress).toStdString());
    local.Redirect("/local-hop", localUrl);

    QString body;
    for (const char* path : {"/to-loopback", "/to-localhost", "/to-any"}) {
        EXPECT_EQ(Fetch(remote.Url(QString::fromLatin1(path), env.toolAddress), body), HTTP_FAILED)
            << path;
    }
    EXPECT_EQ(local.RequestsTo("/secret").size(), 0u);

    // A server that is not on loopback keeps its other redirects, and one on loopback all of
    // its own.
    ASSERT_EQ(Fetch(remote.Url(QStringLiteral("/to-itself"), env.toolAddress), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("remote image"));
    ASSERT_EQ(Fetch(local.Url(QStringLiteral("/local-hop")), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("local service"));
}

}  // namespace
