// Redirect rules.
#include <gtest/gtest.h>

#include <string>

#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

// The redirect tests make several round trips each, so they get more time than the single-request
// tests.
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

TEST(HttpRedirects, AtMostTenAreFollowed) {
    // A chain /r0 -> /r1 -> ... -> /r11 that ends with a page.
    TestHttpServer server;
    // The loop creates eleven redirects, /r0 to /r10, each pointing to the next path. /r11 serves
    // the page.
    for (int i = 0; i < 11; ++i)
        server.Redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
    server.Serve("/r11", "end of the chain");
    CHTTPBase sink;
    QString text;
    // Starting at /r1 takes ten redirects to reach /r11, which is exactly the limit.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/r1"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("end of the chain"));

    // The request log is cleared, so the count below covers only the second fetch.
    server.ClearRequests();
    QString refused = QStringLiteral("before");
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/r0"), refused, false), HTTP_FAILED);
    EXPECT_EQ(refused, QStringLiteral("before"));
    // The requests to /r0 through /r10 make eleven. The eleventh redirect, pointing to /r11, is
    // refused, and the call fails with the target untouched.
    EXPECT_EQ(server.Requests().size(), 11u);  // /r0 and ten redirects, never the eleventh
    EXPECT_TRUE(server.RequestsTo("/r11").empty());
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

// The camera demands Basic credentials and then redirects to the other server, named by
// "localhost". The other server also demands credentials, so a follow without them ends in
// HTTP_UNAUTHORIZED.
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
    // The credentials did reach the camera, so their absence at the other server comes from the
    // change of host.
    EXPECT_FALSE(camera.RequestsTo("/cgi").back().Header("Authorization").empty());
    ASSERT_FALSE(other.Requests().empty());  // the redirect was followed ...
    for (const RecordedRequest& request : other.Requests())
        EXPECT_EQ(request.HeaderCount("Authorization"), 0);  // ... without the credentials
}

}  // namespace
