// "upgrade": search, select, identify and upgrade cameras as the upgrade page does.
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSaveFile>
#include <map>

#include "app/StatusTexts.h"
#include "app/UpgradePageState.h"
#include "cli/CameraCommands.h"
#include "cli/CameraSearch.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/MacOption.h"
#include "discovery/MacAddress.h"
#include "cli/PasswordSource.h"
#include "cli/UpgradeFollower.h"
#include "cli/UpgradeOutcome.h"
#include "cli/UpgradeSelection.h"
#include "platform/Trace.h"

namespace {

// The command line as read by ReadOptions, with the passwords it loaded.
struct UpgradeOptions {
    QStringList macs;  // NormalizeMac form
    bool all = false;
    QString userName = QStringLiteral("admin");
    QString reportPath;
    bool json = false;
    bool jsonLines = false;
    SearchOptions search;
    PasswordSource passwords;
    // True when a file or FWUP_PASSWORD supplied a password; only then is the prompt never
    // offered.
    bool passwordGiven = false;
};

const QString DESCRIPTION = QStringLiteral(
    "Searches for cameras, then identifies and upgrades the chosen ones with the newest firmware "
    "of the library, 24 at a time, with a status line per camera. A camera that the search "
    "could log in to with the default camera credentials keeps them; every other chosen camera "
    "needs a password: from --password-file, the environment variable FWUP_PASSWORD, or a "
    "prompt on a terminal (never from the command line). Exit status 0 only when every chosen "
    "camera was upgraded or already had nothing newer. Ctrl-C stops the cameras that have not "
    "started; cameras that are uploading or rebooting run to their end.");

// Only the folder has to exist and be writable; the file itself may be new. Checked before the
// search so a bad path fails early.
bool CheckReportPath(const QString& path, QString& error) {
    const QFileInfo info(path);
    if (info.isDir()) {
        error = QStringLiteral("--report %1 is a folder").arg(path);
        return false;
    }
    const QFileInfo folder(info.absolutePath());
    if (!folder.isDir() || !folder.isWritable()) {
        error = QStringLiteral("--report %1: the folder %2 cannot be written")
                    .arg(path, folder.filePath());
        return false;
    }
    return true;
}

// Reads and checks the command line; `status` is set when the program must end.
bool ReadOptions(CommandParser& command, UpgradeOptions& options, int& status) {
    const QCommandLineParser& parser = command.Parser();
    if (!parser.positionalArguments().isEmpty()) {
        status =
            command.UsageError(QStringLiteral("upgrade takes no arguments; name cameras "
                                              "with --mac"));
        return false;
    }
    if (!ReadMacOption(command, options.macs, status)) return false;
    options.all = parser.isSet(QStringLiteral("all"));
    // Exactly one of --mac and --all: giving both or neither is a usage error.
    if (options.all == !options.macs.isEmpty()) {
        status = command.UsageError(QStringLiteral("name the cameras with --mac or give --all"));
        return false;
    }
    if (parser.isSet(QStringLiteral("user")))
        options.userName = parser.value(QStringLiteral("user"));
    // Catches an explicit empty --user "".
    if (options.userName.isEmpty()) {
        status = command.UsageError(QStringLiteral("--user needs a name"));
        return false;
    }
    options.json = parser.isSet(QStringLiteral("json"));
    options.jsonLines = parser.isSet(QStringLiteral("json-lines"));
    QString error;
    options.reportPath = parser.value(QStringLiteral("report"));
    if (!options.reportPath.isEmpty() && !CheckReportPath(options.reportPath, error)) {
        status = command.UsageError(error);
        return false;
    }
    if (!ReadSearchOptions(command, options.search, status)) return false;
    // --password-file wins: FWUP_PASSWORD is read only without it. A bad file is printed with
    // PrintError and ends with ExitUsage rather than going through UsageError.
    if (parser.isSet(QStringLiteral("password-file"))) {
        if (!options.passwords.LoadFile(parser.value(QStringLiteral("password-file")), error)) {
            PrintError(error);
            status = ExitUsage;
            return false;
        }
    } else {
        options.passwords.LoadEnvironment();
    }
    options.passwordGiven = options.passwords.HasPassword();
    return true;
}

// Passwords for the chosen cameras, asked for on a terminal when nothing gave them. False, with
// the page's message, when a chosen camera is left without one.
bool ResolvePasswords(UpgradeOptions& options, std::vector<CameraRow>& selected, int languageId) {
    // AssignPasswords returns the cameras still without a password; a prompt is offered only when
    // some lack one, nothing was supplied and stdin is a terminal.
    QStringList missing = AssignPasswords(selected, options.passwords, options.userName);
    if (!missing.isEmpty() && !options.passwordGiven && StdinIsTerminal()) {
        options.passwords.SetCommon(
            PromptPassword(QStringLiteral("Password of user %1 for %2 camera(s): ")
                               .arg(options.userName)
                               .arg(missing.size())));
        // An empty answer, as after Ctrl-C, leaves cameras missing and ends in the error below.
        missing = AssignPasswords(selected, options.passwords, options.userName);
    }
    if (missing.isEmpty()) return true;
    PrintError(MissingPasswordMessage(languageId) +
               QStringLiteral(" No password for %1. Give --password-file FILE, set "
                              "FWUP_PASSWORD, or run on a terminal to be asked.")
                   .arg(missing.join(QStringLiteral(", "))));
    return false;
}

// Ticks the chosen cameras on the page, types their passwords and presses Upgrade. Returns the
// estimated minutes.
QString HandOverCredentials(CliSession& session, const UpgradeChoice& choice,
                            const QString& userName) {
    UpgradePageState& page = session.CameraView().State();
    page.CancelAll();
    for (const CameraRow& row : choice.selected) {
        RegisterTraceSecret(row.password);
        const int index = page.FindCameraRow(row.key);
        // Ticks and passwords are set on the page before HandOverCredentials, which sends them
        // with the user name.
        page.SetCameraChecked(index, true);
        page.SetCameraPassword(index, row.password);
    }
    return page.HandOverCredentials(userName).minutes;
}

bool WriteReport(const QString& path, const std::vector<CameraOutcome>& outcomes) {
    // QSaveFile replaces the target only on a successful commit, so a failed write leaves any old
    // report as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(OutcomeCsv(outcomes).toUtf8());
    return file.commit();
}

}  // namespace

// Order: options, settings, library, search, choice, passwords, hand-over, following the upgrades,
// report, output, exit status.
int RunUpgradeCommand(const QStringList& arguments, GlobalOptions globals) {
    CommandParser command(QStringLiteral("upgrade"), DESCRIPTION);
    AddSearchOptions(command);
    command.Parser().addOptions({
        QCommandLineOption(QStringLiteral("mac"),
                           QStringLiteral("A camera to upgrade, by MAC address (repeat the option "
                                          "or separate with commas)."),
                           QStringLiteral("MAC")),
        QCommandLineOption(QStringLiteral("all"), QStringLiteral("Upgrade every camera found.")),
        QCommandLineOption(QStringLiteral("user"),
                           QStringLiteral("User name for the cameras that get the password "
                                          "(default admin)."),
                           QStringLiteral("NAME")),
        QCommandLineOption(QStringLiteral("password-file"),
                           QStringLiteral("File with one password for every camera, or lines "
                                          "\"MAC password\"."),
                           QStringLiteral("FILE")),
        QCommandLineOption(QStringLiteral("json"), QStringLiteral("Print the outcome as JSON.")),
        QCommandLineOption(QStringLiteral("json-lines"),
                           QStringLiteral("Print one JSON line per status change, then the "
                                          "outcome.")),
        QCommandLineOption(QStringLiteral("report"),
                           QStringLiteral("Write a CSV of the outcome per camera."),
                           QStringLiteral("FILE")),
    });
    if (auto status = command.Parse(arguments)) return *status;
    UpgradeOptions options;
    int status = ExitOk;
    if (!ReadOptions(command, options, status)) return status;
    CliSettings settings;
    if (!PrepareSettings(command, globals, settings, status)) return status;
    if (!options.search.adapters.isEmpty()) settings.searchAdapters = options.search.adapters;
    // Every loaded password is registered as a trace secret before the session starts.
    for (const QString& password : options.passwords.All()) RegisterTraceSecret(password);

    CliSession session(settings, false);
    if (!session.LoadLibrary()) return ExitInterrupted;
    if (!SearchCameras(session, options.search)) return ExitInterrupted;
    UpgradeChoice choice =
        ChooseCameras(ListedCameras(session.CameraView().State()), options.macs, options.all);
    // One unknown MAC fails the whole run before any camera is touched.
    if (!choice.notFound.isEmpty()) {
        PrintError(QStringLiteral("no camera was found with the MAC address %1; nothing was "
                                  "upgraded")
                       .arg(choice.notFound.join(QStringLiteral(", "))));
        return ExitFailed;
    }
    // Reached with --all when the search found no camera.
    if (choice.selected.empty()) {
        PrintError(NoCameraSelectedMessage(settings.languageId) +
                   QStringLiteral(" (no camera was found)"));
        return ExitFailed;
    }
    // A chosen camera without a password ends the run as a usage error before anything is sent.
    if (!ResolvePasswords(options, choice.selected, settings.languageId)) return ExitUsage;
    const QString minutes = HandOverCredentials(session, choice, options.userName);
    PrintErr(UpgradeNoticeMessage(settings.languageId, minutes) + QLatin1Char('\n'));

    UpgradeFollower follower(session, choice.selected, options.jsonLines);
    // The follower follows the chosen cameras and returns one outcome per camera.
    const std::vector<CameraOutcome> outcomes = follower.Run();

    // A failed report does not stop the output; it only changes the exit status.
    bool reportWritten = true;
    if (!options.reportPath.isEmpty() && !WriteReport(options.reportPath, outcomes)) {
        PrintError(QStringLiteral("the report %1 could not be written").arg(options.reportPath));
        reportWritten = false;
    }
    const QJsonObject document = UpgradeDocument(outcomes, follower.Interrupted());
    // With --json-lines the final document is one compact line after the status lines; --json
    // prints it indented; otherwise a table.
    if (options.jsonLines)
        PrintOut(QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact)) +
                 QLatin1Char('\n'));
    else if (options.json)
        PrintOut(QString::fromUtf8(QJsonDocument(document).toJson()));
    else
        PrintOut(OutcomeTable(outcomes));

    // Exit precedence: any stopped camera gives ExitInterrupted, then a failed report gives
    // ExitFailed, then the document's "succeeded" decides.
    for (const CameraOutcome& outcome : outcomes)
        if (outcome.stopped) return ExitInterrupted;
    if (!reportWritten) return ExitFailed;
    return document.value(QStringLiteral("succeeded")).toBool() ? ExitOk : ExitFailed;
}
