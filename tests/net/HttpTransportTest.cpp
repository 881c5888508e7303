// The shared transport as the uploads use it: streamed bodies, challenges, one read of the answer.
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstring>

#include "net/HttpTransport.h"
#include "net/ResultCodes.h"
#include "support/TestHttpServer.h"

namespace {

// Serves `bytes` in pieces of at most 1,000 bytes; counts rewinds; can fail at a given offset.
class PieceSource : public IHttpBodySource {
public:
    explicit PieceSource(QByteArray bytes) : bytes_(std::move(bytes)) {}
    int64_t Read(char* buffer, size_t max) override {
        if (failAt >= 0 && position_ >= failAt) return -1;
        const auto count = std::min<int64_t>({int64_t(max), 1000, bytes_.size() - position_});
        std::memcpy(buffer, bytes_.constData() + position_, size_t(count));
        position_ += count;
        return count;
    }
    bool Rewind() override {
        ++rewinds;
        position_ = 0;
        return true;
    }
    int rewinds = 0;
    int64_t failAt = -1;

private:
    QByteArray bytes_;
    int64_t position_ = 0;
};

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

class StreamedBody : public testing::TestWithParam<Route::Auth> {};

TEST_P(StreamedBody, ArrivesWholeWithItsLengthAfterTheChallenge) {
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
    const RecordedRequest last = server.Requests().back();
    // Credentials go out only to answer a challenge.
    EXPECT_EQ(last.Header("Authorization").empty(), GetParam() == Route::Auth::None);
    EXPECT_EQ(last.Header("Content-Length"), "300000");
    EXPECT_EQ(last.Header("Content-Type"), "multipart/form-data; boundary=AsCg5y");
    EXPECT_EQ(last.body, body.toStdString());
}

INSTANTIATE_TEST_SUITE_P(Transport, StreamedBody,
                         testing::Values(Route::Auth::None, Route::Auth::Basic,
                                         Route::Auth::Digest));

TEST(Transport, UnreadableBodyFailsTheCall) {
    TestHttpServer server;
    server.Serve("/up", "ok");
    PieceSource source(QByteArray(50000, 'x'));
    source.failAt = 20000;
    HttpResponse response;
    EXPECT_EQ(HttpExchange(UploadRequest(server.Url("/up"), source, 50000), response), HTTP_FAILED);
}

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
    ASSERT_EQ(HttpExchange(request, response), HTTP_OK);  // the status is the caller's to judge
    EXPECT_EQ(response.status, 404);
    EXPECT_EQ(ResultCodeForStatus(response.status), HTTP_NOT_FOUND);
}

TEST(Transport, MultipartBodyIsRecordedRawAndSplitIntoParts) {
    const QByteArray body =
        "action=upgrade\r\n--XyZ\r\nContent-Disposition: form-data; name=\"file\"; "
        "filename=\"C:\\fw.bin\"\r\nContent-Type: text/plain\r\n\r\n\x01\r\n\x02"
        "\r\n--XyZ\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n--XyZ--\r\n";
    TestHttpServer server;
    httplib::MultipartFormDataMap parts;
    server.Handle("/cgi", [&](const httplib::Request& request, httplib::Response& response) {
        parts = request.files;
        response.set_content("ok", "text/plain");
    });
    PieceSource source(body);
    HttpTransportRequest request = UploadRequest(server.Url("/cgi"), source, body.size());
    request.headers = {"Content-Type: multipart/form-data; boundary=XyZ"};
    HttpResponse response;
    ASSERT_EQ(HttpExchange(request, response), HTTP_OK);
    EXPECT_EQ(server.Requests().back().body, body.toStdString());
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts.find("file")->second.filename, "C:\\fw.bin");
    EXPECT_EQ(parts.find("file")->second.content, "\x01\r\n\x02");
    EXPECT_EQ(parts.find("file")->second.content_type, "text/plain");
    EXPECT_EQ(parts.find("send")->second.content, "");
}

}  // namespace
