// The text sink: decoding, reuse, and the bound on what it holds.
#include <gtest/gtest.h>

#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

// The bodies here reach 16 MiB, so the time-out is the longest in these tests.
constexpr int kTimeoutMs = 5000;

// The 102399 'a' bytes end the first chunk one byte into the two-byte character. It must still
// decode as one QChar, not as replacement characters.
TEST(CHTTPBaseText, Utf8SplitAcrossChunksDecodesWhole) {
    // "ä" (2 bytes) straddles the 102,400-byte chunk boundary.
    QByteArray body(102399, 'a');
    body += "\xc3\xa4" + QByteArray(10, 'b');
    TestHttpServer server;
    server.Serve("/x", body);
    CHTTPBase sink;
    QString text;
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, false), HTTP_OK);
    EXPECT_EQ(text, QString(102399, 'a') + QChar(0xe4) + QString(10, 'b'));
}

TEST(CHTTPBaseText, StopsAtTheFirstZeroByte) {
    TestHttpServer server;
    // The length of 20 keeps the zero byte and the garbage after it. The text ends at the zero
    // byte.
    server.Serve("/x", QByteArray("statusCode=0\0garbage", 20));
    CHTTPBase sink;
    QString text;
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("statusCode=0"));
}

// 250000 bytes arrive before the connection drops. That is two full 102400-byte chunks (204800)
// and part of a third.
TEST(CHTTPBaseText, ReuseAfterAFailedTransferReturnsOnlyTheNewBody) {
    TestHttpServer server;
    Route broken;
    broken.body = QByteArray(300000, 'o');
    broken.delivery = Route::Delivery::CloseMidBody;
    broken.cutAfter = 250000;  // two chunks reach the sink, then the connection drops
    server.Serve("/broken", broken);
    server.Serve("/fine", "new body");
    CHTTPBase sink;
    QString text = QStringLiteral("before");
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/broken"), text, false), HTTP_FAILED);
    // A failed transfer leaves the target alone even though chunks reached the sink.
    EXPECT_EQ(text, QStringLiteral("before"));
    // The same sink must discard the earlier partial data, so only the new body comes back.
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/fine"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("new body"));
}

// name labels the instance, size is the body length, delivery decides whether a Content-Length is
// announced, and expected is the result.
struct CapCase {
    const char* name;
    int64_t size;
    Route::Delivery delivery;
    int expected;
};

class CHTTPBaseCap : public testing::TestWithParam<CapCase> {};

TEST_P(CHTTPBaseCap, HoldsAtMost16MiB) {
    const CapCase c = GetParam();
    TestHttpServer server;
    Route route;
    route.body = QByteArray(c.size, 'z');
    route.delivery = c.delivery;
    server.Serve("/big", route);
    CHTTPBase sink;
    QString text = QStringLiteral("before");
    // On HTTP_OK the text has the full size. On failure the target keeps "before".
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/big"), text, false), c.expected);
    if (c.expected == HTTP_OK)
        EXPECT_EQ(text.size(), c.size);
    else
        EXPECT_EQ(text, QStringLiteral("before"));
    // The same sink still serves the next request.
    server.Serve("/small", "small");
    // Reusing the sink after an over-long body shows that the earlier data was dropped.
    ASSERT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/small"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("small"));
}

// The cap comes from the sink itself, so these cases follow any change to it.
constexpr int64_t kCap = CHTTPBase::kMaxBodyBytes;

// One byte over the cap fails both when announced up front and when it only appears while
// streaming. Exactly the cap succeeds.
INSTANTIATE_TEST_SUITE_P(
    Http, CHTTPBaseCap,
    testing::Values(CapCase{"AnnouncedTooLong", kCap + 1, Route::Delivery::Normal, HTTP_FAILED},
                    CapCase{"StreamedTooLong", kCap + 1, Route::Delivery::Chunked, HTTP_FAILED},
                    CapCase{"ExactlyTheCap", kCap, Route::Delivery::Chunked, HTTP_OK}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
