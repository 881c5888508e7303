// "scan": both searches, then one row per camera.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/UpgradePageState.h"
#include "cli/AddressList.h"
#include "cli/CameraCommands.h"
#include "cli/CameraRows.h"
#include "cli/CameraSearch.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/TextTable.h"

// Search options shared by scan and upgrade; ReadSearchOptions reads them back.
void AddSearchOptions(CommandParser& command) {
    command.Parser().addOptions(
        {QCommandLineOption(QStringLiteral("seconds"),
                            QStringLiteral("Search for at least N seconds (default: one round)."),
                            QStringLiteral("N")),
         QCommandLineOption(QStringLiteral("adapters"),
                            QStringLiteral("Search only on these adapters: interface names or "
                                           "IPv4 addresses, comma-separated."),
                            QStringLiteral("LIST")),
         QCommandLineOption(QStringLiteral("address"),
                            QStringLiteral("Also ask the camera at this address, which no search "
                                           "reaches (another subnet): A, A:PORT or "
                                           "https://A[:PORT]; also a range a.b.c.d-e or a block "
                                           "a.b.c.d/n up to /22. Repeat the option or separate "
                                           "with commas; at most 1,024 addresses per run."),
                            QStringLiteral("A[:PORT]")),
         QCommandLineOption(QStringLiteral("address-file"),
                            QStringLiteral("File with one address, range or block per line (as "
                                           "--address; # starts a comment)."),
                            QStringLiteral("FILE"))});
}

// On false, `status` holds the result of the usage error; options not given keep their defaults.
bool ReadSearchOptions(CommandParser& command, SearchOptions& options, int& status) {
    const QCommandLineParser& parser = command.Parser();
    if (parser.isSet(QStringLiteral("seconds"))) {
        bool ok = false;
        options.seconds = parser.value(QStringLiteral("seconds")).toInt(&ok);
        // Accepts 0 to 3600 inclusive: "abc", "-5" and "4000" are usage errors.
        if (!ok || options.seconds < 0 || options.seconds > 3600) {
            status =
                command.UsageError(QStringLiteral("--seconds needs a whole number from 0 to 3600"));
            return false;
        }
    }
    // Empty when --adapters is not given; callers then keep the adapters of the settings.
    options.adapters = parser.value(QStringLiteral("adapters"));
    QString error;
    // Repeated --address values and the --address-file lines form one list; any error from it is
    // reported as a usage error.
    if (!ReadAddressList(parser.values(QStringLiteral("address")),
                         parser.value(QStringLiteral("address-file")), options.addresses, error)) {
        status = command.UsageError(error);
        return false;
    }
    return true;
}

// Order: options, settings, library, search, then one table row or JSON object per listed camera.
int RunScanCommand(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("scan"),
                          QStringLiteral("Searches the local network for cameras (the maker's "
                                         "broadcast search and UPnP), asks the addresses named "
                                         "with --address and --address-file, and lists the "
                                         "cameras with the "
                                         "newest firmware the library holds for each. LOGIN "
                                         "\"****\": the search logged in with the default camera "
                                         "credentials, which an upgrade keeps; \"password\": an "
                                         "upgrade needs a password for it; \"Address conflict\": "
                                         "two addresses claimed its MAC address, so no "
                                         "credentials go to it and its upgrade ends with -14."));
    AddSearchOptions(command);
    command.Parser().addOption(
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print JSON.")));
    // A status returned by Parse ends the command at once.
    if (auto status = command.Parse(arguments)) return *status;
    if (!command.Parser().positionalArguments().isEmpty())
        return command.UsageError(QStringLiteral("scan takes no arguments"));
    SearchOptions search;
    int status = ExitOk;
    if (!ReadSearchOptions(command, search, status)) return status;
    CliSettings settings;
    if (!PrepareSettings(command, globals, settings, status)) return status;
    // --adapters replaces the adapters of the settings only when given.
    if (!search.adapters.isEmpty()) settings.searchAdapters = search.adapters;

    CliSession session(settings, false);
    // A library that fails to load and a search that fails both end with the interrupted status.
    if (!session.LoadLibrary()) return ExitInterrupted;
    if (!SearchCameras(session, search)) return ExitInterrupted;
    UpgradePageState& page = session.CameraView().State();
    // The page's camera list is sorted by its ADDRESS column before the rows are read.
    page.SortCameraList(page.CameraRows().ColumnOf(CellKind::ADDRESS));

    QJsonArray cameras;
    TextTable table({QStringLiteral("NAME"), QStringLiteral("MODEL"), QStringLiteral("ADDRESS"),
                     QStringLiteral("MAC"), QStringLiteral("FIRMWARE"), QStringLiteral("LATEST"),
                     QStringLiteral("LOGIN")});
    for (const CameraRow& row : ListedCameras(page)) {
        const QString& firmware = row.firmwareVersion;
        // In JSON an empty error becomes null instead of an empty string.
        cameras.append(QJsonObject{{"name", row.name},
                                   {"model", row.modelText},
                                   {"address", row.host},
                                   {"mac", row.key},
                                   {"firmware", firmware},
                                   {"latestFirmware", row.latestFirmware},
                                   {"defaultLogin", row.defaultLogin},
                                   {"error", row.error.isEmpty() ? QJsonValue() : row.error}});
        // The LOGIN column shows the error first; without one, "****" for a default login and
        // "password" otherwise.
        const QString login = !row.error.isEmpty() ? row.error
                              : row.defaultLogin   ? QStringLiteral("****")
                                                   : QStringLiteral("password");
        table.AddRow(
            {row.name, row.modelText, row.host, row.key, firmware, row.latestFirmware, login});
    }
    // JSON replaces the table on stdout; the exit status is ExitOk even when rows carry errors.
    if (command.Parser().isSet(QStringLiteral("json")))
        PrintOut(QString::fromUtf8(QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson()));
    else
        PrintOut(table.Text());
    return ExitOk;
}
