// "library status" and "library records": the library after a catalogue check, as a table or
// JSON.
#include <QCommandLineOption>
#include <QJsonObject>
#include <algorithm>
#include <memory>
#include <optional>

#include "app/DownloadPageState.h"
#include "app/Managers.h"
#include "cli/CliSession.h"
#include "cli/CliSettings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/JsonArrayStream.h"
#include "cli/LibraryCommands.h"
#include "cli/LibraryLock.h"
#include "cli/TextTable.h"
#include "firmware/FirmwareManager.h"
#include "platform/StorageFolderLock.h"

namespace {

// What both reports share: --offline and --json, the load with its catalogue check, a failed
// fetch reported (the library is then shown as it was, and the exit status is 1).
class CheckedLibrary {
public:
    // The options are added here, so a CheckedLibrary must be made before the command line is
    // parsed. Load then needs the parsed flags: construct, Parse, Load, in that order.
    explicit CheckedLibrary(CommandParser& command)
        : command_(command),
          offline_(QStringLiteral("offline"),
                   QStringLiteral("Do not contact the firmware server.")),
          json_(QStringLiteral("json"), QStringLiteral("Print JSON.")),
          noWait_(NoWaitOption()) {
        command.Parser().addOptions({offline_, json_, noWait_});
    }

    // After the command line is parsed. An exit status when the command must end now.
    std::optional<int> Load(GlobalOptions& globals) {
        int status = ExitOk;
        if (!PrepareSettings(command_, globals, settings_, status)) return status;
        // The check prunes and saves: it writes the library. Offline the library is only read.
        if (!Offline()) {
            // Only an online run takes the lock. Offline there is no lock and the session is
            // read-only.
            lock_ = std::make_unique<StorageFolderLock>(settings_.storageFolder);
            if (auto stop = LockLibrary(*lock_, settings_, !command_.Parser().isSet(noWait_)))
                return stop;
        }
        // The session is made after the lock is held. Online it reaches the server and may write;
        // offline it does neither.
        session_ = std::make_unique<CliSession>(
            settings_, !Offline(), Offline() ? CliSession::Access::ReadOnly : CliSession::Access::Writes);
        if (!session_->LoadLibrary()) return ExitInterrupted;
        const QString problem = session_->CatalogueProblem();
        // A failed fetch does not stop the report. It only makes Status give ExitFailed
        // afterwards.
        fetched_ = problem.isEmpty();
        if (!fetched_) PrintError(problem + QStringLiteral("; the library is shown as it was"));
        return std::nullopt;
    }

    CliSession& Session() { return *session_; }
    const CliSettings& Settings() const { return settings_; }
    QString CatalogueState() const {
        // Offline is reported even though `fetched_` is also set then.
        if (Offline()) return QStringLiteral("offline");
        return fetched_ ? QStringLiteral("fetched") : QStringLiteral("failed");
    }
    // Whether the report is JSON: only that form is built (for 200,000 series, each form takes
    // tens of megabytes), the JSON one written row by row as the rows are made.
    bool Json() const { return command_.Parser().isSet(json_); }
    // The exit status once the report is printed.
    int Status() const { return fetched_ ? ExitOk : ExitFailed; }

private:
    bool Offline() const { return command_.Parser().isSet(offline_); }

    CommandParser& command_;
    const QCommandLineOption offline_;
    const QCommandLineOption json_;
    const QCommandLineOption noWait_;
    CliSettings settings_;
    std::unique_ptr<StorageFolderLock> lock_;  // outlives the session, which saves at its end
    std::unique_ptr<CliSession> session_;
    bool fetched_ = false;
};

}  // namespace

// Prints one row per series, as a table or as streamed JSON, after CheckedLibrary's load and
// catalogue check.
int RunLibraryStatus(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("library status"),
                          QStringLiteral("Loads the library, runs the catalogue check and shows "
                                         "one row per series: its tick, its status in the words "
                                         "of the download page, and its download size. Exit "
                                         "status 1 when the catalogue could not be fetched, was no "
                                         "catalogue or listed no series."));
    // Made before Parse, so --offline, --json and --no-wait are known to the parser.
    CheckedLibrary library(command);
    if (auto status = command.Parse(arguments)) return *status;
    if (!command.Parser().positionalArguments().isEmpty())
        return command.UsageError(QStringLiteral("library status takes no arguments"));
    if (auto status = library.Load(globals)) return *status;

    FirmwareManager& firmware = *library.Session().M().Firmware();
    const DownloadPageState& page = library.Session().FirmwareView().State();
    // Pairs of series name and tick, indexed by position in the table path below.
    const auto ticks = firmware.SeriesTicks();
    if (library.Json()) {
        // The other members come out around the "series" array, whose elements are written one per
        // series as they are made.
        JsonArrayStream json(QJsonObject{{"storage", library.Settings().storageFolder},
                                         {"server", library.Settings().serverUrl},
                                         {"catalogue", library.CatalogueState()}},
                             QStringLiteral("series"), PrintOutUtf8);
        for (const auto& [name, ticked] : ticks)
            json.Append(
                QJsonObject{{"name", name},
                            {"ticked", ticked},
                            {"status", page.Status(name)},
                            {"downloadBytes", qint64(firmware.GetSeriesDownloadSize(name))}});
        json.Finish();
        return library.Status();
    }
    // Rows are made on demand by index, so only the table form is built and no list of rows is
    // kept.
    TextTable::PrintRows({QStringLiteral("SERIES"), QStringLiteral("TICKED"),
                          QStringLiteral("STATUS"), QStringLiteral("SIZE")},
                         ticks.size(), [&](size_t index) {
                             const auto& [name, ticked] = ticks[index];
                             return QStringList{
                                 name, ticked ? QStringLiteral("yes") : QStringLiteral("no"),
                                 page.Status(name),
                                 ByteSizeText(firmware.GetSeriesDownloadSize(name))};
                         });
    return library.Status();
}

int RunLibraryRecords(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("library records"),
                          QStringLiteral("Loads the library, runs the catalogue check and shows "
                                         "one row per firmware record. Exit status 1 when the "
                                         "catalogue could not be fetched."));
    CheckedLibrary library(command);
    // Added after CheckedLibrary's options, so the usage text lists the options first.
    command.Parser().addPositionalArgument(QStringLiteral("series"),
                                           QStringLiteral("Only the records of this series."),
                                           QStringLiteral("[SERIES]"));
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList positional = command.Parser().positionalArguments();
    if (positional.size() > 1)
        return command.UsageError(QStringLiteral("library records takes at most one series"));
    if (auto status = library.Load(globals)) return *status;

    // value(0) gives an empty text when no series was named, and that selects every series.
    const QString only = positional.value(0);
    const std::vector<FirmwareSeries> all = library.Session().M().Firmware()->Series();
    // Checked after the load, against the series as the catalogue check left them.
    if (!only.isEmpty() && std::none_of(all.begin(), all.end(),
                                        [&](const FirmwareSeries& s) { return s.Name == only; })) {
        PrintError(QStringLiteral("unknown series \"%1\"").arg(only));
        return ExitUsage;
    }
    // Only one form is built: either the JSON stream writes each record as it comes, or the table
    // collects the rows.
    std::optional<JsonArrayStream> json;
    if (library.Json()) json.emplace(QJsonObject{}, QStringLiteral("records"), PrintOutUtf8);
    TextTable table({QStringLiteral("SERIES"), QStringLiteral("PRODUCT"), QStringLiteral("MODEL"),
                     QStringLiteral("HW"), QStringLiteral("STORED"), QStringLiteral("LATEST"),
                     QStringLiteral("FILE"), QStringLiteral("SIZE")});
    for (const FirmwareSeries& s : all) {
        if (!only.isEmpty() && s.Name != only) continue;
        for (const FirmwareRecord& r : s.Records) {
            if (!json) {
                table.AddRow({s.Name, r.ProductName, r.Model, r.HWVer, r.StoredFWVer,
                              r.LatestFWVer, r.LatestFilename, ByteSizeText(r.Size)});
                continue;
            }
            // The JSON form also carries the stored file name, and it gives the size as a plain
            // number rather than size text.
            json->Append(QJsonObject{{"series", s.Name},
                                     {"productName", r.ProductName},
                                     {"model", r.Model},
                                     {"hardwareVersion", r.HWVer},
                                     {"storedVersion", r.StoredFWVer},
                                     {"latestVersion", r.LatestFWVer},
                                     {"file", r.LatestFilename},
                                     {"storedFile", r.StoredFilename},
                                     {"size", r.Size}});
        }
    }
    // Finish closes the array and the object. Without it, the destructor would write the same end.
    if (json)
        json->Finish();
    else
        table.Print();
    return library.Status();
}
