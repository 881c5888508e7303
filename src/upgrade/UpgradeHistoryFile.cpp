/*
 * Keeps upgrade records as lines of a file that rotates into numbered old files, and reads them
 * back newest first. Append rotates under a lock file when the next line would pass the limit,
 * then writes the line in one unbuffered append and syncs it. ReadNewestFirst walks Files(),
 * current file first, and ForEachLineBackward yields each file's lines from last to first, so
 * records come out newest first across all files.
 */
#include "upgrade/UpgradeHistoryFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <algorithm>

#include "platform/FileSync.h"
#include "platform/Trace.h"
#include "upgrade/UpgradeHistoryRecord.h"

namespace {

constexpr qint64 READ_BLOCK_BYTES = 256 * 1024;
constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Visits the lines of a file from the last to the first, reading it in blocks from its end.
bool ForEachLineBackward(const QString& path, const std::function<bool(QByteArrayView)>& visit) {
    QFile file(path);
    // A missing or unreadable file counts as empty; returning true lets the reader go on to the
    // next file.
    if (!file.open(QIODevice::ReadOnly)) return true;
    qint64 position = file.size();
    QByteArray carry;  // the end of a line whose start lies in an earlier block
    while (position > 0) {
        const qint64 size = std::min(READ_BLOCK_BYTES, position);
        position -= size;
        if (!file.seek(position)) return true;
        // The carried partial line is appended after this block, joining the two halves of a line
        // that crossed the block boundary.
        const QByteArray block = file.read(size) + carry;
        qsizetype end = block.size();
        // Lines are cut at newlines, scanning from the block's end, and empty lines such as the
        // one after a trailing newline are skipped. Whatever precedes the block's first newline is
        // carried into the earlier block.
        while (end > 0) {
            const qsizetype lineBreak = block.lastIndexOf('\n', end - 1);
            if (lineBreak < 0) break;
            const QByteArrayView line =
                QByteArrayView(block).sliced(lineBreak + 1, end - lineBreak - 1);
            if (!line.isEmpty() && !visit(line)) return false;
            end = lineBreak;
        }
        carry = block.left(end);
    }
    // Once the start of the file is reached, the carry is the file's first line, which has no
    // newline before it.
    return carry.isEmpty() || visit(carry);
}

}  // namespace

UpgradeHistoryFile::UpgradeHistoryFile(const QString& folder, qint64 rotateBytes)
    : folder_(folder),
      path_(QDir(folder).filePath(QLatin1String(FILE_NAME))),
      rotateBytes_(rotateBytes) {}

QString UpgradeHistoryFile::OldFile(int number) const {
    return path_ + QLatin1Char('.') + QString::number(number);
}

QStringList UpgradeHistoryFile::Files() const {
    QStringList files;
    if (QFileInfo::exists(path_)) files.append(path_);
    for (int number = 1; number <= OLD_FILES; ++number)
        if (QFileInfo::exists(OldFile(number))) files.append(OldFile(number));
    return files;
}

void UpgradeHistoryFile::RotateIfFull(qint64 lineBytes) {
    // Example: with a 10-byte limit, a 6-byte file plus a 5-byte line makes 11, so the file
    // rotates; a 4-byte line makes 10, which fits.
    if (QFileInfo(path_).size() + lineBytes <= rotateBytes_) return;
    // Another process may be rotating too: under the lock, the size is looked at again.
    QLockFile lock(path_ + QStringLiteral(".lock"));
    // If the lock cannot be taken within 2000 ms, rotation is skipped and the record is appended
    // to the full file, not lost.
    if (!lock.tryLock(2000)) return;
    if (QFileInfo(path_).size() + lineBytes <= rotateBytes_) return;
    // Files are shifted oldest first, so no rename overwrites a file still to be moved: the last
    // old file is removed, .2 becomes .3, .1 becomes .2, and the current file becomes .1.
    QFile::remove(OldFile(OLD_FILES));
    for (int number = OLD_FILES - 1; number >= 1; --number)
        QFile::rename(OldFile(number), OldFile(number + 1));
    QFile::rename(path_, OldFile(1));
}

bool UpgradeHistoryFile::Append(const HistoryRecord& record) {
    QByteArray line = HistoryRecordLine(record) + '\n';
    QDir().mkpath(folder_);
    RotateIfFull(line.size());
    QFile file(path_);
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered, OWNER_ONLY)) {
        Trace("RUVOzeverIriv - the upgrade history %s cannot be written\n", qUtf8Printable(path_));
        return false;
    }
    const qint64 size = file.size();
    if (size > 0 && file.seek(size - 1) && file.read(1) != "\n") line.prepend('\n');
    const bool written = file.write(line) == line.size();
    // The sync is attempted even when the write came up short; true needs both to succeed.
    return SyncFileToDisk(file) && written;
}

int UpgradeHistoryFile::ReadNewestFirst(
    const std::function<bool(QByteArrayView line)>& prefilter,
    const std::function<bool(const HistoryRecord& record)>& visit) const {
    int damaged = 0;
    for (const QString& path : Files()) {
        const bool goOn = ForEachLineBackward(path, [&](QByteArrayView line) {
            // A null prefilter accepts every line.
            if (prefilter && !prefilter(line)) return true;
            const std::optional<HistoryRecord> record = ParseHistoryRecord(line.toByteArray());
            if (!record) {
                // A damaged line is counted, not visited, and the walk goes on.
                ++damaged;
                return true;
            }
            return visit(*record);
        });
        // A false from visit also stops the walk through the remaining older files.
        if (!goOn) break;
    }
    return damaged;
}
