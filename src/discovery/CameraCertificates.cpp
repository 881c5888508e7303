/*
 * Keeps the per-camera certificate digests in memory and mirrors them to a text file. Load reads
 * the file once, at construction. PinFirstUse, RecordOffered and TrustOffered change an entry
 * under lock_ and then call Save, which rewrites the whole file through a temporary one. Pinned
 * and Offered only read. Every method passes its key through NormalizeMac before looking it up.
 */
#include "discovery/CameraCertificates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "discovery/MacAddress.h"
#include "platform/Trace.h"

namespace {

// Lower-case only: a digest in upper-case letters is neither loaded nor pinned.
bool IsSha256Hex(const QByteArray& text) {
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{64}$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}

}  // namespace

CameraCertificates::CameraCertificates(const QString& filePath) : filePath_(filePath) { Load(); }

// No lock: this runs only from the constructor, before another thread can reach the object.
void CameraCertificates::Load() {
    if (filePath_.isEmpty()) return;
    QFile file(filePath_);
    if (!file.open(QIODevice::ReadOnly)) return;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // simplified() trims and collapses whitespace, including a trailing '\r'. value() gives an
        // empty array for a missing field, so a line with only a MAC fails the digest test. A
        // third field that is not a digest is ignored while the pin is kept. A later line for the
        // same MAC overwrites the earlier pin.
        const QList<QByteArray> fields = line.simplified().split(' ');
        const QString mac = NormalizeMac(QString::fromLatin1(fields.value(0)));
        if (mac.isEmpty() || !IsSha256Hex(fields.value(1))) continue;
        Entry& entry = entries_[mac];
        entry.pinned = fields.value(1);
        if (IsSha256Hex(fields.value(2))) entry.offered = fields.value(2);
    }
}

void CameraCertificates::Save() {
    if (filePath_.isEmpty()) return;
    QByteArray text;
    for (const auto& [mac, entry] : entries_) {
        if (entry.pinned.isEmpty()) continue;
        text += mac.toLatin1() + ' ' + entry.pinned;
        if (!entry.offered.isEmpty()) text += ' ' + entry.offered;
        text += '\n';
    }
    // Owner-only before the first byte goes in; the rename replaces the file whole.
    QDir().mkpath(QFileInfo(filePath_).absolutePath());
    // The old file is removed before the rename because QFile::rename does not replace an existing
    // file.
    const QString temporary = filePath_ + QStringLiteral(".new");
    QFile file(temporary);
    lastWriteSucceeded_ =
        file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
        file.write(text) == text.size() && file.flush();
    file.close();
    if (lastWriteSucceeded_) {
        QFile::remove(filePath_);
        lastWriteSucceeded_ = QFile::rename(temporary, filePath_);
    }
    // Any failed step leaves lastWriteSucceeded_ false until the next Save, and the temporary is
    // deleted.
    if (!lastWriteSucceeded_) {
        QFile::remove(temporary);
        Trace("RUVOzeverIriv - cannot write %s\n", qUtf8Printable(filePath_));
    }
}

QByteArray CameraCertificates::Pinned(const QString& key) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(NormalizeMac(key));
    return found == entries_.end() ? QByteArray() : found->second.pinned;
}

void CameraCertificates::PinFirstUse(const QString& key, const QByteArray& sha256) {
    const QString mac = NormalizeMac(key);
    if (mac.isEmpty() || !IsSha256Hex(sha256)) return;
    std::lock_guard guard(lock_);
    Entry& entry = entries_[mac];
    // Only the first pin counts. A different certificate later must go through RecordOffered and
    // then TrustOffered.
    if (!entry.pinned.isEmpty()) return;
    entry.pinned = sha256;
    entry.offered.clear();
    Save();
}

void CameraCertificates::RecordOffered(const QString& key, const QByteArray& sha256) {
    const QString mac = NormalizeMac(key);
    if (mac.isEmpty() || !IsSha256Hex(sha256)) return;
    // Traced before the lock and even for a camera with no entry. Without an entry nothing is
    // recorded, and an offer equal to the stored one writes nothing.
    Trace("RUVOzeverIriv - %s presented another certificate than its pinned one\n",
          qUtf8Printable(mac));
    std::lock_guard guard(lock_);
    auto found = entries_.find(mac);
    if (found == entries_.end() || found->second.offered == sha256) return;
    found->second.offered = sha256;
    Save();
}

QByteArray CameraCertificates::Offered(const QString& key) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(NormalizeMac(key));
    return found == entries_.end() ? QByteArray() : found->second.offered;
}

bool CameraCertificates::TrustOffered(const QString& key) {
    std::lock_guard guard(lock_);
    auto found = entries_.find(NormalizeMac(key));
    if (found == entries_.end() || found->second.offered.isEmpty()) return false;
    found->second.pinned = found->second.offered;
    found->second.offered.clear();
    Save();
    return true;
}

bool CameraCertificates::LastWriteSucceeded() const {
    std::lock_guard guard(lock_);
    return lastWriteSucceeded_;
}
