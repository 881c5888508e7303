// Certificate verification for the firmware server, tolerance for cameras.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <map>

#include "net/CertificatePinning.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

namespace {

// A TLS handshake adds round trips, so these tests allow more time than the plain ones.
constexpr int kTimeoutMs = 3000;

// files points to a member of TestCertificates that yields the server's certificate files.
// verifiedCode is the expected result when the certificate is checked.
struct CertCase {
    const char* name;
    TlsFiles (TestCertificates::*files)() const;
    int verifiedCode;  // HttpFetch with verifyCertificate true, the test CA trusted
};

class HttpTls : public testing::TestWithParam<CertCase> {};

// The test CA's file, passed as the trust bundle whenever a call verifies certificates.
QString TestCa() { return TestCertificates::Shared().CaFile(); }

TEST_P(HttpTls, VerifiedForTheFirmwareServerToleratedForCameras) {
    const CertCase c = GetParam();
    // The member pointer is called on the shared TestCertificates instance.
    TestHttpServer server((TestCertificates::Shared().*c.files)());
    server.Serve("/x", "over tls");
    const QString url = server.Url("/x");

    CHTTPBase sink;
    QString verified = QStringLiteral("before");
    // true turns verification on, false leaves the request-limit flag off, and TestCa() supplies
    // the only trusted authority.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, url, verified, true, false, TestCa()),
              c.verifiedCode);
    EXPECT_EQ(verified, c.verifiedCode == HTTP_OK ? QStringLiteral("over tls") : "before");

    // The same sink and server, now unverified. Every certificate case must succeed here.
    QString camera;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, url, camera, false), HTTP_OK);
    EXPECT_EQ(camera, QStringLiteral("over tls"));
    QString posted;
    EXPECT_EQ(HttpPostForm(sink, posted, {}, {}, url, "a=1", kTimeoutMs), HTTP_OK);
    QString text;
    EXPECT_EQ(HttpGetText({}, {}, url, text, kTimeoutMs), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("over tls"));
}

// Only the certificate issued by the test CA passes. A self-signed, expired or wrong-name
// certificate fails verification.
INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpTls,
    testing::Values(CertCase{"Trusted", &TestCertificates::Trusted, HTTP_OK},
                    CertCase{"SelfSigned", &TestCertificates::SelfSigned, HTTP_FAILED},
                    CertCase{"Expired", &TestCertificates::Expired, HTTP_FAILED},
                    CertCase{"WrongName", &TestCertificates::WrongName, HTTP_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

// The same trusted certificate fails when no CA bundle is passed. The test CA is not among the
// default roots.
TEST(HttpTlsTrust, WithoutTheCaBundleTheTestCaIsUnknown) {
    TestHttpServer server(TestCertificates::Shared().Trusted());
    server.Serve("/x", "over tls");
    CHTTPBase sink;
    QString text;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, true), HTTP_FAILED);
}

// An https server redirects to a plain http server. With verification on, the redirect is refused
// before the plain server is contacted.
TEST(HttpTlsTrust, VerifiedRequestIsNotRedirectedToPlainHttp) {
    TestHttpServer plain;
    plain.Serve("/x", "plain");
    TestHttpServer server(TestCertificates::Shared().Trusted());
    server.Redirect("/x", plain.Url("/x").toStdString());
    CHTTPBase sink;
    QString text;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, true, false, TestCa()),
              HTTP_FAILED);
    EXPECT_TRUE(plain.Requests().empty());
    // A camera request may follow it.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, false), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("plain"));
}

}  // namespace

namespace {

// Pins kept in memory, with what was offered instead.
class MemoryPins : public CertificatePinStore {
public:
    // operator[] inserts an empty entry for an unknown key, so a key with no pin returns an empty
    // array.
    QByteArray Pinned(const QString& key) override { return pinned[key]; }
    // Only the first fingerprint is kept, and later calls for the same key change nothing.
    void PinFirstUse(const QString& key, const QByteArray& sha256) override {
        if (pinned[key].isEmpty()) pinned[key] = sha256;
    }
    // Each call overwrites the entry, so only the last offered fingerprint is held.
    void RecordOffered(const QString& key, const QByteArray& sha256) override {
        offered[key] = sha256;
    }
    std::map<QString, QByteArray> pinned;
    std::map<QString, QByteArray> offered;
};

// SHA-256 of a PEM certificate's DER bytes, as the pins hold it.
QByteArray Fingerprint(const QString& pemFile) {
    // An unreadable file yields an empty array.
    QFile file(pemFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QByteArray base64;
    // Lines beginning with "-----" are dropped and the rest is joined into one base64 string. That
    // string decodes to DER, which is hashed, so the result is 64 hex characters.
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.startsWith("-----")) base64 += line.trimmed();
    return QCryptographicHash::hash(QByteArray::fromBase64(base64), QCryptographicHash::Sha256)
        .toHex();
}

// A Digest-protected route, so pinning is tied to a login the server actually accepts.
Route LoginRoute() {
    Route route;
    route.body = "logged in";
    route.auth = Route::Auth::Digest;
    route.user = "admin";
    route.password = "secret";
    return route;
}

TEST(HttpTlsPinning, CameraHeldToTheCertificateOfItsFirstLogin) {
    const TlsFiles first = TestCertificates::Shared().SelfSigned();
    const TlsFiles second = TestCertificates::Shared().Expired();
    MemoryPins pins;
    // While the scope lives, requests are checked against the pin store under the key "cam".
    const CertificatePinScope scope(&pins, QStringLiteral("cam"));
    CHTTPBase sink;
    QString text;
    {
        TestHttpServer camera(first);
        camera.Serve("/cgi", LoginRoute());
        // A request with no credentials and one with wrong credentials both get 401, and neither
        // stores a pin.
        EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, camera.Url("/cgi"), text, false),
                  HTTP_UNAUTHORIZED);
        EXPECT_TRUE(pins.pinned["cam"].isEmpty()) << "no login, no pin";
        EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "wrong", camera.Url("/cgi"), text, false),
                  HTTP_UNAUTHORIZED);
        EXPECT_TRUE(pins.pinned["cam"].isEmpty()) << "a refused login pins nothing";
        EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", camera.Url("/cgi"), text, false),
                  HTTP_OK);
        // The first accepted login pins the certificate that was served.
        EXPECT_EQ(pins.pinned["cam"], Fingerprint(first.certFile));
        EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", camera.Url("/cgi"), text, false),
                  HTTP_OK);
    }

    // Another certificate on the camera's address: nothing of any request reaches it.
    TestHttpServer replaced(second);
    replaced.Serve("/cgi", LoginRoute());
    // The second certificate differs from the pin. HttpFetch and HttpPostForm both stop with
    // CAMERA_CERTIFICATE_CHANGED before anything is sent.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", replaced.Url("/cgi"), text, false),
              CAMERA_CERTIFICATE_CHANGED);
    EXPECT_EQ(HttpPostForm(sink, text, "admin", "secret", replaced.Url("/cgi"), "a=1", kTimeoutMs),
              CAMERA_CERTIFICATE_CHANGED);
    EXPECT_TRUE(replaced.Requests().empty());
    EXPECT_EQ(pins.pinned["cam"], Fingerprint(first.certFile));
    // The pin stays on the first certificate. The one offered instead is recorded for the user to
    // accept.
    EXPECT_EQ(pins.offered["cam"], Fingerprint(second.certFile));

    // Trusted by the user, the new one is the camera's.
    pins.pinned["cam"] = pins.offered["cam"];
    // Once the offered fingerprint has been copied into the pin, the new server is accepted.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", replaced.Url("/cgi"), text, false),
              HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("logged in"));
}

// The pin for "cam" holds 64 'a' bytes, which no real certificate matches.
TEST(HttpTlsPinning, OtherKeysAndRequestsOutsideAScopeAreNotHeldToIt) {
    MemoryPins pins;
    pins.pinned["cam"] = QByteArray(64, 'a');
    TestHttpServer camera(TestCertificates::Shared().SelfSigned());
    camera.Serve("/cgi", LoginRoute());
    CHTTPBase sink;
    QString text;
    // The first fetch runs outside any scope, so that pin does not apply.
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", camera.Url("/cgi"), text, false),
              HTTP_OK);
    // Under the key "other", which has no pin yet, the first accepted login pins the self-signed
    // certificate.
    const CertificatePinScope scope(&pins, QStringLiteral("other"));
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, "admin", "secret", camera.Url("/cgi"), text, false),
              HTTP_OK);
    EXPECT_EQ(pins.pinned["other"], Fingerprint(TestCertificates::Shared().SelfSigned().certFile));
}

}  // namespace
