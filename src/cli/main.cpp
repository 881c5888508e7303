// firmware-upgrade-cli: the managers of the Firmware Upgrade Tool behind a command line, for
// scripted fleet work, SSH sessions and machines without a desktop.
#include <QCoreApplication>
#include <QLoggingCategory>

#include "cli/CameraCommands.h"
#include "cli/CommandLine.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "cli/LibraryCommands.h"
#include "net/HttpRequests.h"

namespace {

// Top-level help text given to the parser; it tells users where results and messages go and what
// each exit status means.
const QString HELP = QStringLiteral(
    "Keeps a fleet of IP cameras up to date from the command line, with the firmware library, "
    "the searches and the upgrade engine of the Firmware Upgrade Tool.\n\n"
    "Commands:\n"
    "  library   The local firmware library: status, records, tick, untick, download.\n"
    "  scan      Search the network for cameras.\n"
    "  upgrade   Upgrade cameras.\n"
    "  cameras   What the tool keeps about cameras: trust a camera's new certificate.\n\n"
    "'COMMAND --help' tells more about a command. Results go to stdout, progress and messages "
    "to stderr. Exit status: 0 success, 1 something did not succeed, 2 bad input (nothing was "
    "changed), 130 interrupted.");

// Parses only the global options and the command name, then hands the remaining arguments and the
// merged globals to the matching command's runner.
int Run(const QStringList& arguments) {
    CommandParser command(QString(), HELP);
    // Parsing stops at the first positional, so options after COMMAND reach that command's own
    // parser rather than being rejected here.
    command.StopAtFirstPositional();
    command.Parser().addVersionOption();
    command.Parser().addPositionalArgument(QStringLiteral("command"),
                                           QStringLiteral("library, scan, upgrade or cameras."),
                                           QStringLiteral("COMMAND [OPTIONS]"));
    // A status returned here means the parser has already answered, with help or an error, and the
    // program ends with that status.
    if (auto status = command.Parse(arguments)) return *status;
    if (command.Parser().isSet(QStringLiteral("version"))) {
        PrintOut(QStringLiteral("%1 %2\n").arg(QLatin1String(PROGRAM_NAME),
                                               QCoreApplication::applicationVersion()));
        return ExitOk;
    }
    GlobalOptions globals;
    command.MergeGlobals(globals);
    QString name;
    QStringList rest;
    // A status comes back when no command name is given, with this text as the error.
    if (auto status =
            command.TakeSubcommand(arguments, QStringLiteral("a command is needed"), name, rest))
        return *status;
    if (name == QLatin1String("library")) return RunLibraryCommand(rest, globals);
    if (name == QLatin1String("scan")) return RunScanCommand(rest, globals);
    if (name == QLatin1String("upgrade")) return RunUpgradeCommand(rest, globals);
    if (name == QLatin1String("cameras")) return RunCamerasCommand(rest, globals);
    // An unrecognised name ends as a usage error; no command is run in its place.
    return command.UsageError(QStringLiteral("unknown command \"%1\"").arg(name));
}

}  // namespace

int main(int argc, char* argv[]) {
    InterruptWatcher interrupts;  // first: every later thread inherits the blocked signals
    HttpInitialize();             // before any other thread starts
    // The application object must exist before its name and version are set and before its
    // arguments are read.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(PROGRAM_NAME));
    QCoreApplication::setApplicationVersion(QStringLiteral(FUT_VERSION_TEXT));
    // Trace lines belong in a log, not among the results; QT_LOGGING_RULES="fut.trace=true"
    // shows them.
    QLoggingCategory::setFilterRules(QStringLiteral("fut.trace.info=false"));
    // app.arguments() includes the program's own name as its first entry.
    return Run(app.arguments());
}
