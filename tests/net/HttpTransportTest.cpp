// The shared transport as the uploads use it: streamed bodies, challenges, one read of the answer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QCryptographicHash>
#include <cstring>

#include "net/AuthChallenge.h"
#include "net/DigestAuthorization.h"
#include "net/HttpTransport.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

// Serves `bytes` in pieces of at most 1,000 bytes; counts rewinds; can fail at a given offset.
class PieceSource : public IHttpBodySource {
public:
    // The source takes its own copy of the bytes and starts reading at position 0.
    explicit PieceSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    // A read returns min(max, 1000, remaining). At position 299500 of 300000 with max 16384, that
    // is 500 bytes, and at the end it is 0. Once the position reaches failAt, every read returns
    // −1.
    int64_t Read(char* buffer, size_t max) override {
        if (failAt >= 0 && position_ >= failAt) return -1;
        const auto count = std::min<int64_t>({int64_t(max), 1000, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    // Rewinding always succeeds and restarts at byte 0. The count lets a test require that the
    // body was never re-read.
    bool Rewind() override {
        ++rewinds;
        position_ = 0;
        return true;
    }
    int rewinds = 0;
    // −1 turns the failure off. Any value of 0 or more fails the read that starts at or past that
    // offset.
    int64_t failAt = -1;

private:
    QByteArray bytes_;
    int64_t position_ = 0;
};

// The request carries the multipart header, the credentials, a 180000 ms time-out and a streamed
// body of the given length.
HttpTransportRequest UploadRequest(const QString& url, PieceSource& source, int64_t length) {
    HttpTransportRequest request;
    request.url = url;
    request.verb = HttpVerb::Post;
    request.headers = {"Content-Type: multipart/form-data; boundary=AsCg5y"};
    request.userName = "admin";
    request.password = "tovqe";
    request.timeoutMs = 180000;
    request.bodySource = &source;
    request.bodyLength = length;
    return request;
}

// Each instance serves the upload with no challenge, with Basic, or with Digest.
class StreamedBody : public testing::TestWithParam<Route::Auth> {};

TEST_P(StreamedBody, ArrivesWholeWithItsLengthAfterTheChallenge) {
    // Byte i is i % 253, so every value from 0 to 252 occurs and the run repeats only every 253
    // bytes.
    QByteArray body(300000, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i) body[i] = char(i % 253);
    TestHttpServer server;
    Route route;
    route.body = "statusCode=0";
    route.auth = GetParam();
    route.user = "admin";
    route.password = "tovqe";
    server.Serve("/cgi-bin/upgrade.cgi", route);
    PieceSource source(body);
    HttpResponse response;
    ASSERT_EQ(HttpExchange(UploadRequest(server.Url("/cgi-bin/upgrade.cgi"), source, body.size()),
                           response),
              HTTP_OK);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, QByteArray("statusCode=0"));
    // The last recorded request is the one that carried the body.
    const std::vector<RecordedRequest> requests = server.Requests();
    const RecordedRequest last = requests.back();
    // Credentials go out only to answer a challenge.
    EXPECT_EQ(last.Header("Authorization").empty(), GetParam() == Route::Auth::None);
    EXPECT_EQ(last.Header("Content-Length"), "300000");
    EXPECT_EQ(last.Header("Content-Type"), "multipart/form-data; boundary=AsCg5y");
    EXPECT_EQ(last.body, body.toStdString());
    // The body went out once, after a bodiless GET without credentials learnt the scheme.
    size_t bodyBytes = 0;
    for (const RecordedRequest& request : requests) {
        bodyBytes += request.body.size();
        if (GetParam() == Route::Auth::Digest) {
            // rfind with position 0 checks for a prefix. With Digest, no request may fall back to
            // Basic.
            EXPECT_EQ(request.Header("Authorization").rfind("Basic", 0), std::string::npos);
        }
    }
    EXPECT_EQ(bodyBytes, size_t(body.size()));
    EXPECT_EQ(source.rewinds, 0);
    // The first request is a GET without Authorization. It only learns the scheme.
    ASSERT_GE(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("Authorization"), "");
}

INSTANTIATE_TEST_SUITE_P(Transport, StreamedBody,
                         testing::Values(Route::Auth::None, Route::Auth::Basic,
                                         Route::Auth::Digest));

// Scheme names match without regard to case, and Digest is chosen over Basic. Unknown schemes are
// skipped, "Basicish" is not taken for Basic, and an empty list leaves the choice to the
// challenge.
TEST(Transport, BodyCarriesTheStrongestSchemeTheServerOffers) {
    const struct {
        QList<QByteArray> challenges;
        HttpAuthScheme scheme;
    } cases[] = {
        {{"Basic realm=\"cam\""}, HttpAuthScheme::Basic},
        {{"basic realm=cam"}, HttpAuthScheme::Basic},
        {{"Digest realm=\"cam\", qop=\"auth\", nonce=\"1\""}, HttpAuthScheme::Digest},
        {{"Basic realm=\"cam\"", "DIGEST realm=\"cam\", nonce=\"1\""}, HttpAuthScheme::Digest},
        {{"Negotiate", "Basic realm=\"cam\""}, HttpAuthScheme::Basic},
        // Nothing this program speaks: credentials only answer a later challenge.
        {{"Negotiate"}, HttpAuthScheme::AsChallenged},
        {{"Basicish realm=x"}, HttpAuthScheme::AsChallenged},
        {{}, HttpAuthScheme::AsChallenged},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ChooseChallenge(c.challenges).scheme, c.scheme)
            << c.challenges.join('|').constData();
}

TEST(Transport, DigestAnswerIsComputedFromTheChallenge) {
    // The worked example of RFC 2617, section 3.5.
    const QByteArray challenge =
        "Digest realm=\"testrealm@host.com\", qop=\"auth,auth-int\", "
        "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", opaque=\"5ccc069c403ebaf9f0171e9517f40e41\"";
    // The expected response is MD5 of HA1 ":" nonce ":" HA2, where HA1 is MD5 of
    // user:realm:password and HA2 is MD5 of method:uri. When the challenge names an algorithm,
    // that field is echoed back.
    EXPECT_EQ(DigestAuthorization(challenge, "Mufasa", "Circle Of Life", "GET", "/dir/index.html",
                                  "0a4f113b"),
              QByteArray("Digest username=\"Mufasa\", realm=\"testrealm@host.com\", "
                         "nonce=\"dcd98b7102dd2f0e8b11d0f600bfb0c093\", uri=\"/dir/index.html\", "
                         "response=\"6629fae49393a05397450978507c4ef1\", "
                         "opaque=\"5ccc069c403ebaf9f0171e9517f40e41\", qop=auth, nc=00000001, "
                         "cnonce=\"0a4f113b\""));
    // Without qop: the response of RFC 2069; a quote in the user name is escaped.
    EXPECT_EQ(DigestAuthorization("Digest realm=\"r\", nonce=\"n\", algorithm=MD5", "a\"b", "p",
                                  "POST", "/x?y=1", "c"),
              "Digest username=\"a\\\"b\", realm=\"r\", nonce=\"n\", uri=\"/x?y=1\", response=\"" +
                  QCryptographicHash::hash(
                      QCryptographicHash::hash("a\"b:r:p", QCryptographicHash::Md5).toHex() +
                          ":n:" +
                          QCryptographicHash::hash("POST:/x?y=1", QCryptographicHash::Md5).toHex(),
                      QCryptographicHash::Md5)
                      .toHex() +
                  "\", algorithm=MD5");
    // Variants not spoken here are left to libcurl.
    EXPECT_TRUE(DigestAuthorization("Digest realm=\"r\", nonce=\"n\", algorithm=SHA-256", "a",
                                    "p", "POST", "/", "c")
                    .isEmpty());
    // Both an SHA-256 algorithm and a challenge that offers only auth-int yield an empty answer,
    // leaving the challenge to libcurl.
    EXPECT_TRUE(
        DigestAuthorization("Digest realm=\"r\", nonce=\"n\", qop=\"auth-int\"", "a", "p", "POST",
                            "/", "c")
            .isEmpty());
}

// Reads come 1000 bytes at a time, so the twenty-first read starts at 20000 and returns −1. The
// call then fails instead of sending a short body.
TEST(Transport, UnreadableBodyFailsTheCall) {
    TestHttpServer server;
    server.Serve("/up", "ok");
    PieceSource source(QByteArray(50000, 'x'));
    source.failAt = 20000;
    HttpResponse response;
    EXPECT_EQ(HttpExchange(UploadRequest(server.Url("/up"), source, 50000), response), HTTP_FAILED);
}

// The body is read once and kept to 102400 bytes, but contentLength still reports the 300000 the
// server announced.
TEST(Transport, ExchangeReadsTheAnswerOnceUpToItsLimit) {
    TestHttpServer server;
    server.Serve("/big", QByteArray(300000, 'a'));
    server.ServeStatus("/missing", 404, "nothing here");
    HttpTransportRequest request;
    request.url = server.Url("/big");
    HttpResponse response;
    ASSERT_EQ(HttpExchange(request, response), HTTP_OK);
    EXPECT_EQ(response.contentLength, 300000);
    EXPECT_EQ(response.body.size(), 102400);
    request.url = server.Url("/missing");
    // HttpExchange reports the transport's result, not the status. The 404 is mapped separately by
    // ResultCodeForStatus.
    ASSERT_EQ(HttpExchange(request, response), HTTP_OK);  // the status is the caller's to judge
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(ResultCodeForStatus(response.status), HTTP_NOT_FOUND);
}

// The body begins with text before the first boundary, holds a part whose content contains CRLF,
// and ends with an empty part.
TEST(Transport, MultipartBodyIsRecordedRawAndSplitIntoParts) {
    const QByteArray body =
        "action=upgrade\r\n--XyZ\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"C:\\fw.bin\"\r\nContent-Type: text/plain\r\n\r\n\x01\r\n\x02"
        "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n--XyZ--\r\n";
    TestHttpServer server;
    httplib::MultipartFormDataMap parts;
    // The handler stores the parts that httplib parsed, so the test can check them after the
    // exchange returns.
    server.Handle("/cgi", [&](const httplib::Request& request, httplib::Response& response) {
        parts = request.files;
        response.set_content("ok", "text/plain");
    });
    PieceSource source(body);
    HttpTransportRequest request = UploadRequest(server.Url("/cgi"), source, body.size());
    request.headers = {"Content-Type: multipart/form-data; boundary=XyZ"};
    HttpResponse response;
    ASSERT_EQ(HttpExchange(request, response), HTTP_OK);
    // The recorded body must match byte for byte, so nothing may be rewritten on the way.
    EXPECT_EQ(server.Requests().back().body, body.toStdString());
    ASSERT_EQ(parts.size(), 2u);
    // The file name keeps its backslash, and the content keeps the CRLF between its two bytes.
    EXPECT_EQ(parts.find("file")->second.filename, "C:\\fw.bin");
    EXPECT_EQ(parts.find("file")->second.content, "\x01\r\n\x02");
    EXPECT_EQ(parts.find("file")->second.content_type, "text/plain");
    EXPECT_EQ(parts.find("send")->second.content, "");
}

}  // namespace
