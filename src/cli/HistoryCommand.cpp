// "history": the upgrade outcomes that both front ends recorded, as a table, JSON or CSV.
#include "cli/HistoryCommand.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/InterruptedUpgrades.h"
#include "app/UpgradeHistoryQuery.h"
#include "cli/CliSettings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/MacOption.h"
#include "cli/TextTable.h"
#include "upgrade/UpgradeHistoryFile.h"

namespace {

// Text that --help prints for the history level.
const QString DESCRIPTION = QStringLiteral(
    "Lists the recorded upgrade outcomes, one line per camera and run, oldest first: those of the "
    "window and of this program alike. A camera whose program ended before the camera did shows "
    "as \"Interrupted\" with the last step it reached; look at it. Without --last, --since or "
    "--run every recorded outcome is listed (the history keeps its newest 40 MiB).");

// "2026-12-17" (from the start of that day) or "2026-12-17T18:30", local time unless a zone
// is given ("Z", "+01:00").
QDateTime ParseSince(const QString& text) {
    // Text that does not parse as a date-time is tried as a bare day, which starts at local
    // midnight through startOfDay.
    QDateTime time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) {
        const QDate day = QDate::fromString(text, Qt::ISODate);
        if (day.isValid()) time = day.startOfDay();
    }
    // Valid results are converted to UTC; unparseable text gives an invalid QDateTime, which
    // ReadQuery rejects.
    return time.isValid() ? time.toUTC() : QDateTime();
}

// Reads and checks the command line; `status` is set when the program must end.
bool ReadQuery(CommandParser& command, HistoryQuery& query, int& status) {
    const QCommandLineParser& parser = command.Parser();
    if (!parser.positionalArguments().isEmpty()) {
        status = command.UsageError(QStringLiteral("history takes no arguments"));
        return false;
    }
    // --last, --since and --run exclude each other: the options given are counted, so any two or
    // all three are refused.
    int choices = 0;
    for (const char* option : {"last", "since", "run"})
        if (parser.isSet(QLatin1String(option))) ++choices;
    if (choices > 1) {
        status = command.UsageError(QStringLiteral("give only one of --last, --since and --run"));
        return false;
    }
    if (parser.isSet(QStringLiteral("json")) && parser.isSet(QStringLiteral("csv"))) {
        status = command.UsageError(QStringLiteral("give --json or --csv, not both"));
        return false;
    }
    if (parser.isSet(QStringLiteral("last"))) {
        bool ok = false;
        // toInt fails on text such as "5x" or an empty value, and 0 or a negative number is
        // refused as well; "--last 5" gives 5.
        query.last = parser.value(QStringLiteral("last")).toInt(&ok);
        if (!ok || query.last < 1) {
            status = command.UsageError(QStringLiteral("--last needs a whole number above 0"));
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("since"))) {
        query.since = ParseSince(parser.value(QStringLiteral("since")));
        if (!query.since.isValid()) {
            status = command.UsageError(
                QStringLiteral("--since needs a date like 2026-12-17 or 2026-12-17T18:30"));
            return false;
        }
    }
    // value() of an option that was not given is an empty string.
    query.runId = parser.value(QStringLiteral("run"));
    // The MAC filter is read last, and ReadMacOption sets `status` itself when it fails.
    return ReadMacOption(command, query.macs, status);
}

QJsonObject OutcomeObject(const HistoryRecord& outcome) {
    // Each outcome is written in its history-line form and parsed back, so the JSON members are
    // those that the history file stores.
    return QJsonDocument::fromJson(HistoryRecordLine(outcome)).object();
}

QString OutcomeTable(const std::vector<HistoryRecord>& outcomes) {
    TextTable table({QStringLiteral("STARTED"), QStringLiteral("RUN"), QStringLiteral("MAC"),
                     QStringLiteral("NAME"), QStringLiteral("ADDRESS"), QStringLiteral("BEFORE"),
                     QStringLiteral("AFTER"), QStringLiteral("TIME"), QStringLiteral("RESULT")});
    for (const HistoryRecord& outcome : outcomes) {
        QString address = outcome.address;
        // A camera that moved shows both addresses, as "A -> B".
        if (!outcome.newAddress.isEmpty()) address += QStringLiteral(" -> ") + outcome.newAddress;
        // TIME is filled only for records that are outcomes; 12.34 seconds prints as "12.3s".
        table.AddRow(
            {HistoryTimeText(outcome.started), outcome.runId, outcome.mac, outcome.name, address,
             outcome.versionBefore, outcome.versionAfter,
             outcome.IsOutcome() ? QString::number(outcome.seconds, 'f', 1) + u's' : QString(),
             OutcomeText(outcome)});
    }
    return table.Text();
}

}  // namespace

int RunHistoryCommand(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("history"), DESCRIPTION);
    command.Parser().addOptions({
        QCommandLineOption(QStringLiteral("last"), QStringLiteral("Only the newest N outcomes."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("since"),
                           QStringLiteral("Only cameras started at or after DATE (2026-12-17 or "
                                          "2026-12-17T18:30, local time unless a zone is given)."),
                           QStringLiteral("DATE")),
        QCommandLineOption(QStringLiteral("run"), QStringLiteral("Only the run ID."),
                           QStringLiteral("ID")),
        QCommandLineOption(QStringLiteral("mac"),
                           QStringLiteral("Only this camera (repeat the option or separate with "
                                          "commas)."),
                           QStringLiteral("MAC")),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON.")),
        QCommandLineOption(QStringLiteral("csv"), QStringLiteral("Print CSV.")),
    });
    if (auto status = command.Parse(arguments)) return *status;
    HistoryQuery query;
    int status = ExitOk;
    // The query is checked before the settings are read, so a bad option ends the program before
    // any file is opened.
    if (!ReadQuery(command, query, status)) return status;
    CliSettings settings;
    if (!PrepareSettings(command, globals, settings, status)) return status;

    UpgradeHistoryFile file(settings.storageFolder);
    // A start of this program: what a killed one left unfinished is recorded first.
    RecordInterruptedUpgrades(file, settings.storageFolder);
    const HistoryOutcomes found = FindUpgradeOutcomes(file, query);
    // Damaged lines are reported on stderr but do not change the exit status; the listing still
    // prints.
    if (found.damagedLines > 0)
        PrintError(QStringLiteral("%1 damaged line(s) of the history %2 skipped")
                       .arg(found.damagedLines)
                       .arg(file.Path()));

    const QCommandLineParser& parser = command.Parser();
    // JSON output puts the array under an "outcomes" member; ReadQuery has already refused --json
    // together with --csv.
    if (parser.isSet(QStringLiteral("json"))) {
        QJsonArray outcomes;
        for (const HistoryRecord& outcome : found.outcomes) outcomes.append(OutcomeObject(outcome));
        PrintOut(QString::fromUtf8(QJsonDocument(QJsonObject{{"outcomes", outcomes}}).toJson()));
    } else if (parser.isSet(QStringLiteral("csv"))) {
        PrintOut(HistoryCsv(found.outcomes));
    } else {
        PrintOut(OutcomeTable(found.outcomes));
    }
    return ExitOk;
}
