#include "cli/LibraryCommands.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <algorithm>
#include <set>

#include "app/Managers.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/TextTable.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareXml.h"

namespace {

const QString LIBRARY_HELP = QStringLiteral(
    "Manage the local firmware library.\n\n"
    "Commands:\n"
    "  status      One row per series: tick, status, download size.\n"
    "  records     One row per firmware record.\n"
    "  tick        Tick series (downloaded at every start of the window).\n"
    "  untick      Untick series.\n"
    "  download    Download series and verify their images.\n\n"
    "'library COMMAND --help' tells more about a command.");

QString CatalogueOutcome(const CliSession& session, bool offline) {
    if (offline) return QStringLiteral("offline");
    const int result = session.Transport().CatalogueResult();
    return result == 0 ? QStringLiteral("fetched") : QStringLiteral("failed");
}

// Reports a failed catalogue fetch; the library then shows what it held before.
bool ReportCatalogue(const CliSession& session, bool offline) {
    if (offline || session.Transport().CatalogueResult() == 0) return true;
    PrintError(QStringLiteral("the catalogue could not be fetched from %1 (error %2); the "
                              "library is shown as it was")
                   .arg(session.Settings().serverUrl)
                   .arg(session.Transport().CatalogueResult()));
    return false;
}

QSet<QString> StoredSeriesNames(const QString& storageFolder) {
    QSet<QString> names;
    QFile file(QDir(storageFolder).filePath(QLatin1String(FirmwareManager::STORE_FILE_NAME)));
    std::vector<FirmwareEntry> entries;
    if (file.open(QIODevice::ReadOnly) && ParseFirmwareEntries(file.readAll(), entries))
        for (const FirmwareEntry& entry : entries) names.insert(entry.Series);
    return names;
}

}  // namespace

int RunLibraryCommand(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("library"), LIBRARY_HELP);
    command.StopAtFirstPositional();
    command.Parser().addPositionalArgument(QStringLiteral("command"),
                                           QStringLiteral("status, records, tick, untick or "
                                                          "download."),
                                           QStringLiteral("COMMAND [OPTIONS]"));
    if (auto status = command.Parse(arguments)) return *status;
    command.MergeGlobals(globals);
    QStringList rest = command.Parser().positionalArguments();
    if (rest.isEmpty()) return command.UsageError(QStringLiteral("a library command is needed"));
    const QString name = rest.takeFirst();
    rest.prepend(arguments.value(0));
    if (name == QLatin1String("status")) return RunLibraryStatus(rest, globals);
    if (name == QLatin1String("records")) return RunLibraryRecords(rest, globals);
    if (name == QLatin1String("tick")) return RunLibraryTick(rest, globals, true);
    if (name == QLatin1String("untick")) return RunLibraryTick(rest, globals, false);
    if (name == QLatin1String("download")) return RunLibraryDownload(rest, globals);
    return command.UsageError(QStringLiteral("unknown library command \"%1\"").arg(name));
}

int RunLibraryStatus(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("library status"),
                          QStringLiteral("Loads the library, runs the catalogue check and shows "
                                         "one row per series."));
    const QCommandLineOption offline(QStringLiteral("offline"),
                                     QStringLiteral("Do not contact the firmware server."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    command.Parser().addOptions({offline, json});
    if (auto status = command.Parse(arguments)) return *status;
    if (!command.Parser().positionalArguments().isEmpty())
        return command.UsageError(QStringLiteral("library status takes no arguments"));
    CliSettings settings;
    int status = ExitOk;
    if (!PrepareSettings(command, globals, settings, status)) return status;

    const bool isOffline = command.Parser().isSet(offline);
    CliSession session(settings, !isOffline);
    if (!session.LoadLibrary()) return ExitInterrupted;
    const bool fetched = ReportCatalogue(session, isOffline);

    FirmwareManager& firmware = *session.M().Firmware();
    QJsonArray series;
    TextTable table({QStringLiteral("SERIES"), QStringLiteral("TICKED"), QStringLiteral("STATUS"),
                     QStringLiteral("SIZE")});
    for (const FirmwareSeries& s : firmware.Series()) {
        const auto* row = session.FirmwareView().FindRow(s.Name);
        const QString text = row ? row->status : QString();
        const qint64 size = firmware.GetSeriesDownloadSize(s.Name);
        series.append(QJsonObject{
            {"name", s.Name}, {"ticked", s.Checked}, {"status", text}, {"downloadBytes", size}});
        table.AddRow({s.Name, s.Checked ? QStringLiteral("yes") : QStringLiteral("no"), text,
                      ByteSizeText(size)});
    }
    if (command.Parser().isSet(json))
        PrintOut(QString::fromUtf8(
            QJsonDocument(QJsonObject{{"storage", settings.storageFolder},
                                      {"server", settings.serverUrl},
                                      {"catalogue", CatalogueOutcome(session, isOffline)},
                                      {"series", series}})
                .toJson()));
    else
        PrintOut(table.Text());
    return fetched ? ExitOk : ExitFailed;
}

int RunLibraryRecords(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("library records"),
                          QStringLiteral("Loads the library, runs the catalogue check and shows "
                                         "one row per firmware record."));
    const QCommandLineOption offline(QStringLiteral("offline"),
                                     QStringLiteral("Do not contact the firmware server."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    command.Parser().addOptions({offline, json});
    command.Parser().addPositionalArgument(QStringLiteral("series"),
                                           QStringLiteral("Only the records of this series."),
                                           QStringLiteral("[SERIES]"));
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList positional = command.Parser().positionalArguments();
    if (positional.size() > 1)
        return command.UsageError(QStringLiteral("library records takes at most one series"));
    CliSettings settings;
    int status = ExitOk;
    if (!PrepareSettings(command, globals, settings, status)) return status;

    const bool isOffline = command.Parser().isSet(offline);
    CliSession session(settings, !isOffline);
    if (!session.LoadLibrary()) return ExitInterrupted;
    const bool fetched = ReportCatalogue(session, isOffline);

    const QString only = positional.value(0);
    const std::vector<FirmwareSeries> all = session.M().Firmware()->Series();
    if (!only.isEmpty() && std::none_of(all.begin(), all.end(),
                                        [&](const FirmwareSeries& s) { return s.Name == only; })) {
        PrintError(QStringLiteral("unknown series \"%1\"").arg(only));
        return ExitUsage;
    }
    QJsonArray records;
    TextTable table({QStringLiteral("SERIES"), QStringLiteral("PRODUCT"), QStringLiteral("MODEL"),
                     QStringLiteral("HW"), QStringLiteral("STORED"), QStringLiteral("LATEST"),
                     QStringLiteral("FILE"), QStringLiteral("SIZE")});
    for (const FirmwareSeries& s : all) {
        if (!only.isEmpty() && s.Name != only) continue;
        for (const FirmwareRecord& r : s.Records) {
            records.append(QJsonObject{{"series", s.Name},
                                       {"productName", r.ProductName},
                                       {"model", r.Model},
                                       {"hardwareVersion", r.HWVer},
                                       {"storedVersion", r.StoredFWVer},
                                       {"latestVersion", r.LatestFWVer},
                                       {"file", r.LatestFilename},
                                       {"storedFile", r.StoredFilename},
                                       {"size", r.Size}});
            table.AddRow({s.Name, r.ProductName, r.Model, r.HWVer, r.StoredFWVer, r.LatestFWVer,
                          r.LatestFilename, ByteSizeText(r.Size)});
        }
    }
    if (command.Parser().isSet(json))
        PrintOut(QString::fromUtf8(QJsonDocument(QJsonObject{{"records", records}}).toJson()));
    else
        PrintOut(table.Text());
    return fetched ? ExitOk : ExitFailed;
}

int RunLibraryTick(const QStringList& arguments, GlobalOptions globals, bool tick) {
    const QString name = tick ? QStringLiteral("tick") : QStringLiteral("untick");
    CommandParser command(
        QStringLiteral("library ") + name,
        tick ? QStringLiteral("Ticks series in the library: the window downloads ticked series "
                              "at every start, and 'library download --ticked' downloads them.")
             : QStringLiteral("Unticks series in the library."));
    command.Parser().addPositionalArgument(
        QStringLiteral("series"), QStringLiteral("Series names."), QStringLiteral("SERIES..."));
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList names = command.Parser().positionalArguments();
    if (names.isEmpty()) return command.UsageError(QStringLiteral("name at least one series"));
    CliSettings settings;
    int status = ExitOk;
    if (!PrepareSettings(command, globals, settings, status)) return status;

    // Checked against the file before anything loads, so that a typo changes nothing.
    const QSet<QString> stored = StoredSeriesNames(settings.storageFolder);
    for (const QString& series : names) {
        if (stored.contains(series)) continue;
        PrintError(QStringLiteral("unknown series \"%1\" (the library holds no image of it; "
                                  "'library download %1' fetches it)")
                       .arg(series));
        return ExitUsage;
    }

    CliSession session(settings, false);
    if (!session.LoadLibrary()) return ExitInterrupted;
    std::set<QString> loaded;
    for (const FirmwareSeries& s : session.M().Firmware()->Series()) loaded.insert(s.Name);
    int result = ExitOk;
    for (const QString& series : names) {
        // A series whose images have all gone is dropped by the load, tick and all.
        if (!loaded.count(series)) {
            PrintError(
                QStringLiteral("series \"%1\" has no image left in the library").arg(series));
            result = ExitFailed;
            continue;
        }
        session.M().FirmwareControls()->SetSeriesChecked(series, tick);
        PrintOut(QStringLiteral("%1: %2\n")
                     .arg(series, tick ? QStringLiteral("ticked") : QStringLiteral("unticked")));
    }
    if (!session.M().Firmware()->SaveStore()) {
        PrintError(QStringLiteral("the library file in %1 could not be written")
                       .arg(settings.storageFolder));
        return ExitFailed;
    }
    return result;
}
