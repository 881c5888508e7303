// Certificate verification for the firmware server, tolerance for cameras.
#include <gtest/gtest.h>

#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TestCertificates.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

struct CertCase {
    const char* name;
    TlsFiles (TestCertificates::*files)() const;
    int verifiedCode;  // HttpFetch with verifyCertificate true, the test CA trusted
};

class HttpTls : public testing::TestWithParam<CertCase> {};

QString TestCa() { return TestCertificates::Shared().CaFile(); }

TEST_P(HttpTls, VerifiedForTheFirmwareServerToleratedForCameras) {
    const CertCase c = GetParam();
    TestHttpServer server((TestCertificates::Shared().*c.files)());
    server.Serve("/x", "over tls");
    const QString url = server.Url("/x");

    CHTTPBase sink;
    QString verified = QStringLiteral("before");
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, url, verified, true, false, TestCa()),
              c.verifiedCode);
    EXPECT_EQ(verified, c.verifiedCode == HTTP_OK ? QStringLiteral("over tls") : "before");

    QString camera;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, url, camera, false), HTTP_OK);
    EXPECT_EQ(camera, QStringLiteral("over tls"));
    QString posted;
    EXPECT_EQ(HttpPostForm(sink, posted, {}, {}, url, "a=1", kTimeoutMs), HTTP_OK);
    QString text;
    EXPECT_EQ(HttpGetText({}, {}, url, text, kTimeoutMs), HTTP_OK);
    EXPECT_EQ(text, QStringLiteral("over tls"));
}

INSTANTIATE_TEST_SUITE_P(
    Certificates, HttpTls,
    testing::Values(CertCase{"Trusted", &TestCertificates::Trusted, HTTP_OK},
                    CertCase{"SelfSigned", &TestCertificates::SelfSigned, HTTP_FAILED},
                    CertCase{"Expired", &TestCertificates::Expired, HTTP_FAILED},
                    CertCase{"WrongName", &TestCertificates::WrongName, HTTP_FAILED}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HttpTlsTrust, WithoutTheCaBundleTheTestCaIsUnknown) {
    TestHttpServer server(TestCertificates::Shared().Trusted());
    server.Serve("/x", "over tls");
    CHTTPBase sink;
    QString text;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/x"), text, true), HTTP_FAILED);
}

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
