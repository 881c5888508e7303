#include "app/InterruptedUpgrades.h"

#include <QDir>
#include <QLockFile>
#include <map>
#include <set>
#include <vector>

#include "app/HistoryWriter.h"
#include "platform/Trace.h"
#include "upgrade/UpgradeHistoryFile.h"
#include "upgrade/UpgradeHistoryRecord.h"

namespace {

// The run ids of the lock files in the storage folder.
QStringList LockedRuns(const QString& storageFolder) {
    const QString prefix = QStringLiteral("upgrade-run-");
    const QString suffix = QStringLiteral(".lock");
    QStringList runs;
    for (const QString& name :
         QDir(storageFolder).entryList({prefix + u'*' + suffix}, QDir::Files | QDir::Hidden))
        runs.append(name.mid(prefix.size(), name.size() - prefix.size() - suffix.size()));
    return runs;
}

// Records the cameras of `runId` that have a start and no end; returns how many.
int RecordUnfinishedCameras(UpgradeHistoryFile& file, const QString& runId) {
    const QByteArray run = runId.toUtf8();
    // Newest first: an end is met before its start, the last step before the earlier ones.
    std::set<QString> finished;
    std::map<QString, QString> lastStep;
    std::vector<HistoryRecord> unfinished;
    file.ReadNewestFirst([&](QByteArrayView line) { return RawHistoryField(line, "run") == run; },
                         [&](const HistoryRecord& record) {
                             if (record.IsOutcome())
                                 finished.insert(record.mac);
                             else if (finished.count(record.mac) > 0)
                                 return true;
                             else if (record.event == HISTORY_STEP)
                                 lastStep.emplace(record.mac, record.step);
                             else if (record.event == HISTORY_STARTED)
                                 unfinished.push_back(record);
                             return true;
                         });
    int written = 0;
    for (HistoryRecord record : unfinished) {
        record.event = HISTORY_INTERRUPTED;
        record.step = lastStep[record.mac];
        record.resultText = INTERRUPTED_TEXT;
        if (file.Append(record)) ++written;
    }
    return written;
}

}  // namespace

int RecordInterruptedUpgrades(UpgradeHistoryFile& file, const QString& storageFolder) {
    int written = 0;
    for (const QString& runId : LockedRuns(storageFolder)) {
        QLockFile lock(RunLockPath(storageFolder, runId));
        lock.setStaleLockTime(0);
        // Taken only when its owner is gone (a dead process's lock counts as free); unlocking
        // at the end of the loop removes the file.
        if (lock.tryLock(0)) written += RecordUnfinishedCameras(file, runId);
    }
    if (written > 0)
        Trace("RUVOzeverIriv - %d interrupted camera upgrade(s) recorded in the history\n",
              written);
    return written;
}
