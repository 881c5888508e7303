#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

#include "upgrade/UpgradeHistoryRecord.h"

class UpgradeHistoryFile;

// Which outcomes to read from the upgrade history. An outcome is a camera's end record, its
// "interrupted" record, or its "started" record while it has neither (still upgrading).
struct HistoryQuery {
    int last = 0;      // only the newest N outcomes; 0: all
    QDateTime since;   // only cameras started at or after it; invalid: all
    QString runId;     // only this run; empty: all
    QStringList macs;  // only these cameras (any spelling of the address); empty: all
};

struct HistoryOutcomes {
    std::vector<HistoryRecord> outcomes;  // oldest first
    int damagedLines = 0;                 // lines skipped because they were no record
};

// Reads newest first and stops as soon as the query is answered, testing the MAC address and the
// run on each raw line before parsing it: a large history answers in a fraction of a second.
HistoryOutcomes FindUpgradeOutcomes(const UpgradeHistoryFile& file, const HistoryQuery& query);

// The address's hexadecimal digits in capitals ("0011AABB2233"), whatever the separators.
QString MacDigits(const QString& mac);

// Upgraded, or nothing newer in the library for it.
bool OutcomeSucceeded(const HistoryRecord& outcome);
// "Success", "Upgrade error(-10)", "Interrupted (rebooting)", "Upgrading".
QString OutcomeText(const HistoryRecord& outcome);

// One run as the history window lists it.
struct HistoryRunSummary {
    QString runId;
    QString frontEnd;
    QDateTime started;  // its first camera's start
    int succeeded = 0;
    int failed = 0;                       // interrupted ones included
    std::vector<HistoryRecord> outcomes;  // oldest first
};

// The newest `maxRuns` runs, newest first.
std::vector<HistoryRunSummary> RecentRuns(const UpgradeHistoryFile& file, int maxRuns);

// The CSV of outcomes: the history's fields, one line per camera.
QString HistoryCsv(const std::vector<HistoryRecord>& outcomes);
