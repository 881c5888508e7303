/*
 * Dispatches the "library" command to its subcommands and carries out "tick" and "untick" itself.
 * RunLibraryCommand gives the arguments to RunSubcommandLevel with a table from command words to
 * handlers; tick and untick share RunLibraryTick through a lambda that fixes its flag.
 * RunLibraryTick first checks the names against the store file, read directly by
 * StoredSeriesNames. It then takes the folder lock, loads the library in a writing session, sets
 * each tick through the firmware control and saves the store once at the end.
 */
#include "cli/LibraryCommands.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <set>

#include "app/Managers.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/LibraryLock.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareXml.h"
#include "platform/StorageFolderLock.h"

namespace {

// The help of the "library" level, given to RunSubcommandLevel along with the one-line list of
// command words.
const QString LIBRARY_HELP = QStringLiteral(
    "Manage the local firmware library.\n\n"
    "Commands:\n"
    "  status      One row per series: tick, status, download size.\n"
    "  records     One row per firmware record.\n"
    "  tick        Tick series (downloaded at every start of the window).\n"
    "  untick      Untick series.\n"
    "  download    Download series and verify their images.\n\n"
    "'library COMMAND --help' tells more about a command.");

// Reads the series names straight from the store file, without loading the library or taking its
// lock. A missing, unreadable or unparsable file gives an empty set, so every named series then
// counts as unknown. Many records of one series give one name, because the set keeps each name
// once.
QSet<QString> StoredSeriesNames(const QString& storageFolder) {
    QSet<QString> names;
    QFile file(QDir(storageFolder).filePath(QLatin1String(FirmwareManager::STORE_FILE_NAME)));
    FirmwareEntries entries;
    if (file.open(QIODevice::ReadOnly) && ParseFirmwareEntries(file.readAll(), entries))
        for (const FirmwareEntry& entry : entries) names.insert(entry.Series);
    return names;
}

}  // namespace

int RunLibraryCommand(const QStringList& arguments, GlobalOptions globals) {
    // tick(true) and tick(false) each give a handler with the two-argument signature of the table,
    // so both words reach RunLibraryTick with only the flag differing.
    const auto tick = [](bool ticked) {
        return [ticked](const QStringList& rest, GlobalOptions globals) {
            return RunLibraryTick(rest, globals, ticked);
        };
    };
    return RunSubcommandLevel(QStringLiteral("library"), LIBRARY_HELP,
                              QStringLiteral("status, records, tick, untick or download."),
                              arguments, globals,
                              {{"status", RunLibraryStatus},
                               {"records", RunLibraryRecords},
                               {"tick", tick(true)},
                               {"untick", tick(false)},
                               {"download", RunLibraryDownload}});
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
    const QCommandLineOption noWait = NoWaitOption();
    command.Parser().addOption(noWait);
    if (auto status = command.Parse(arguments)) return *status;
    const QStringList names = command.Parser().positionalArguments();
    // Rejected before the settings are read or the folder is locked.
    if (names.isEmpty()) return command.UsageError(QStringLiteral("name at least one series"));
    CliSettings settings;
    int status = ExitOk;
    // On false, `status` holds the exit status the command ends with.
    if (!PrepareSettings(command, globals, settings, status)) return status;

    // Checked against the file before anything loads, so that a typo changes nothing.
    const QSet<QString> stored = StoredSeriesNames(settings.storageFolder);
    // The first unknown name ends the command with ExitUsage before the lock is taken. For
    // example, "tick A Bx" with only A stored ticks nothing, not even A.
    for (const QString& series : names) {
        if (stored.contains(series)) continue;
        PrintError(QStringLiteral("unknown series \"%1\" (the library holds no image of it; "
                                  "'library download %1' fetches it)")
                       .arg(series));
        return ExitUsage;
    }

    StorageFolderLock lock(settings.storageFolder);
    // LockLibrary gives a status only when the command must stop; --no-wait turns waiting into an
    // immediate failure.
    if (auto stop = LockLibrary(lock, settings, !command.Parser().isSet(noWait))) return *stop;
    CliSession session(settings, false, CliSession::Access::Writes);
    if (!session.LoadLibrary()) return ExitInterrupted;
    std::set<QString> loaded;
    // The names after the load, which can be fewer than those in the file, so a series can pass
    // the first check and still be missing here.
    for (const FirmwareSeries& s : session.M().Firmware()->Series()) loaded.insert(s.Name);
    int result = ExitOk;
    for (const QString& series : names) {
        // A series whose images have all gone is dropped by the load, tick and all.
        if (!loaded.count(series)) {
            PrintError(
                QStringLiteral("series \"%1\" has no image left in the library").arg(series));
            // The other named series are still ticked and saved; only the exit status records the
            // miss.
            result = ExitFailed;
            continue;
        }
        session.M().GetFirmwareControl()->SetSeriesChecked(series, tick);
        PrintOut(QStringLiteral("%1: %2\n")
                     .arg(series, tick ? QStringLiteral("ticked") : QStringLiteral("unticked")));
    }
    // The single save happens even when some names failed. A failed save replaces whatever
    // `result` holds with ExitFailed.
    if (!session.M().Firmware()->SaveStore()) {
        PrintError(QStringLiteral("the library file in %1 could not be written")
                       .arg(settings.storageFolder));
        return ExitFailed;
    }
    return result;
}
