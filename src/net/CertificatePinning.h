#pragma once

#include <QByteArray>
#include <QString>

// Trust on first use for servers that no CA can vouch for (cameras serve self-signed
// certificates): the SHA-256 of the certificate a server presented at its first successful login
// is kept under the server's key; later a server that presents another one gets nothing.
class CertificatePinStore {
public:
    // Lower-case hexadecimal SHA-256 of the pinned certificate; empty when none is pinned.
    virtual QByteArray Pinned(const QString& key) = 0;
    // A login with credentials succeeded over a certificate; pins it unless one is pinned.
    virtual void PinFirstUse(const QString& key, const QByteArray& sha256) = 0;
    // The server presented `sha256` instead of the pinned certificate.
    virtual void RecordOffered(const QString& key, const QByteArray& sha256) = 0;

protected:
    ~CertificatePinStore() = default;
};

// While alive, every https request on this thread that does not verify certificates against a CA
// checks the server's own certificate against the one pinned under `key` during the handshake:
// another certificate ends the request with CAMERA_CERTIFICATE_CHANGED before any byte of it
// (credentials included) is sent. Without a pin, the certificate of the first answer to
// credentials that the server accepted becomes the pin. A null store checks nothing.
class CertificatePinScope {
public:
    CertificatePinScope(CertificatePinStore* store, const QString& key);
    // The scope of `other` (for a worker thread that continues the caller's requests).
    explicit CertificatePinScope(const CertificatePinScope* other);
    ~CertificatePinScope();
    CertificatePinScope(const CertificatePinScope&) = delete;
    CertificatePinScope& operator=(const CertificatePinScope&) = delete;

    // The innermost scope of this thread; null when none.
    static const CertificatePinScope* Current();
    CertificatePinStore* Store() const { return store_; }
    const QString& Key() const { return key_; }

private:
    CertificatePinStore* const store_;
    const QString key_;
    const CertificatePinScope* previous_;
};
