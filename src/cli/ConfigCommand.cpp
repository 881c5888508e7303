/*
 * Implements "config set-server URL". RunConfigCommand passes its arguments to RunSubcommandLevel
 * with this single subcommand. RunSetServer checks its arguments and the settings folder and opens
 * the settings files. It then fetches the catalogue from the URL through an HTTP transport that
 * uses the stored CA bundle, and saves the URL as the user's server only when that fetch succeeds.
 * Afterwards it warns when the machine settings name a different server, which is then the one in
 * effect.
 */
#include "cli/ConfigCommand.h"

#include <QFileInfo>

#include "app/FirmwareServerSetup.h"
#include "app/Settings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "firmware/HttpFirmwareTransport.h"
#include "platform/Clock.h"
#include "platform/SettingsBackend.h"

namespace {

const QString CONFIG_HELP = QStringLiteral(
    "Settings of the tool.\n\n"
    "Commands:\n"
    "  set-server URL   Check a firmware server (its catalogue must load) and keep it in your\n"
    "                   settings; used while the machine settings name no server.");

int RunSetServer(const QStringList& arguments, const GlobalOptions& globals) {
    CommandParser command(QStringLiteral("config set-server"),
                          QStringLiteral("Checks the firmware server at URL by fetching its "
                                         "catalogue, then keeps it in your settings."));
    command.Parser().addPositionalArgument(QStringLiteral("url"),
                                           QStringLiteral("http:// or https:// address."),
                                           QStringLiteral("URL"));
    if (auto status = command.Parse(arguments)) return *status;
    GlobalOptions options = globals;
    command.MergeGlobals(options);
    const QStringList rest = command.Parser().positionalArguments();
    // Exactly one positional argument is accepted; none and two or more are both usage errors.
    if (rest.size() != 1) return command.UsageError(QStringLiteral("name one server URL"));
    QString url = rest.first();
    // The URL is normalised in place; the error message quotes it as typed.
    if (!NormaliseServerUrl(url))
        return command.UsageError(
            QStringLiteral("an http:// or https:// URL is needed, not \"%1\"").arg(rest.first()));
    // The same folder check as ResolveSettings; the storage folder is not checked here because
    // this command does not touch the library.
    if (!options.settingsDir.isEmpty() && !QFileInfo(options.settingsDir).isDir())
        return command.UsageError(
            QStringLiteral("settings folder %1 is not a folder").arg(options.settingsDir));

    const auto backend = options.settingsDir.isEmpty()
                             ? MakeFileSettingsBackend()
                             : MakeFileSettingsBackend(options.settingsDir, options.settingsDir);
    SettingsStore store(*backend);
    // The check trusts the CA bundle taken from the settings files.
    HttpFirmwareTransport transport(SystemClock(), store.FirmwareCaBundle());
    PrintErr(QStringLiteral("checking %1 ...\n").arg(url));
    // Any non-zero result counts as failure, and the settings are written only after a zero
    // result, so a server whose catalogue does not load is never kept.
    if (const int result = CheckFirmwareServer(transport, url); result != 0) {
        PrintError(QStringLiteral("no firmware catalogue could be fetched from %1 (error %2); "
                                  "nothing was changed")
                       .arg(url)
                       .arg(result));
        return ExitFailed;
    }
    if (!store.SaveUserServerUrl(url)) {
        PrintError(QStringLiteral("the settings file %1 could not be written")
                       .arg(backend->Location(SettingsKey::Application)));
        return ExitFailed;
    }
    PrintOut(QStringLiteral("firmware server: %1\n").arg(url));
    // ServerUrl reads back the URL in effect; when it differs from the one just saved, the machine
    // settings win. The command still ends with ExitOk because the user value was saved.
    if (store.ServerUrl() != url)
        PrintErr(QStringLiteral("note: the machine settings (%1) name %2, which is used instead\n")
                     .arg(backend->Location(SettingsKey::MachineApplication), store.ServerUrl()));
    return ExitOk;
}

}  // namespace

int RunConfigCommand(const QStringList& arguments, GlobalOptions globals) {
    return RunSubcommandLevel(QStringLiteral("config"), CONFIG_HELP, QStringLiteral("set-server."),
                              arguments, globals, {{"set-server", RunSetServer}});
}
