#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <functional>

struct HistoryRecord;

// The upgrade history on disk: "upgrade-history.jsonl" in the storage folder, one JSON record a
// line, append-only and readable by its owner only. Past the size limit the file becomes
// ".1" (".1" becomes ".2", ".2" becomes ".3", the oldest goes). Several processes may append at
// once: each record is one write to a file opened for appending, and rotation is done under a
// lock file.
class UpgradeHistoryFile {
public:
    static constexpr qint64 ROTATE_BYTES = 10 * 1024 * 1024;
    static constexpr int OLD_FILES = 3;
    static constexpr const char* FILE_NAME = "upgrade-history.jsonl";

    explicit UpgradeHistoryFile(const QString& folder, qint64 rotateBytes = ROTATE_BYTES);

    QString Path() const { return path_; }
    // The current file and the old ones that exist, newest first.
    QStringList Files() const;

    // Appends the record and syncs it to the disk. A last line cut short by a crash is closed
    // first, so that the new record starts a line of its own.
    bool Append(const HistoryRecord& record);

    // Visits the records newest first, across the current and the old files, until `visit`
    // returns false. `prefilter` (optional) sees each raw line first: a line it refuses is not
    // parsed (the cheap test that makes a search of a large history fast). A line that is no
    // record is skipped. Returns the number of such damaged lines met.
    int ReadNewestFirst(const std::function<bool(QByteArrayView line)>& prefilter,
                        const std::function<bool(const HistoryRecord& record)>& visit) const;

private:
    void RotateIfFull(qint64 lineBytes);
    QString OldFile(int number) const;

    QString folder_;
    QString path_;
    qint64 rotateBytes_;
};
