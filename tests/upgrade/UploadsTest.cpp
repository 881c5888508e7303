/*
 * Checks the three uploads byte for byte and against real HTTP behaviour. RawRequestCapture
 * records raw requests and replies with a fixed response, so tests compare request lines, headers
 * and multipart bodies exactly. TestHttpServer serves statuses, bodies, handlers and TLS, so tests
 * check result codes, the answer text, authentication, certificate tolerance and proxy use. The
 * fixture writes a small image into a temporary directory, and UploadAll runs all three uploads
 * against one URL.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <QFile>
#include <functional>

#include "RawRequestCapture.h"
#include "StoredImageFile.h"
#include "net/HttpTransport.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/Uploads.h"

namespace {

const QString kUser = QStringLiteral("admin");
const QString kPassword = QStringLiteral("s3cret");
// Delimiter lines as they appear in bodies; the boundary in Content-Type lacks the leading "--"
// that multipart puts before each delimiter, and configuration uploads use the shorter one.
const QByteArray kDelimiter = QByteArrayLiteral("-----------------------------7da1a92410444");
const QByteArray kConfigDelimiter = QByteArrayLiteral("-----------------------------7da1a92410");

// Content-Length and Connection: close let the client read the whole body and then see the
// connection end.
QByteArray OkResponse(const QByteArray& body) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
           QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

QString CaptureUrl(const RawRequestCapture& capture, const QString& pathAndQuery) {
    return QStringLiteral("http://127.0.0.1:%1%2").arg(capture.Port()).arg(pathAndQuery);
}

// Header lines of a raw request head with the given name (case-insensitive), values only.
QList<QByteArray> HeaderValues(const QByteArray& head, const QByteArray& name) {
    QList<QByteArray> values;
    // Splitting on '\n' leaves '\r' on each line for trimmed() to remove; colon > 0 skips the
    // request line, which has no colon, and every match is returned so a repeated header fails a
    // one-element comparison.
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
            values << line.mid(colon + 1).trimmed();
    }
    return values;
}

class UploadsTest : public ::testing::Test {
protected:
    TempDir dir;
    // The explicit length of 17 keeps the zero bytes in the array.
    QByteArray image = QByteArray("\x7f\x45LF firmware \x00\x01\x02", 17);
    QString imagePath = WriteStoredImage(dir, QStringLiteral("fw_1.2.3.bin"), image);
};

TEST_F(UploadsTest, FirmwareImageRequestOnTheWire) {
    RawRequestCapture capture(OkResponse("upgrading"));
    QString answer = QStringLiteral("old");
    ASSERT_EQ(
        UploadFirmwareImage(kUser, kPassword,
                            CaptureUrl(capture, QStringLiteral("/cgi-bin/upgradeFirmware.cgi")),
                            imagePath, answer),
        HTTP_OK);
    // A successful upload replaces the answer with the response body.
    EXPECT_EQ(answer, QStringLiteral("upgrading"));

    // A bodiless GET without credentials asks for the camera's challenge; then the one POST.
    ASSERT_EQ(capture.Requests().size(), 2u);
    const RawRequestCapture::Request probe = capture.Requests()[0];
    EXPECT_TRUE(probe.head.startsWith("GET /cgi-bin/upgradeFirmware.cgi HTTP/1.1\r\n"));
    EXPECT_TRUE(HeaderValues(probe.head, "Authorization").isEmpty());
    EXPECT_TRUE(probe.body.isEmpty());
    const RawRequestCapture::Request request = capture.Requests()[1];
    EXPECT_TRUE(request.head.startsWith("POST /cgi-bin/upgradeFirmware.cgi HTTP/1.1\r\n"));
    EXPECT_EQ(HeaderValues(request.head, "Content-Type"),
              QList<QByteArray>{
                  "multipart/form-data; boundary=---------------------------7da1a92410444"});
    EXPECT_TRUE(HeaderValues(request.head, "Expect").isEmpty());
    const QByteArray partHeader = kDelimiter +
                                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                                  imagePath.toUtf8() + "\"\r\nContent-Type: text/plain\r\n\r\n";
    // "action=upgrade\r\n" precedes the first delimiter, the filename is the full stored path, and
    // a second, empty "send" part closes the form.
    const QByteArray expected = "action=upgrade\r\n" + partHeader + image + "\r\n" + kDelimiter +
                                "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n" +
                                kDelimiter + "--\r\n";
    EXPECT_EQ(request.body, expected);
    // File length L = image + 4: 16 + part header + (L - 4) + 141.
    EXPECT_EQ(HeaderValues(request.head, "Content-Length"),
              QList<QByteArray>{QByteArray::number(16 + partHeader.size() + image.size() + 141)});
}

TEST_F(UploadsTest, NamedImageRequestOnTheWire) {
    RawRequestCapture capture(OkResponse("ok"));
    QString answer;
    const QString url =
        CaptureUrl(capture, QStringLiteral("/cgi-bin/admin/firmwareupgrade.cgi?filename=dome.bin"));
    ASSERT_EQ(
        UploadNamedImage(kUser, kPassword, url, imagePath, QStringLiteral("dome.bin"), answer),
        HTTP_OK);
    const RawRequestCapture::Request request = capture.Requests().back();
    EXPECT_TRUE(request.head.startsWith(
        "POST /cgi-bin/admin/firmwareupgrade.cgi?filename=dome.bin HTTP/1.1\r\n"));
    EXPECT_EQ(HeaderValues(request.head, "Content-Type"),
              QList<QByteArray>{"multipart/form-data; boundary=AsCg5y"});
    const QByteArray partHeader =
        "--AsCg5y\r\nContent-Disposition: form-data; name=\"dome.bin\"; filename=\"dome.bin\"\r\n"
        "Content-Type: application/octet-stream\r\n\r\n";
    EXPECT_EQ(request.body, partHeader + image + "\r\n--AsCg5y--\r\n");
    // 14 is "\r\n--AsCg5y--\r\n": 2 + 2 + 6 + 2 + 2.
    EXPECT_EQ(request.body.size(), partHeader.size() + image.size() + 14);
}

TEST_F(UploadsTest, ConfigurationRequestOnTheWireIsUtf8) {
    RawRequestCapture capture(OkResponse("statusCode=0"));
    // Non-ASCII text shows the configuration is sent as UTF-8.
    const QString config = QStringLiteral("Name=Caf\u00e9 \u6444\u50cf\u673a\r\nPort=80\r\n");
    QString answer;
    ASSERT_EQ(UploadConfiguration(kUser, kPassword,
                                  CaptureUrl(capture, QStringLiteral("/cgi-bin/ConfigFile.cgi")),
                                  config, answer),
              HTTP_OK);
    const RawRequestCapture::Request request = capture.Requests().back();
    EXPECT_EQ(
        HeaderValues(request.head, "Content-Type"),
        QList<QByteArray>{"multipart/form-data; boundary=---------------------------7da1a92410"});
    // The file part always carries the name config.txt, whatever the configuration.
    const QByteArray expected =
        kConfigDelimiter +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"config.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\n" +
        config.toUtf8() + "\r\n" + kConfigDelimiter +
        "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n" + kConfigDelimiter +
        "--\r\n";
    EXPECT_EQ(request.body, expected);
}

TEST_F(UploadsTest, ImageThatCannotBeReadNeverReachesTheCamera) {
    RawRequestCapture capture(OkResponse("ok"));
    const QString url = CaptureUrl(capture, QStringLiteral("/cgi-bin/upgradeFirmware.cgi"));
    QFile shortFile(dir.File(QStringLiteral("short.bin")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    // A three-byte file not written by WriteStoredImage.
    shortFile.write("abc");
    shortFile.close();
    for (const QString& path : {dir.File(QStringLiteral("none.bin")), shortFile.fileName()}) {
        QString answer = QStringLiteral("kept");
        EXPECT_EQ(UploadFirmwareImage(kUser, kPassword, url, path, answer), HTTP_FAILED);
        EXPECT_EQ(UploadNamedImage(kUser, kPassword, url, path, QStringLiteral("x"), answer),
                  HTTP_FAILED);
        EXPECT_EQ(answer, QStringLiteral("kept"));
    }
    // Not even the challenge probe is sent when the image cannot be read.
    EXPECT_TRUE(capture.Requests().empty());
}

// The three uploads against one URL; returns each result and the answer text after it.
struct Outcome {
    int result;
    QString answer;
};
std::vector<Outcome> UploadAll(const QString& url, const QString& imagePath) {
    // The answer is reset before each upload so each outcome shows whether that call changed it.
    std::vector<Outcome> outcomes;
    QString answer = QStringLiteral("previous");
    int result = UploadFirmwareImage(kUser, kPassword, url, imagePath, answer);
    outcomes.push_back({result, answer});
    answer = QStringLiteral("previous");
    result = UploadNamedImage(kUser, kPassword, url, imagePath, QStringLiteral("n.bin"), answer);
    outcomes.push_back({result, answer});
    answer = QStringLiteral("previous");
    result = UploadConfiguration(kUser, kPassword, url, QStringLiteral("a=1"), answer);
    outcomes.push_back({result, answer});
    return outcomes;
}

TEST_F(UploadsTest, RefusedStatusesKeepThePreviousAnswer) {
    TestHttpServer server;
    const struct {
        int status;
        int result;
    } cases[] = {
        {401, HTTP_UNAUTHORIZED}, {404, HTTP_NOT_FOUND}, {500, HTTP_FAILED}, {403, HTTP_FAILED}};
    for (const auto& c : cases) {
        const std::string path = "/status" + std::to_string(c.status);
        // The body would accept a configuration, so these rows show the status alone decides.
        server.ServeStatus(path, c.status, "statusCode=0");
        for (const Outcome& outcome :
             UploadAll(server.Url(QString::fromStdString(path)), imagePath)) {
            EXPECT_EQ(outcome.result, c.result) << c.status;
            EXPECT_EQ(outcome.answer, QStringLiteral("previous"));
        }
    }
    // Nothing listens on this port, so no connection forms.
    for (const Outcome& outcome :
         UploadAll(QStringLiteral("http://127.0.0.1:%1/x").arg(UnusedLocalPort()), imagePath))
        EXPECT_EQ(outcome.result, HTTP_CANNOT_CONNECT);
}

TEST_F(UploadsTest, ConfigurationAcceptedOnlyWithStatusCodeZeroInTheFirstRead) {
    TestHttpServer server;
    const struct {
        QByteArray answer;
        int result;
    } cases[] = {
        {"statusCode=0", HTTP_OK},
        {"line one\r\nstatusCode=0\r\nline three\r\n", HTTP_OK},
        {"statusCode=1\r\n", UPGRADE_CONFIG_REJECTED},
        {"", UPGRADE_CONFIG_REJECTED},
        {"StatusCode=0", UPGRADE_CONFIG_REJECTED},
        // Beyond the one read of 102,400 bytes nothing counts.
        {QByteArray(102400, 'x') + "statusCode=0", UPGRADE_CONFIG_REJECTED},
        // Text after a zero byte is not part of the answer.
        {QByteArray("ok\0statusCode=0", 15), UPGRADE_CONFIG_REJECTED},
    };
    // A new path per row keeps every row's body apart on one server.
    int index = 0;
    for (const auto& c : cases) {
        const std::string path = "/config" + std::to_string(index++);
        server.Serve(path, c.answer);
        QString answer;
        EXPECT_EQ(UploadConfiguration(kUser, kPassword, server.Url(QString::fromStdString(path)),
                                      QStringLiteral("a=1"), answer),
                  c.result)
            << c.answer.left(40).constData();
    }
}

TEST_F(UploadsTest, CameraParsesTheFormsAfterAnsweringTheChallenge) {
    TestHttpServer server;
    std::mutex lock;
    std::vector<std::map<std::string, std::pair<std::string, std::string>>> forms;
    const std::string expectedAuthorization =
        "Basic " + QByteArray("admin:s3cret").toBase64().toStdString();
    server.Handle("/cgi-bin/upgradeFirmware.cgi",
                  [&](const httplib::Request& request, httplib::Response& response) {
                      // Without the expected Basic header the handler answers 401 with a
                      // challenge, as a camera would.
                      if (request.get_header_value("Authorization") != expectedAuthorization) {
                          response.status = 401;
                          response.set_header("WWW-Authenticate", "Basic realm=\"camera\"");
                          return;
                      }
                      std::map<std::string, std::pair<std::string, std::string>> form;
                      // httplib parses the multipart body into request.files, so the form is read
                      // as a server would read it.
                      for (const auto& [name, file] : request.files)
                          form[name] = {file.filename, file.content};
                      // The handler runs on a server thread, so forms is filled under the lock.
                      std::lock_guard guard(lock);
                      forms.push_back(form);
                      response.set_content("ok", "text/plain");
                  });
    QString answer;
    ASSERT_EQ(UploadFirmwareImage(kUser, kPassword,
                                  server.Url(QStringLiteral("/cgi-bin/upgradeFirmware.cgi")),
                                  imagePath, answer),
              HTTP_OK);
    ASSERT_EQ(forms.size(), 1u);
    // The file part's filename is the full stored path and its content the image bytes.
    EXPECT_EQ(forms[0]["file"].first, imagePath.toStdString());
    EXPECT_EQ(forms[0]["file"].second, image.toStdString());
    EXPECT_EQ(forms[0]["send"].second, "");

    // Wrong credentials after the challenge end as HTTP_UNAUTHORIZED.
    EXPECT_EQ(UploadFirmwareImage(kUser, QStringLiteral("wrong"),
                                  server.Url(QStringLiteral("/cgi-bin/upgradeFirmware.cgi")),
                                  imagePath, answer),
              HTTP_UNAUTHORIZED);
}

TEST_F(UploadsTest, CamerasCertificatesAreTolerated) {
    const TestCertificates& certificates = TestCertificates::Shared();
    for (const TlsFiles& tls :
         {certificates.SelfSigned(), certificates.Expired(), certificates.WrongName()}) {
        TestHttpServer server(tls);
        server.Serve("/cgi-bin/ConfigFile.cgi", QByteArray("statusCode=0"));
        for (const Outcome& outcome :
             UploadAll(server.Url(QStringLiteral("/cgi-bin/ConfigFile.cgi")), imagePath))
            EXPECT_EQ(outcome.result, HTTP_OK) << qPrintable(tls.certFile);
    }
}

TEST_F(UploadsTest, SystemProxyIsNotUsed) {
    TestHttpServer server;
    server.Serve("/cgi-bin/ConfigFile.cgi", QByteArray("statusCode=0"));
    const QString url = server.Url(QStringLiteral("/cgi-bin/ConfigFile.cgi"));
    const QByteArray deadProxy = "http://127.0.0.1:" + QByteArray::number(UnusedLocalPort());
    // Every proxy variable points at a port where nothing listens.
    for (const char* name :
         {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        qputenv(name, deadProxy);
    // Without no_proxy, the local server is not exempted from the proxy.
    qunsetenv("no_proxy");
    qunsetenv("NO_PROXY");

    // The proxy setting is in effect for requests that use it...
    HttpTransportRequest viaProxy;
    viaProxy.url = url;
    viaProxy.useSystemProxy = true;
    viaProxy.timeoutMs = 5000;
    HttpResponse response;
    // Asking for the system proxy makes this exchange go through the dead proxy, so it fails.
    const int proxied = HttpExchange(viaProxy, response);
    // ...but the uploads go direct.
    const std::vector<Outcome> outcomes = UploadAll(url, imagePath);
    // Cleared straight after the requests, so later tests in the process run without the proxy.
    ClearProxyEnvironment();

    EXPECT_NE(proxied, HTTP_OK);
    for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.result, HTTP_OK);
}

TEST_F(UploadsTest, LargeImageIsStreamedWhole) {
    QByteArray big(8 * 1024 * 1024 + 3, '\0');
    // A varying byte pattern makes a chunk that is lost, doubled or out of place break the
    // comparison.
    for (qsizetype i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 131) >> 3);
    const QString bigPath = WriteStoredImage(dir, QStringLiteral("big.bin"), big);
    RawRequestCapture capture(OkResponse("ok"));
    QString answer;
    ASSERT_EQ(UploadNamedImage(kUser, kPassword,
                               CaptureUrl(capture, QStringLiteral("/cgi-bin/admin/x.cgi")), bigPath,
                               QStringLiteral("big.bin"), answer),
              HTTP_OK);
    const QByteArray body = capture.Requests().back().body;
    ASSERT_TRUE(body.endsWith("\r\n--AsCg5y--\r\n"));
    // The image must fill the bytes just before the 14-byte trailer.
    EXPECT_EQ(body.mid(body.size() - 14 - big.size(), big.size()), big);
}

}  // namespace
