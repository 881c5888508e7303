#include <cstdio>
#include <cstring>

#include <QApplication>
#include <QMessageBox>
#include <QLocale>
#include <QSessionManager>
#include <QSystemTrayIcon>

#include "app/FrontEndClock.h"
#include "app/FrontEndStart.h"
#include "app/ProcessStart.h"
#include "app/ServerNotice.h"
#include "app/Settings.h"
#include "firmware/StorageNames.h"
#include "net/HttpRequests.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/SettingsBackend.h"
#include "platform/SingleInstance.h"
#include "platform/Trace.h"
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
    if (!start.run) return 0;  // another instance, or a log-on start that is not allowed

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

    MainWindow window(environment);
    QObject::connect(&window, &MainWindow::exitFinished, &app, &QApplication::quit);
    // The end of the desktop session and SIGTERM take the one exit path, so the library is saved
    // and no upload is cut short; neither opens a box.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager& session) {
                         window.SessionEnding([&session] {
                             if (!session.allowsInteraction()) return false;
                             session.cancel();
                             session.release();
                             return true;
                         });
                     });
    OnTerminationSignal([&window] { window.ExitRequest(ExitOrigin::SIGNAL); });
    if (start.startedAtLogon && !QSystemTrayIcon::isSystemTrayAvailable())
        window.showMinimized();
    else
        window.show();
    if (environment.managers.serverUrl.isEmpty()) {
        // Without a server the library cannot be checked: say so, and how to set it, without
        // holding up the window.
        TraceLine(MissingServerNotice(settings.ServerUrlLocation()));
        auto* notice = new QMessageBox(QMessageBox::Information, QApplication::applicationName(),
                                       MissingServerNotice(settings.ServerUrlLocation()),
                                       QMessageBox::Ok, &window);
        notice->setTextFormat(Qt::PlainText);  // the notice holds "<...>" and a path
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->open();
    }
    return app.exec();
}
