// The three request operations against a local server: what goes on the wire, how the body
// reaches the sink, and the result codes.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QElapsedTimer>
#include <algorithm>
#include <functional>

#include "RecordingSink.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

// Time-out for every call that is not itself about time-outs. It is generous, so a local server
// never reaches it.
constexpr int kTimeoutMs = 2000;

// Byte i is 'a' + (i*7) % 26, so 0 gives 'a', 1 gives 'h' and 4 gives 'c' (28 mod 26 = 2). Because
// 7 and 26 share no factor, the run of letters only repeats every 26 bytes. A body that is shifted
// by an offset that is not a multiple of 26 therefore fails the comparison.
QByteArray Pattern(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    return bytes;
}

// Each call gets a fresh CHTTPBase, which decodes the body into text. The literal false is the
// verifyCertificate flag, so these are camera-style requests that do not verify certificates.
int Fetch(const QString& url, QString& text, const QString& user = {}, const QString& password = {},
          int timeoutMs = kTimeoutMs) {
    CHTTPBase sink;
    return HttpFetch(timeoutMs, sink, user, password, url, text, false);
}

// HttpPostForm takes the sink and target first and the time-out last, which is the reverse of
// HttpFetch's order.
int PostForm(const QString& url, QString& text, const QString& form = QStringLiteral("a=1"),
             const QString& user = {}, const QString& password = {}) {
    CHTTPBase sink;
    return HttpPostForm(sink, text, user, password, url, form, kTimeoutMs);
}

// --- result codes ---------------------------------------------------------------------------

struct StatusCase {
    // The HTTP status the server answers with. The two codes after it are what the request
    // operations must turn it into.
    int status;
    int sinkCode;  // HttpFetch and HttpPostForm
    int textCode;  // HttpGetText
};

class StatusCodes : public testing::TestWithParam<StatusCase> {};

// The same served status is checked against all three operations, because they do not map it
// alike.
TEST_P(StatusCodes, MapToResultCodes) {
    const StatusCase c = GetParam();
    TestHttpServer server;
    // The route always sends "body", so a success can be told apart from a target that was left
    // alone.
    server.ServeStatus("/x", c.status, "body");
    // Each target starts as "unchanged", so a failed call that wrote anything at all is caught.
    QString fetched = QStringLiteral("unchanged");
    QString posted = QStringLiteral("unchanged");
    QString text = QStringLiteral("unchanged");
    EXPECT_EQ(Fetch(server.Url("/x"), fetched), c.sinkCode);
    EXPECT_EQ(PostForm(server.Url("/x"), posted), c.sinkCode);
    // HttpGetText takes the credentials first and needs no sink.
    EXPECT_EQ(HttpGetText({}, {}, server.Url("/x"), text, kTimeoutMs), c.textCode);
    // The body reaches the caller only on success; a failure leaves the target as it was.
    const QString expectSink = c.sinkCode == HTTP_OK ? QStringLiteral("body") : "unchanged";
    EXPECT_EQ(fetched, expectSink);
    EXPECT_EQ(posted, expectSink);
    EXPECT_EQ(text, c.textCode == HTTP_OK ? QStringLiteral("body") : "unchanged");
}

// 206 separates the operations: the sink-based calls accept it, while HttpGetText treats it as
// HTTP_FAILED. A 302 from ServeStatus fails all three.
INSTANTIATE_TEST_SUITE_P(Http, StatusCodes,
                         testing::Values(StatusCase{200, HTTP_OK, HTTP_OK},
                                         StatusCase{206, HTTP_OK, HTTP_FAILED},
                                         StatusCase{404, HTTP_NOT_FOUND, HTTP_NOT_FOUND},
                                         StatusCase{401, HTTP_UNAUTHORIZED, HTTP_UNAUTHORIZED},
                                         StatusCase{500, HTTP_FAILED, HTTP_FAILED},
                                         StatusCase{302, HTTP_FAILED, HTTP_FAILED}));

// The name chooses the URL in the test body and also names each instance.
struct NetworkCase {
    const char* name;
    int fetchCode;
    int textCode;  // HttpGetText keeps only the time-out apart
};

class NetworkFailures : public testing::TestWithParam<NetworkCase> {};

TEST_P(NetworkFailures, MapToResultCodes) {
    const NetworkCase c = GetParam();
    TestHttpServer server;
    // The 5000 ms delay is well past the 300 ms time-out used below, so only the client's time-out
    // can end the call.
    Route stall;
    stall.delayMs = 5000;
    server.Serve("/stall", stall);
    QString url;
    // The .invalid top-level domain is reserved and never resolves. The "refused" case uses a port
    // from UnusedLocalPort on the loopback address.
    if (std::string(c.name) == "unresolvable")
        url = QStringLiteral("http://no-such-host.invalid/x");
    else if (std::string(c.name) == "refused")
        url = QStringLiteral("http://127.0.0.1:%1/x").arg(UnusedLocalPort());
    else
        url = server.Url("/stall");
    QString text = QStringLiteral("unchanged");
    QElapsedTimer timer;
    timer.start();
    // Both calls use a 300 ms time-out. HttpFetch reports each failure separately, while
    // HttpGetText folds every failure except the time-out into HTTP_FAILED.
    EXPECT_EQ(Fetch(url, text, {}, {}, 300), c.fetchCode);
    EXPECT_EQ(HttpGetText({}, {}, url, text, 300), c.textCode);
    EXPECT_EQ(text, QStringLiteral("unchanged"));
    // If the two calls against the stall waited for the server's delay, they would take about 10 s
    // together. The 4000 ms bound fails long before that.
    EXPECT_LT(timer.elapsed(), 4000);  // the stall ends by the time-out, not by the server
}

// The name generator gives each instance a readable suffix in place of an index.
INSTANTIATE_TEST_SUITE_P(Http, NetworkFailures,
                         testing::Values(NetworkCase{"unresolvable", HTTP_NAME_NOT_RESOLVED,
                                                     HTTP_FAILED},
                                         NetworkCase{"refused", HTTP_CANNOT_CONNECT, HTTP_FAILED},
                                         NetworkCase{"stalled", HTTP_TIMEOUT, HTTP_TIMEOUT}),
                         [](const auto& info) { return std::string(info.param.name); });

// The cut at 150000 falls after one full 102400-byte chunk. The remaining 47600 bytes never fill a
// second chunk, so the stall then outlasts the 300 ms time-out.
TEST(HttpTimeouts, PauseMidBodyTimesOut) {
    TestHttpServer server;
    Route route;
    route.body = Pattern(300000);
    route.delivery = Route::Delivery::StallMidBody;
    route.cutAfter = 150000;
    server.Serve("/x", route);
    RecordingSink sink;
    QString target;
    EXPECT_EQ(HttpFetch(300, sink, {}, {}, server.Url("/x"), target, false), HTTP_TIMEOUT);
    EXPECT_EQ(sink.CallsOf("Write").size(), 1u);  // the full first chunk only
    // Unlike a stop or cancel from the sink, a time-out leaves End uncalled.
    EXPECT_TRUE(sink.CallsOf("End").empty());
}

// The server sends one byte per provider call, and each byte follows a wait of up to 100 ms.
TEST(HttpTimeouts, SlowTransferThatKeepsMovingIsNotCut) {
    TestHttpServer server;
    server.Handle("/slow", [&server](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider("text/plain",
                                              [&server](size_t offset, httplib::DataSink& sink) {
                                                  // offset counts the bytes already written, so the
                                                  // transfer ends after the fifteenth byte.
                                                  if (offset >= 15) {
                                                      sink.done();
                                                      return true;
                                                  }
                                                  server.WaitUnlessStopping(100);
                                                  return sink.write("x", 1);
                                              });
    });
    QString text;
    // Fifteen pauses of 100 ms: the transfer outlasts the 1 s time-out but never idles that long.
    EXPECT_EQ(Fetch(server.Url("/slow"), text, {}, {}, 1000), HTTP_OK);
    EXPECT_EQ(text, QString(15, 'x'));
}

TEST(HttpTimeouts, TricklingPeerCannotHoldAWholeRequestLimitedCall) {
    // One byte every 400 ms: never idle for the time-out. The body ends after 8 s, well past
    // every limit below, so that a limit that does not hold fails at the assertion instead of
    // hanging the test.
    constexpr int kTrickledBytes = 20;
    TestHttpServer server;
    server.Handle("/trickle", [&server](const httplib::Request&, httplib::Response& response) {
        response.set_chunked_content_provider(
            "text/xml", [&server, sent = 0](size_t, httplib::DataSink& sink) mutable {
                if (sent++ == kTrickledBytes) {
                    sink.done();
                    return true;
                }
                server.WaitUnlessStopping(400);
                return sink.write("x", 1);
            });
    });
    // The trailing true on HttpFetch and HttpPostForm is what separates these calls from the
    // slow-transfer test. There a byte every 100 ms passed a 1000 ms limit; here a byte every 400
    // ms must still time out within that limit.
    const struct {
        const char* name;
        int limitMs;
        std::function<int(QString&)> call;
    } cases[] = {
        {"description text", 500,
         [&](QString& text) { return HttpGetText({}, {}, server.Url("/trickle"), text, 500); }},
        {"camera fetch", 1000,
         [&](QString& text) {
             CHTTPBase sink;
             return HttpFetch(1000, sink, {}, {}, server.Url("/trickle"), text, false, true);
         }},
        {"camera form", 1000,
         [&](QString& text) {
             CHTTPBase sink;
             return HttpPostForm(sink, text, {}, {}, server.Url("/trickle"), "a=1", 1000, true);
         }},
    };
    for (const auto& c : cases) {
        QElapsedTimer clock;
        clock.start();
        QString text;
        EXPECT_EQ(c.call(text), HTTP_TIMEOUT) << c.name;
        // The 3000 ms slack covers scheduling delays. For example, 500 ms gives a 3500 ms bound,
        // which is still far below the 8 s the trickle lasts.
        EXPECT_LT(clock.elapsed(), c.limitMs + 3000) << c.name;  // bounded, not "fast"
    }
}

// --- what goes on the wire ------------------------------------------------------------------

TEST(HttpFetchWire, PostWithEmptyBodyAndNoRangeForAFreshTarget) {
    TestHttpServer server;
    server.Serve("/x", "ok");
    QString text;
    // The query string must reach the server unchanged, as part of the request target.
    ASSERT_EQ(Fetch(server.Url("/x?a=1&b=2"), text), HTTP_OK);
    const auto requests = server.RequestsTo("/x");
    ASSERT_EQ(requests.size(), 1u);
    // HttpFetch always sends POST, even though the body is empty here.
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/x?a=1&b=2");
    EXPECT_EQ(requests[0].body, "");
    // An explicit Content-Length of 0 goes with the empty body, and no Content-Type or Expect
    // header is added.
    EXPECT_EQ(requests[0].Header("Content-Length"), "0");
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 0);
    EXPECT_EQ(requests[0].HeaderCount("Range"), 0);
    EXPECT_EQ(requests[0].HeaderCount("Authorization"), 0);  // empty credentials: none sent
    EXPECT_EQ(requests[0].HeaderCount("Expect"), 0);
}

// resumeOffset and resumeTotal make QueryResume report 2000 of 5000 bytes already held. The
// request must then ask for the remaining 3000 bytes.
TEST(HttpFetchWire, PartialTargetAddsExactlyOneRangeHeader) {
    TestHttpServer server;
    server.Serve("/x", Pattern(5000));
    RecordingSink sink;
    sink.resumeOffset = 2000;
    sink.resumeTotal = 5000;
    QString target;
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), target, false), HTTP_OK);
    const auto requests = server.RequestsTo("/x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].HeaderCount("Range"), 1);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=2000-");
    // The sink receives only bytes 2000 to 4999. Pattern's 26-byte period makes an error in the
    // offset visible.
    EXPECT_EQ(sink.body, Pattern(5000).mid(2000));
    // calls[0] is QueryResume. Begin receives 3000, the 206 answer's own length, not the total of
    // 5000.
    EXPECT_EQ(sink.calls[1], "Begin 3000");  // the 206 answer's own length
}

// When the offset equals the total, HttpFetch returns HTTP_OK without contacting the server.
// QueryResume is then the only call the sink sees.
TEST(HttpFetchWire, CompleteTargetMakesNoRequest) {
    TestHttpServer server;
    server.Serve("/x", "ok");
    RecordingSink sink;
    sink.resumeOffset = 5000;
    sink.resumeTotal = 5000;
    QString target;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), target, false), HTTP_OK);
    EXPECT_TRUE(server.Requests().empty());
    EXPECT_EQ(sink.calls, std::vector<std::string>{"QueryResume"});
}

// The form holds non-ASCII characters, so comparing against toUtf8() shows that it is encoded as
// UTF-8 and not as Latin-1.
TEST(HttpPostFormWire, SendsTheFormAsUtf8WithOneContentType) {
    TestHttpServer server;
    server.Serve("/cgi", "done");
    QString text;
    const QString form = QStringLiteral("action=setAll&name=Kamera-\u00e4\u4e2d&port=80");
    ASSERT_EQ(PostForm(server.Url("/cgi"), text, form), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("done"));
    const auto requests = server.RequestsTo("/cgi");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, form.toUtf8().toStdString());
    // Exactly one Content-Type header must be present, which rules out a duplicate added by the
    // transport.
    EXPECT_EQ(requests[0].HeaderCount("Content-Type"), 1);
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].HeaderCount("Range"), 0);
}

// HttpGetText keeps only the first 102400 bytes of a 300000-byte answer. fromLatin1 is exact here
// because Pattern is pure ASCII.
TEST(HttpGetTextWire, GetReturnsOnlyTheFirst102400Bytes) {
    TestHttpServer server;
    server.Serve("/desc.xml", Pattern(300000));
    QString text;
    ASSERT_EQ(HttpGetText({}, {}, server.Url("/desc.xml"), text, kTimeoutMs), HTTP_OK);
    EXPECT_EQ(text, QString::fromLatin1(Pattern(102400)));
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].method, "GET");
}

// The second call reuses text, so its result must replace the first rather than be appended to it.
TEST(HttpGetTextWire, DecodesUtf8AndStopsAtTheFirstZeroByte) {
    TestHttpServer server;
    server.Serve("/utf8", QByteArray("Gr\xc3\xbc\xc3\x9f\x65 \xe4\xb8\xad", 11));
    // The explicit length of 12 keeps the embedded zero byte and "after" in the served body.
    server.Serve("/zero", QByteArray("before\0after", 12));
    QString text;
    ASSERT_EQ(HttpGetText({}, {}, server.Url("/utf8"), text, kTimeoutMs), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("Gr\u00fc\u00dfe \u4e2d"));
    ASSERT_EQ(HttpGetText({}, {}, server.Url("/zero"), text, kTimeoutMs), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("before"));
}

// --- how the body reaches the sink ----------------------------------------------------------

TEST(HttpFetchSink, ChunksOf102400InTheDocumentedOrder) {
    // 250000 bytes split into 102400 + 102400 + 45200. OnProgress receives the chunk size and what
    // is left: 250000 − 102400 = 147600, then 147600 − 102400 = 45200, then 0.
    TestHttpServer server;
    server.Serve("/x", Pattern(250000));
    RecordingSink sink;
    QString target;
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), target, false), HTTP_OK);
    const std::vector<std::string> expected = {"QueryResume",
                                               "Begin 250000",
                                               "OnStart",
                                               "Write 102400",
                                               "OnProgress 102400 147600",
                                               "Write 102400",
                                               "OnProgress 102400 45200",
                                               "Write 45200",
                                               "OnProgress 45200 0",
                                               "End"};
    EXPECT_EQ(sink.calls, expected);
    EXPECT_EQ(sink.body, Pattern(250000));
    // target receives what the recording sink produced, not the body, which the sink keeps in
    // body.
    EXPECT_EQ(target, QStringLiteral("ended"));
}

// A chunked answer has no Content-Length, so Begin receives 0. OnProgress then reports the
// negative of the running total: −102400 after the first chunk, and −150000 after the 47600-byte
// rest.
TEST(HttpFetchSink, BodyWithoutContentLengthIsReadToItsEnd) {
    TestHttpServer server;
    Route route;
    route.body = Pattern(150000);
    route.delivery = Route::Delivery::Chunked;
    server.Serve("/x", route);
    RecordingSink sink;
    QString target;
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), target, false), HTTP_OK);
    EXPECT_EQ(sink.body, Pattern(150000));
    EXPECT_EQ(sink.calls[1], "Begin 0");
    EXPECT_EQ(sink.CallsOf("OnProgress"),
              (std::vector<std::string>{"OnProgress 102400 -102400", "OnProgress 47600 -150000"}));
}

// cancel chooses which of the sink's two counters is set. expected is the result code that choice
// must produce.
struct StopCase {
    const char* name;
    bool cancel;
    int expected;
};

class HttpFetchStops : public testing::TestWithParam<StopCase> {};

TEST_P(HttpFetchStops, BeforeTheNextChunkIsWritten) {
    const StopCase c = GetParam();
    TestHttpServer server;
    server.Serve("/x", Pattern(400000));
    RecordingSink sink;
    (c.cancel ? sink.cancelAfterWrites : sink.stopAfterWrites) = 1;
    QString target;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), target, false), c.expected);
    EXPECT_EQ(sink.CallsOf("Write").size(), 1u);
    EXPECT_EQ(sink.calls.back(), "End");  // the loop is left, the sink still ends
}

INSTANTIATE_TEST_SUITE_P(Http, HttpFetchStops,
                         testing::Values(StopCase{"cancelled", true, HTTP_CANCELLED},
                                         StopCase{"stopped", false, HTTP_STOPPED}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nothing listens on the port, so every call fails to connect. With cancelAfterWrites at 0,
// HttpPostForm reports that failure as HTTP_CANCELLED.
TEST(HttpPostFormSink, FailureBecomesCancelledWhenTheSinkIsCancelled) {
    RecordingSink sink;
    sink.cancelAfterWrites = 0;
    QString target;
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(UnusedLocalPort());
    EXPECT_EQ(HttpPostForm(sink, target, {}, {}, url, "a=1", kTimeoutMs), HTTP_CANCELLED);
    // Both counters stay set. Stop takes precedence over cancel.
    sink.stopAfterWrites = 0;  // both: the stop wins
    EXPECT_EQ(HttpPostForm(sink, target, {}, {}, url, "a=1", kTimeoutMs), HTTP_STOPPED);
    // HttpFetch does not remap a connection failure by the sink's state, even with both counters
    // set.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, url, target, false), HTTP_CANNOT_CONNECT);
}

// --- credentials ----------------------------------------------------------------------------

struct AuthCase {
    // name labels the instance, scheme selects the server's challenge, password is what the client
    // sends, and expected is the code all three operations must return.
    const char* name;
    Route::Auth scheme;
    const char* password;
    int expected;
};

class HttpCredentials : public testing::TestWithParam<AuthCase> {};

TEST_P(HttpCredentials, AnswerTheChallenge) {
    const AuthCase c = GetParam();
    TestHttpServer server;
    Route route;
    route.body = "secret page";
    route.auth = c.scheme;
    route.user = "admin";
    route.password = "tovqe";
    server.Serve("/cgi", route);
    // Converted once, so the same QString reaches all three operations.
    const QString password = QString::fromLatin1(c.password);
    QString fetched;
    QString posted;
    QString text;
    EXPECT_EQ(Fetch(server.Url("/cgi"), fetched, "admin", password), c.expected);
    EXPECT_EQ(PostForm(server.Url("/cgi"), posted, "action=set&x=1", "admin", password),
              c.expected);
    EXPECT_EQ(HttpGetText("admin", password, server.Url("/cgi"), text, kTimeoutMs), c.expected);
    // On success, the fetched and text bodies are compared directly. For the form, the recorded
    // requests are searched instead.
    if (c.expected == HTTP_OK) {
        EXPECT_EQ(fetched, QStringLiteral("secret page"));
        EXPECT_EQ(text, QStringLiteral("secret page"));
        // The form body arrives whole on the authenticated request.
        const auto requests = server.RequestsTo("/cgi");
        // Any matching request suffices, because the form may first go out unauthenticated and
        // then again with credentials. The one carrying Authorization must hold the whole form.
        EXPECT_TRUE(std::any_of(requests.begin(), requests.end(), [](const auto& request) {
            return request.method == "POST" && !request.Header("Authorization").empty() &&
                   request.body == "action=set&x=1";
        }));
    }
    // The password must never appear in any request target, in any case, including failed ones.
    for (const RecordedRequest& request : server.Requests())
        EXPECT_EQ(request.target.find(c.password), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Http, HttpCredentials,
    testing::Values(AuthCase{"BasicRight", Route::Auth::Basic, "tovqe", HTTP_OK},
                    AuthCase{"BasicWrong", Route::Auth::Basic, "wrong", HTTP_UNAUTHORIZED},
                    AuthCase{"DigestRight", Route::Auth::Digest, "tovqe", HTTP_OK},
                    AuthCase{"DigestWrong", Route::Auth::Digest, "wrong", HTTP_UNAUTHORIZED}),
    [](const auto& info) { return std::string(info.param.name); });

// --- proxy choice ---------------------------------------------------------------------------

TEST(HttpProxy, SystemProxyOnlyWhenTheSinkAsksForIt) {
    // The proxy is asked for an absolute URL on an .invalid host, which only a proxy can answer.
    TestHttpServer proxy;
    proxy.Serve("http://firmware.invalid/image.bin", "via proxy");
    // http_proxy points at the proxy's base URL. Only a sink with systemProxy set is expected to
    // use it.
    qputenv("http_proxy", proxy.Url({}).toUtf8());
    QString target;
    RecordingSink viaProxy;
    viaProxy.systemProxy = true;
    const int proxied =
        HttpFetch(kTimeoutMs, viaProxy, {}, {}, "http://firmware.invalid/image.bin", target, false);
    RecordingSink direct;
    const int directCode =
        HttpFetch(kTimeoutMs, direct, {}, {}, "http://firmware.invalid/image.bin", target, false);
    // The proxy environment is reset before any check, so a failing EXPECT still leaves later
    // tests unaffected.
    ClearProxyEnvironment();
    EXPECT_EQ(proxied, HTTP_OK);
    EXPECT_EQ(viaProxy.body, QByteArray("via proxy"));
    EXPECT_EQ(directCode, HTTP_NAME_NOT_RESOLVED);
    // The direct call never reached the proxy, so exactly one request arrived there.
    EXPECT_EQ(proxy.Requests().size(), 1u);
}

}  // namespace
