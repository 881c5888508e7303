/*
 * Turns the command line's global options into a CliSettings. ResolveSettings opens the settings
 * files, either in their default place or in the --settings folder. It takes the storage folder
 * and server URL from the options when they are given and from the stored settings otherwise, and
 * checks the storage folder before reading the rest. PrepareSettings first merges the global
 * options of its parser level, then calls ResolveSettings and turns a failure into a printed error
 * and ExitUsage. CatalogueFetchFailure words a failed catalogue fetch for the user.
 */
#include "cli/CliSettings.h"

#include <QDir>
#include <QFileInfo>

#include "app/CameraCredentialStore.h"
#include "app/FirmwareServerSetup.h"
#include "app/FrontEndStart.h"
#include "app/ServerNotice.h"
#include "app/Settings.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "firmware/FirmwareManager.h"
#include "platform/SettingsBackend.h"

namespace {

// The checks run in order (exists, is a folder, access, then the store file) and the first failure
// sets `error`; execute permission is needed on a folder to reach the files inside it.
bool CheckStorageFolder(const QString& folder, QString& error) {
    const QFileInfo info(folder);
    if (!info.exists()) {
        error = QStringLiteral("storage folder %1 does not exist").arg(folder);
        return false;
    }
    if (!info.isDir()) {
        error = QStringLiteral("storage folder %1 is not a folder").arg(folder);
        return false;
    }
    if (!info.isReadable() || !info.isWritable() || !info.isExecutable()) {
        error = QStringLiteral("storage folder %1 cannot be read and written").arg(folder);
        return false;
    }
    // A store that cannot be read would load as empty and then be written over.
    const QFileInfo store(QDir(folder).filePath(QLatin1String(FirmwareManager::STORE_FILE_NAME)));
    // A missing store file passes, so a fresh folder starts with an empty library.
    if (store.exists() && (!store.isFile() || !store.isReadable() || !store.isWritable())) {
        error = QStringLiteral("the library file %1 cannot be read and written")
                    .arg(store.absoluteFilePath());
        return false;
    }
    return true;
}

}  // namespace

bool ResolveSettings(const GlobalOptions& options, CliSettings& settings, QString& error) {
    if (!options.settingsDir.isEmpty() && !QFileInfo(options.settingsDir).isDir()) {
        error = QStringLiteral("settings folder %1 is not a folder").arg(options.settingsDir);
        return false;
    }
    // NormaliseServerUrl rewrites this copy in place, so the error below quotes the option as it
    // was typed.
    QString serverUrl = options.server;
    if (!serverUrl.isEmpty() && !NormaliseServerUrl(serverUrl)) {
        error = QStringLiteral("--server needs an http:// or https:// URL, not \"%1\"")
                    .arg(options.server);
        return false;
    }

    // Both keys live in the one folder given, so that a test or a second setup is self-contained.
    const auto backend = options.settingsDir.isEmpty()
                             ? MakeFileSettingsBackend()
                             : MakeFileSettingsBackend(options.settingsDir, options.settingsDir);
    SettingsStore store(*backend);
    // A relative --storage is made absolute against the current working directory.
    settings.storageFolder =
        QDir(options.storage.isEmpty() ? store.StorageFolder() : options.storage).absolutePath();
    // The rest of the settings is read only once the folder passes.
    if (!CheckStorageFolder(settings.storageFolder, error)) return false;
    const ManagerEnvironment stored = ManagerEnvironmentFromSettings(store);
    // An empty --server falls back to the stored URL, which can itself be empty.
    settings.serverUrl = serverUrl.isEmpty() ? stored.serverUrl : serverUrl;
    settings.serverUrlLocation = store.ServerUrlLocation();
    settings.caBundle = stored.firmwareCaBundle;
    settings.searchAdapters = stored.searchAdapters;
    settings.cameraCredentials = CameraCredentialStore(store).Load();
    settings.languageId = store.ReadControllerSettings().LanguageId;
    return true;
}

QString CatalogueFetchFailure(const CliSettings& settings, int result) {
    // An empty URL means neither the options nor the settings named a server, so the message says
    // where to set one instead of quoting an error code.
    if (settings.serverUrl.isEmpty())
        return MissingServerNotice(settings.serverUrlLocation) +
               QStringLiteral(", or give --server URL");
    return QStringLiteral("the catalogue could not be fetched from %1 (error %2)")
        .arg(settings.serverUrl)
        .arg(result);
}

bool PrepareSettings(const CommandParser& parser, GlobalOptions& globals, CliSettings& out,
                     int& status) {
    // This level's options are merged before resolving, so they override those given at earlier
    // levels.
    parser.MergeGlobals(globals);
    QString error;
    if (ResolveSettings(globals, out, error)) return true;
    PrintError(error);
    status = ExitUsage;
    return false;
}
