/*
 * Turns upgrade outcomes into the forms the command line prints: a JSON object per camera, the
 * overall result document, per-change status events, a CSV report and a text table. Succeeded is
 * the one rule for success, and both OutcomeJson and UpgradeDocument use it, so the per-camera
 * flags and the overall flag agree. The CSV report and the table share the firmware text and the
 * one-decimal seconds format.
 */
#include "cli/UpgradeOutcome.h"

#include <QJsonArray>
#include <QStringList>

#include "app/StatusTexts.h"
#include "cli/TextTable.h"
#include "net/ResultCodes.h"

namespace {

// RFC 4180: fields with a comma, a quote or a line break are quoted, quotes doubled.
QString CsvField(const QString& text) {
    // Text containing none of the four characters goes out unchanged; e.g. a,b becomes "a,b", and
    // 5" lens becomes "5"" lens".
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') &&
        !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// One fixed decimal: 93.46 gives 93.5, and 0 gives 0.0.
QString SecondsText(double seconds) { return QString::number(seconds, 'f', 1); }

}  // namespace

// All three conditions must hold, so a camera that never finished or was stopped by Ctrl-C fails
// whatever its result code.
bool Succeeded(const CameraOutcome& outcome) {
    return outcome.finished && !outcome.stopped && UpgradeSucceeded(outcome.result);
}

QJsonObject OutcomeJson(const CameraOutcome& outcome) {
    return QJsonObject{{"mac", outcome.camera.key},
                       {"name", outcome.camera.name},
                       {"address", outcome.address},
                       {"model", outcome.camera.modelText},
                       {"versionBefore", CurrentFirmwareText(outcome.camera.firmwareVersion)},
                       {"versionAfter", outcome.versionAfter},
                       {"latestFirmware", outcome.camera.latestFirmware},
                       {"result", outcome.result},
                       {"status", outcome.status},
                       {"finished", outcome.finished},
                       {"stopped", outcome.stopped},
                       {"succeeded", Succeeded(outcome)},
                       {"seconds", outcome.seconds}};
}

QJsonObject UpgradeDocument(const std::vector<CameraOutcome>& outcomes, bool interrupted) {
    QJsonArray cameras;
    // all starts true, so an empty list gives succeeded true; a single failed camera makes the
    // document's flag false.
    bool all = true;
    for (const CameraOutcome& outcome : outcomes) {
        cameras.append(OutcomeJson(outcome));
        all = all && Succeeded(outcome);
    }
    return QJsonObject{{"event", "result"},
                       {"cameras", cameras},
                       {"succeeded", all},
                       {"interrupted", interrupted}};
}

// Here seconds is the notice's whole seconds of time left, unlike the elapsed seconds in
// OutcomeJson.
QJsonObject StatusEvent(const QString& key, int code, int seconds, int percent, int result,
                        const QString& status) {
    return QJsonObject{{"event", "status"},  {"mac", key},         {"code", code},
                       {"seconds", seconds}, {"percent", percent}, {"result", result},
                       {"status", status}};
}

// Every line, the header included, ends in CR LF; version_after is the last column, after seconds.
QString OutcomeCsv(const std::vector<CameraOutcome>& outcomes) {
    QString text =
        QStringLiteral("mac,address,model,version_before,result,status,seconds,version_after\r\n");
    for (const CameraOutcome& outcome : outcomes) {
        const QStringList fields{outcome.camera.key,
                                 outcome.address,
                                 outcome.camera.modelText,
                                 CurrentFirmwareText(outcome.camera.firmwareVersion),
                                 QString::number(outcome.result),
                                 outcome.status,
                                 SecondsText(outcome.seconds),
                                 outcome.versionAfter};
        QStringList quoted;
        // Each field is quoted on its own, so a status text that contains a comma stays in one
        // column.
        for (const QString& field : fields) quoted.append(CsvField(field));
        text += quoted.join(u',') + QStringLiteral("\r\n");
    }
    return text;
}

// The table has no version-after column, and the time gets an s suffix, e.g. 93.5s.
QString OutcomeTable(const std::vector<CameraOutcome>& outcomes) {
    TextTable table({QStringLiteral("MAC"), QStringLiteral("ADDRESS"), QStringLiteral("MODEL"),
                     QStringLiteral("BEFORE"), QStringLiteral("RESULT"), QStringLiteral("TIME"),
                     QStringLiteral("STATUS")});
    for (const CameraOutcome& outcome : outcomes) {
        QString status = outcome.status;
        // The stopped note appears only in the table; the CSV report does not carry it, and the
        // JSON carries it as its own field.
        if (outcome.stopped) status += QStringLiteral(" (stopped before it started)");
        table.AddRow({outcome.camera.key, outcome.address, outcome.camera.modelText,
                      CurrentFirmwareText(outcome.camera.firmwareVersion),
                      QString::number(outcome.result), SecondsText(outcome.seconds) + u's',
                      status});
    }
    return table.Text();
}
