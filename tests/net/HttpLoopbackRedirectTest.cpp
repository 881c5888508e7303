// Redirects toward this machine, inside the namespaces of scripts/netns/netns.sh: a "remote"
// server runs in the cameras' namespace (another machine as far as the tool can tell), while
// the services it points at run in the tool's namespace, on loopback and on the tool's own LAN
// address. Skips without the harness.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "NetnsTestEnv.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

// A request of the firmware server's kind: verified (plain http here), and free to follow a
// redirect to another address (a camera request never leaves its first address at all).
int Fetch(const QString& url, QString& body) {
    CHTTPBase sink;
    return HttpFetch(kTimeoutMs, sink, {}, {}, url, body, true);
}

// A server whose sockets live in the named network namespace: it is made on a thread that
// enters that namespace (the server's own thread inherits it).
std::unique_ptr<TestHttpServer> ServerInNamespace(const QString& name, const QString& address) {
    std::unique_ptr<TestHttpServer> server;
    std::thread([&] {
        const QByteArray path = "/var/run/netns/" + name.toUtf8();
        const int fd = open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        const bool entered = setns(fd, CLONE_NEWNET) == 0;
        close(fd);
        if (entered) server = std::make_unique<TestHttpServer>(address.toStdString());
    }).join();
    return server;
}

TEST(HttpLocalRedirect, OnlyAServerOnThisMachineMayLeadThere) {
    NetnsTestEnv env;
    QString skipReason;
    if (!ReadNetnsTestEnv(env, skipReason)) GTEST_SKIP() << skipReason.toStdString();
    ASSERT_FALSE(env.camAddresses.isEmpty()) << "the harness gives no camera address";
    ClearProxyEnvironment();

    // Services of this machine: one on loopback (an SSH port, say), one on the LAN address.
    TestHttpServer loopback;
    loopback.Serve("/secret", QByteArray("loopback service"));
    TestHttpServer lan(env.toolAddress.toStdString());
    lan.Serve("/secret", QByteArray("LAN service"));
    const QString lanSecret = lan.Url(QStringLiteral("/secret"), env.toolAddress);

    const QString remoteAddress = env.camAddresses.first();
    auto remote = ServerInNamespace(env.camsNamespace, remoteAddress);
    ASSERT_TRUE(remote) << "cannot enter " << env.camsNamespace.toStdString();
    remote->Serve("/plain", QByteArray("remote image"));
    // Another machine beside it (the cameras' namespace has 10.77.0.2 too).
    auto mirror = ServerInNamespace(env.camsNamespace, QStringLiteral("10.77.0.2"));
    ASSERT_TRUE(mirror);
    mirror->Serve("/plain", QByteArray("mirror image"));
    remote->Redirect("/to-mirror",
                     mirror->Url(QStringLiteral("/plain"), QStringLiteral("10.77.0.2")).toStdString());
    remote->Redirect("/to-loopback", loopback.Url(QStringLiteral("/secret")).toStdString());
    remote->Redirect("/to-localhost",
                     loopback.Url(QStringLiteral("/secret"), "localhost").toStdString());
    remote->Redirect("/to-any", loopback.Url(QStringLiteral("/secret"), "0.0.0.0").toStdString());
    remote->Redirect("/to-lan", lanSecret.toStdString());
    remote->Redirect("/to-itself",
                     remote->Url(QStringLiteral("/plain"), remoteAddress).toStdString());
    loopback.Redirect("/local-hop", loopback.Url(QStringLiteral("/secret")).toStdString());
    lan.Redirect("/lan-to-loopback", loopback.Url(QStringLiteral("/secret")).toStdString());

    QString body;
    for (const char* path : {"/to-loopback", "/to-localhost", "/to-any", "/to-lan"}) {
        EXPECT_EQ(Fetch(remote->Url(QString::fromLatin1(path), remoteAddress), body), HTTP_FAILED)
            << path;
    }
    EXPECT_EQ(loopback.RequestsTo("/secret").size(), 0u);
    EXPECT_EQ(lan.RequestsTo("/secret").size(), 0u);

    // A server elsewhere keeps its other redirects, to itself or to another machine; one on this
    // machine, loopback or LAN, all of its own.
    ASSERT_EQ(Fetch(remote->Url(QStringLiteral("/to-itself"), remoteAddress), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("remote image"));
    ASSERT_EQ(Fetch(remote->Url(QStringLiteral("/to-mirror"), remoteAddress), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("mirror image"));
    ASSERT_EQ(Fetch(loopback.Url(QStringLiteral("/local-hop")), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("loopback service"));
    ASSERT_EQ(Fetch(lan.Url(QStringLiteral("/lan-to-loopback"), env.toolAddress), body), HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("loopback service"));
}

}  // namespace
