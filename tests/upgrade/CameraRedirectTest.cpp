// A camera's redirect may lead its requests to another path or port of the camera's own address,
// never to another address: neither a CGI request nor an upload body reaches one.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "StoredImageFile.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"
#include "upgrade/Uploads.h"

namespace {

constexpr int kTimeoutMs = 3000;
const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("s3cret");

// One kind of request the camera code sends: how to send it to a URL, and how to pick it out among
// the requests that reach the redirect target.
struct CameraCall {
    const char* name;
    int redirectStatus;  // 307 keeps the method and the body
    std::string method;  // of the request that carries the call (an upload asks first with a GET)
    // Sends the call to the given URL and returns its result code, which the test compares with
    // HTTP_FAILED or HTTP_OK.
    std::function<int(const QString& url)> send;
};

TEST(CameraRedirect, NeverLeavesTheCamerasAddress) {
    ClearProxyEnvironment();
    TempDir dir;
    const QString imagePath =
        WriteStoredImage(dir, QStringLiteral("fw_1.2.3.bin"), QByteArray("firmware image"));
    const std::vector<CameraCall> calls = {
        {"CGI request", 302, "GET",
         [](const QString& url) {
             CHTTPBase sink;
             QString body;
             return HttpFetch(kTimeoutMs, sink, kUser, kPassword, url, body, false, true);
         }},
        {"form post", 307, "POST",
         [](const QString& url) {
             CHTTPBase sink;
             QString body;
             return HttpPostForm(sink, body, kUser, kPassword, url, QStringLiteral("a=b"),
                                 kTimeoutMs, true);
         }},
        {"description", 302, "GET",
         [](const QString& url) {
             QString text;
             return HttpGetText({}, {}, url, text, kTimeoutMs);
         }},
        {"image upload", 307, "POST",
         [&imagePath](const QString& url) {
             QString answer;
             return UploadFirmwareImage(kUser, kPassword, url, imagePath, answer);
         }},
    };

    TestHttpServer camera;              // 127.0.0.1
    TestHttpServer sameAddress;         // 127.0.0.1, another port
    TestHttpServer other("127.0.0.2");  // another address of this machine
    // Both targets answer /moved, so a request that reached the other address would succeed; only
    // a refused redirect can make /away fail.
    for (TestHttpServer* target : {&sameAddress, &other}) target->Serve("/moved", "moved here");
    for (const CameraCall& call : calls) {
        SCOPED_TRACE(call.name);
        // The redirects are set again for each call, with that call's own status, 302 or 307.
        camera.Redirect("/away", other.Url(QStringLiteral("/moved"), "127.0.0.2").toStdString(),
                        call.redirectStatus);
        camera.Redirect("/near", sameAddress.Url(QStringLiteral("/moved")).toStdString(),
                        call.redirectStatus);
        // Cleared so the checks below see only this call's requests.
        other.ClearRequests();
        sameAddress.ClearRequests();

        // Redirect to another address: the call fails, and the other server must not have received
        // even a first request.
        EXPECT_EQ(call.send(camera.Url(QStringLiteral("/away"))), HTTP_FAILED);
        EXPECT_TRUE(other.Requests().empty());

        // Same address on another port: the redirect is followed and the call succeeds.
        EXPECT_EQ(call.send(camera.Url(QStringLiteral("/near"))), HTTP_OK);
        std::vector<RecordedRequest> carried;
        // Only requests with the call's method count, since an upload first asks with a GET;
        // exactly one must arrive.
        for (const RecordedRequest& request : sameAddress.RequestsTo("/moved"))
            if (request.method == call.method) carried.push_back(request);
        ASSERT_EQ(carried.size(), 1u);
        // A 307 keeps the body, so the carried POST must still hold it.
        if (call.redirectStatus == 307) EXPECT_FALSE(carried[0].body.empty());
    }
}

// A firmware download, unlike a camera call, may end at another address.
TEST(CameraRedirect, FirmwareServerMayHandADownloadOnToAnotherAddress) {
    ClearProxyEnvironment();
    TestHttpServer server;
    TestHttpServer mirror("127.0.0.2");
    mirror.Serve("/image.bin", "image from the mirror");
    server.Redirect("/image.bin",
                    mirror.Url(QStringLiteral("/image.bin"), "127.0.0.2").toStdString());
    CHTTPBase sink;
    QString body;
    // No credentials here; the call returns HTTP_OK and the mirror's body from 127.0.0.2.
    EXPECT_EQ(
        HttpFetch(kTimeoutMs, sink, {}, {}, server.Url(QStringLiteral("/image.bin")), body, true),
        HTTP_OK);
    EXPECT_EQ(body, QStringLiteral("image from the mirror"));
}

}  // namespace
