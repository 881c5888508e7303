#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QLocale>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include "app/CameraCredentialStore.h"
#include "app/FrontEndClock.h"
#include "app/FrontEndStart.h"
#include "app/LibraryNotices.h"
#include "app/ProcessStart.h"
#include "app/ServerNotice.h"
#include "app/Settings.h"
#include "firmware/StorageNames.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/SettingsBackend.h"
#include "platform/SingleInstance.h"
#include "platform/StorageFolderLock.h"
#include "platform/Trace.h"
#include "ui/window/LibraryWait.h"
#include "ui/ShowRequestChannel.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SystemLanguage.h"
#include "ui/window/TerminationSignal.h"

int main(int argc, char* argv[]) {
    // Answered before the GUI starts, so that it works without a display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("firmware-upgrade-tool %s\n", FUT_VERSION_TEXT);
            return 0;
        }
    HttpInitialize();  // before any thread starts
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Firmware Upgrade Tool"));
    QApplication::setApplicationVersion(QStringLiteral(FUT_VERSION_TEXT));
    // The window hides to the tray; only the tray's Exit ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    auto backend = MakeFileSettingsBackend();
    SettingsStore settings(*backend);
    SingleInstanceLock instance;
    const StartDecision start = DecideProcessStart(app.arguments(), settings, instance);
    if (!start.run) {
        // A start from the menu shows the running window; a log-on start never shows anything.
        if (start.anotherInstance && !start.startedAtLogon) ShowRequestChannel::RequestShow();
        return 0;
    }
    ShowRequestChannel showRequests;
    showRequests.Listen();

    const QString storage = settings.StorageFolder();
    SetTraceFile(storage + QLatin1Char('/') + QLatin1StringView(TRACE_LOG_NAME));

    WindowEnvironment environment;
    environment.managers = ManagerEnvironmentFromSettings(settings);
    environment.settings = &settings;
    environment.controller = settings.ReadControllerSettings();
    // No installer writes the language on this platform: without a stored one, the desktop's.
    const QString langId = QStringLiteral("LangID");
    if (!settings.ReadText(SettingsKey::Application, langId, SettingsStore::SMALL_VALUE_CHARS) &&
        !settings.ReadText(SettingsKey::MachineMaker, langId, SettingsStore::SMALL_VALUE_CHARS))
        environment.controller.LanguageId = LanguageOfLocale(QLocale::system().name());
    environment.startedAtLogon = start.startedAtLogon;
    environment.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    environment.timeScale = FrontEndTimeScale();
    environment.managers.connectivity = &SystemConnectivity();
    // Without a notification area the log-on start shows the window minimised instead.
    if (environment.startedAtLogon && !environment.trayAvailable)
        environment.startedAtLogon = false;

    // One writer per storage folder: the window holds the lock for its whole run; while another
    // program writes the library, the window waits for it without holding up its thread.
    StorageFolderLock libraryLock(storage);
    std::unique_ptr<MainWindow> window;
    const int languageId = environment.controller.LanguageId;
    StartWhenLibraryFree(
        libraryLock, [languageId](long long pid) { return LibraryInUseNotice(languageId, pid); },
        [&] {
        window = std::make_unique<MainWindow>(environment);
        QObject::connect(&showRequests, &ShowRequestChannel::showRequested, window.get(),
                         &MainWindow::ShowMainWindow);
        QObject::connect(window.get(), &MainWindow::exitFinished, &app, &QApplication::quit);
        // The end of the desktop session and SIGTERM take the one exit path, so the library is
        // saved and no upload is cut short; neither opens a box.
        QObject::connect(&app, &QGuiApplication::commitDataRequest, window.get(),
                         [&window](QSessionManager& session) {
                             window->SessionEnding([&session] {
                                 if (!session.allowsInteraction()) return false;
                                 session.cancel();
                                 session.release();
                                 return true;
                             });
                         });
        OnTerminationSignal([&window] { window->ExitRequest(ExitOrigin::SIGNAL); });
        if (start.startedAtLogon && !QSystemTrayIcon::isSystemTrayAvailable())
            window->showMinimized();
        else
            window->show();
        // The window and tray first: the stored camera password follows once the credential
        // store answers (a locked keyring may take long), or the factory one stays after the
        // time-out.
        CameraCredentialStore(settings).LoadAsync(
            window.get(), CameraCredentialStore::READ_TIMEOUT_MS,
            [&window](const CameraCredentials& credentials) {
                window->M().SetDefaultCredentials(credentials);
            });
        // Without a server the download page says so and offers to set one.
        if (environment.managers.serverUrl.isEmpty())
            TraceLine(MissingServerNotice(settings.ServerUrlLocation()));
        });
    return app.exec();
}
