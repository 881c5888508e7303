// Redirect rules and the per-host connection limit.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

TEST(HttpRedirects, SameHostRedirectIsFollowed) {
    TestHttpServer server;
    server.Redirect("/old", "/new");
    server.Serve("/new", "moved here");
    CHTTPBase sink;
    QString text;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/old"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("moved here"));
}

TEST(HttpRedirects, NeverToALocalFileOrAnotherProtocol) {
    TempDir dir;
    QFile secret(dir.File("secret.txt"));
    ASSERT_TRUE(secret.open(QIODevice::WriteOnly));
    secret.write("local secret");
    secret.close();
    TestHttpServer server;
    server.Redirect("/file", "file://" + dir.File("secret.txt").toStdString());
    server.Redirect("/ftp", "ftp://127.0.0.1/x");
    for (const char* path : {"/file", "/ftp"}) {
        CHTTPBase sink;
        QString text = QStringLiteral("before");
        EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url(path), text, false), HTTP_FAILED);
        EXPECT_EQ(text, QStringLiteral("before"));
        EXPECT_EQ(HttpGetText({}, {}, server.Url(path), text, kTimeoutMs), HTTP_FAILED);
        EXPECT_EQ(text, QStringLiteral("before"));
    }
    QString text;
    EXPECT_EQ(HttpGetText({}, {}, "file://" + dir.File("secret.txt"), text, kTimeoutMs),
              HTTP_FAILED);
    EXPECT_TRUE(text.isEmpty());
}

TEST(HttpRedirects, CredentialsAreNotSentToAnotherHost) {
    TestHttpServer camera;
    TestHttpServer other;
    Route protectedRedirect;
    protectedRedirect.auth = Route::Auth::Basic;
    protectedRedirect.user = "admin";
    protectedRedirect.password = "tovqe";
    protectedRedirect.status = 302;
    protectedRedirect.headers = {{"Location", other.Url("/grab", "localhost").toStdString()}};
    camera.Serve("/cgi", protectedRedirect);
    Route otherProtected;
    otherProtected.auth = Route::Auth::Basic;
    otherProtected.user = "admin";
    otherProtected.password = "tovqe";
    other.Serve("/grab", otherProtected);

    CHTTPBase sink;
    QString text;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "tovqe", camera.Url("/cgi"), text, false),
              HTTP_UNAUTHORIZED);
    ASSERT_FALSE(camera.RequestsTo("/cgi").empty());
    EXPECT_FALSE(camera.RequestsTo("/cgi").back().Header("Authorization").empty());
    ASSERT_FALSE(other.Requests().empty());  // the redirect was followed ...
    for (const RecordedRequest& request : other.Requests())
        EXPECT_EQ(request.HeaderCount("Authorization"), 0);  // ... without the credentials
}

TEST(HttpConnectionLimit, AtMostFiveConcurrentRequestsPerHost) {
    TestHttpServer server;
    Route slow;
    slow.body = "done";
    slow.delayMs = 400;
    server.Serve("/slow", slow);
    std::vector<int> codes(6, 1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < codes.size(); ++i) {
        threads.emplace_back([&, i] {
            QString text;
            codes[i] = i % 2 ? HttpGetText({}, {}, server.Url("/slow"), text, kTimeoutMs) : [&] {
                CHTTPBase sink;
                return HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/slow"), text, false);
            }();
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(codes, std::vector<int>(6, HTTP_OK));
    EXPECT_EQ(server.Requests().size(), 6u);
    EXPECT_EQ(server.PeakConcurrent(), 5);
}

}  // namespace
