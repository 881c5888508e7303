#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>
#include <string_view>

// One line of the upgrade history: what happened to one camera in one run. No credential of any
// kind has a field here.
struct HistoryRecord {
    // "started" (handed over to the upgrade engine), "step" (a step reached), "ended" (final
    // result), "interrupted" (the program ended before the camera did).
    QString event;
    QString runId;
    QString frontEnd;  // "window" or "command line"
    QString toolVersion;
    QDateTime started;  // UTC; when the camera's run began
    QDateTime ended;    // UTC; ended and interrupted records
    QString mac;
    QString name;
    QString model;
    QString address;
    QString newAddress;  // where it came back, when that was elsewhere
    QString versionBefore;
    QString versionAfter;       // what the camera confirmed after its last image
    QStringList images;         // file names, without folders
    QString step;               // step and interrupted records: the last step reached
    std::optional<int> result;  // ended records
    QString resultText;         // English
    double seconds = 0;         // ended and interrupted records

    bool IsOutcome() const;  // ended or interrupted
};

inline const QString HISTORY_STARTED = QStringLiteral("started");
inline const QString HISTORY_STEP = QStringLiteral("step");
inline const QString HISTORY_ENDED = QStringLiteral("ended");
inline const QString HISTORY_INTERRUPTED = QStringLiteral("interrupted");
// The English text of an interrupted record.
inline const QString INTERRUPTED_TEXT = QStringLiteral("Interrupted");

// One compact JSON object, without the line break.
QByteArray HistoryRecordLine(const HistoryRecord& record);
// Nothing for a line that is not a history record (damaged, cut short, foreign).
std::optional<HistoryRecord> ParseHistoryRecord(const QByteArray& line);
// The text of a string field as it stands in a line, quotes and escapes untouched, without
// parsing the line (empty when it has no such field): enough to tell records apart quickly, as
// the same value is always written the same way.
QByteArrayView RawHistoryField(QByteArrayView line, std::string_view key);
// The ISO 8601 UTC form used in the history ("2026-12-17T04:38:00Z").
QString HistoryTimeText(const QDateTime& time);
