#pragma once

#include <QString>

// A certificate and its private key, both PEM files.
struct TlsFiles {
    QString certFile;
    QString keyFile;
};

// Certificates made at test time (EC P-256, OpenSSL API), written into a folder:
// - a test CA (CaFile) that a verified request is told to trust (its CA bundle);
// - Trusted(): signed by the CA for "localhost" and 127.0.0.1, valid now: passes verification;
// - SelfSigned(): "localhost"/127.0.0.1 but signed by itself (unknown CA);
// - Expired(): signed by the CA, for "localhost"/127.0.0.1, expired yesterday;
// - WrongName(): signed by the CA, valid, but only for "other-host.invalid".
// The camera-side certificates fail verification for exactly one reason each.
class TestCertificates {
public:
    explicit TestCertificates(const QString& folder);

    // One set per test process, generated on first use into a temporary folder.
    static const TestCertificates& Shared();

    QString CaFile() const { return caFile_; }
    TlsFiles Trusted() const { return trusted_; }
    TlsFiles SelfSigned() const { return selfSigned_; }
    TlsFiles Expired() const { return expired_; }
    TlsFiles WrongName() const { return wrongName_; }

private:
    QString caFile_;
    TlsFiles trusted_;
    TlsFiles selfSigned_;
    TlsFiles expired_;
    TlsFiles wrongName_;
};
