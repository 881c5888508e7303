#pragma once

#include <QByteArray>
#include <QString>
#include <map>
#include <mutex>

#include "net/CertificatePinning.h"

// The cameras' pinned certificates: per MAC address the SHA-256 of the certificate the camera
// presented at its first successful login, and the other one it presented since, if any (until
// the user trusts it). Kept in an owner-only file of the storage folder, one camera a line
// ("MAC pinned [offered]"); lines that name no MAC address or no SHA-256 are dropped on reading.
// Without a file path it lives in memory only. Thread-safe; writes happen at a pin, an offer and
// a trust, each rarely.
class CameraCertificates : public CertificatePinStore {
public:
    static constexpr const char* FILE_NAME = "camera-certificates";

    explicit CameraCertificates(const QString& filePath = QString());

    QByteArray Pinned(const QString& key) override;
    void PinFirstUse(const QString& key, const QByteArray& sha256) override;
    void RecordOffered(const QString& key, const QByteArray& sha256) override;
    // The certificate the camera presented instead of the pinned one; empty when none.
    QByteArray Offered(const QString& key);
    // The user accepts the offered certificate: it becomes the pinned one. False (nothing
    // changes) when the camera offered none.
    bool TrustOffered(const QString& key);
    // False when the file could not be written (the pins then hold in memory only).
    bool LastWriteSucceeded() const;

private:
    struct Entry {
        QByteArray pinned;
        QByteArray offered;
    };
    void Load();
    // Called with lock_ held.
    void Save();

    const QString filePath_;
    mutable std::mutex lock_;
    std::map<QString, Entry> entries_;  // by normalised MAC address
    bool lastWriteSucceeded_ = true;
};
