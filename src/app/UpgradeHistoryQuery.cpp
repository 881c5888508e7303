/*
 * Answers questions about the upgrade history by reading its file newest first. Each raw line is
 * filtered cheaply by run, MAC address and whether it is an outcome before the file parses it into
 * a HistoryRecord, and a callback may stop the read early. OutcomeLines carries state from line to
 * line, so each read needs a fresh one. Results come back oldest first. RecentRuns groups outcomes
 * by run and counts them, and HistoryCsv writes outcomes as text.
 */
#include "app/UpgradeHistoryQuery.h"

#include <QSet>
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "app/CsvWriter.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeHistoryFile.h"

namespace {

// Tells the outcomes among the raw lines, newest first: a start whose end was already met is
// none, and neither is a step.
class OutcomeLines {
public:
    // Lines come newest first, so a camera's "ended" or "interrupted" line is met before its
    // "started" line. Remembering run and MAC address here makes the later start count as no
    // outcome. The newline in the key keeps run "a" with MAC "bc" apart from run "ab" with MAC
    // "c". Every other event is a step and returns false.
    bool IsOutcome(QByteArrayView line) {
        const QByteArrayView event = RawHistoryField(line, "event");
        const QByteArray camera = RawHistoryField(line, "run").toByteArray() + '\n' +
                                  RawHistoryField(line, "mac").toByteArray();
        if (event == "ended" || event == "interrupted") {
            ended_.insert(camera);
            return true;
        }
        return event == "started" && ended_.count(camera) == 0;
    }

private:
    // Grows with every end line met during one read.
    std::set<QByteArray> ended_;
};

// Whether the hexadecimal digits of `raw` are `digits` (MacDigits form), without copying.
bool HasMacDigits(QByteArrayView raw, const QByteArray& digits) {
    // Non-hex characters are skipped, and every hex digit is matched in capitals against digits in
    // order. For example, "00:11:aa:bb:22:33" matches "0011AABB2233", while a raw field with one
    // more hex digit fails on that digit.
    qsizetype matched = 0;
    for (const char c : raw) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) continue;
        if (matched == digits.size() ||
            std::toupper(static_cast<unsigned char>(c)) != digits[matched])
            return false;
        ++matched;
    }
    return matched == digits.size();
}

}  // namespace

// Keeps 0-9 and a-f in either case, in capitals, and drops the rest. For example, "00-11-aa"
// becomes "0011AA".
QString MacDigits(const QString& mac) {
    QString digits;
    for (const QChar c : mac)
        if (c.isDigit() || (c.toUpper() >= u'A' && c.toUpper() <= u'F')) digits += c.toUpper();
    return digits;
}

HistoryOutcomes FindUpgradeOutcomes(const UpgradeHistoryFile& file, const HistoryQuery& query) {
    QList<QByteArray> macs;
    for (const QString& mac : query.macs) macs.append(MacDigits(mac).toLatin1());
    const QByteArray runId = query.runId.toUtf8();
    OutcomeLines outcomeLines;
    HistoryOutcomes found;
    // The first callback decides whether a raw line is parsed, and the second gets the parsed
    // record and returns false to end the read. The count of damaged lines comes back from the
    // read itself.
    found.damagedLines = file.ReadNewestFirst(
        [&](QByteArrayView line) {
            // The filters first: a start and its end pass or fail them together.
            if (!runId.isEmpty() && RawHistoryField(line, "run") != runId) return false;
            // A line passes when its address matches any one of the asked addresses.
            if (!macs.isEmpty()) {
                const QByteArrayView mac = RawHistoryField(line, "mac");
                if (std::none_of(macs.begin(), macs.end(), [&](const QByteArray& digits) {
                        return HasMacDigits(mac, digits);
                    }))
                    return false;
            }
            // Called only for lines that passed the filters. A start and its end share run and MAC
            // address, so ended_ never lacks an end whose start can pass.
            return outcomeLines.IsOutcome(line);
        },
        [&](const HistoryRecord& record) {
            // A camera started before `since` is skipped, but the read goes on.
            if (query.since.isValid() && record.started < query.since) return true;
            found.outcomes.push_back(record);
            // A limit of 0 or less never stops the read. With last = 3, the third record makes the
            // size 3, 3 < 3 is false, and the read ends.
            return query.last <= 0 || static_cast<int>(found.outcomes.size()) < query.last;
        });
    std::reverse(found.outcomes.begin(), found.outcomes.end());
    return found;
}

// Only an "ended" record with a result counts. An interrupted camera, or an end without a result,
// is a failure.
bool OutcomeSucceeded(const HistoryRecord& outcome) {
    return outcome.event == HISTORY_ENDED && outcome.result &&
           (*outcome.result == HTTP_OK || *outcome.result == NO_NEWER_FIRMWARE);
}

QString OutcomeText(const HistoryRecord& outcome) {
    if (outcome.event == HISTORY_STARTED) return QStringLiteral("Upgrading");
    if (outcome.event == HISTORY_INTERRUPTED && !outcome.step.isEmpty())
        return QStringLiteral("%1 (%2)").arg(outcome.resultText, outcome.step);
    return outcome.resultText;
}

// Runs are ordered by the newest outcome line met for each, and indexOf maps a run id to its place
// in runs.
std::vector<HistoryRunSummary> RecentRuns(const UpgradeHistoryFile& file, int maxRuns) {
    std::vector<HistoryRunSummary> runs;
    std::map<QString, size_t> indexOf;
    OutcomeLines outcomeLines;
    file.ReadNewestFirst([&](QByteArrayView line) { return outcomeLines.IsOutcome(line); },
                         [&](const HistoryRecord& record) {
                             auto known = indexOf.find(record.runId);
                             if (known == indexOf.end()) {
                                 // One run more than asked for: the asked ones are complete.
                                 if (static_cast<int>(runs.size()) == maxRuns) return false;
                                 known = indexOf.emplace(record.runId, runs.size()).first;
                                 HistoryRunSummary run;
                                 run.runId = record.runId;
                                 run.frontEnd = record.frontEnd;
                                 runs.push_back(run);
                             }
                             runs[known->second].outcomes.push_back(record);
                             return true;
                         });
    // The run's start is its earliest camera start. A camera still upgrading ("started") counts
    // neither as succeeded nor as failed.
    for (HistoryRunSummary& run : runs) {
        std::reverse(run.outcomes.begin(), run.outcomes.end());
        for (const HistoryRecord& outcome : run.outcomes) {
            if (!run.started.isValid() || outcome.started < run.started)
                run.started = outcome.started;
            if (OutcomeSucceeded(outcome))
                ++run.succeeded;
            else if (outcome.event != HISTORY_STARTED)
                ++run.failed;
        }
    }
    return runs;
}

QString HistoryCsv(const std::vector<HistoryRecord>& outcomes) {
    // The header's order must match the order of the values written for each outcome below.
    QString text = CsvLine({"run", "front_end", "tool_version", "started", "ended", "mac", "name",
                            "model", "address", "new_address", "version_before", "version_after",
                            "images", "result", "result_text", "seconds"});
    for (const HistoryRecord& outcome : outcomes)
        text +=
            CsvLine({outcome.runId, outcome.frontEnd, outcome.toolVersion,
                     HistoryTimeText(outcome.started), HistoryTimeText(outcome.ended), outcome.mac,
                     outcome.name, outcome.model, outcome.address, outcome.newAddress,
                     outcome.versionBefore, outcome.versionAfter, outcome.images.join(u' '),
                     outcome.result ? QString::number(*outcome.result) : QString(),
                     OutcomeText(outcome), QString::number(outcome.seconds, 'f', 1)});
    return text;
}
