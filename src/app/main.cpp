/*
 * Brings the program up as far as the console: sets its name and version, answers --version, and
 * asks DecideProcessStart whether to run, using the settings and a single-instance lock. It then
 * applies the trace file, the certificate bundle and the stored camera credentials from the
 * settings, prints the effective configuration and returns 0.
 */
#include <QCoreApplication>
#include <QTextStream>

#include "app/CameraCredentialStore.h"
#include "app/ProcessStart.h"
#include "app/ServerNotice.h"
#include "app/Settings.h"
#include "firmware/StorageNames.h"
#include "net/HttpRequests.h"
#include "platform/SettingsBackend.h"
#include "platform/SingleInstance.h"
#include "platform/Trace.h"

int main(int argc, char* argv[]) {
    HttpInitialize();  // before any thread starts
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Firmware Upgrade Tool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(FUT_VERSION_TEXT));
    // Answered before any settings are read or the single-instance lock is made, so it doesn't
    // depend on either.
    if (app.arguments().contains(QStringLiteral("--version"))) {
        QTextStream(stdout) << "firmware-upgrade-tool " << FUT_VERSION_TEXT << "\n";
        return 0;
    }

    auto backend = MakeFileSettingsBackend();
    SettingsStore settings(*backend);
    SingleInstanceLock instance;
    const StartDecision start = DecideProcessStart(app.arguments(), settings, instance);
    if (!start.run) return 0;  // another instance, or a log-on start that is not allowed

    const ControllerSettings controller = settings.ReadControllerSettings();
    const QString storage = settings.StorageFolder();
    // The trace log lies in the storage folder read from the settings.
    SetTraceFile(storage + QLatin1Char('/') + QLatin1StringView(TRACE_LOG_NAME));
    SetFirmwareCaBundle(settings.FirmwareCaBundle());
    CameraCredentialStore credentials(settings);
    SetDefaultCameraCredentials(credentials.Load());

    QTextStream out(stdout);
    out << "Firmware Upgrade Tool " << BuildVersionText(QCoreApplication::applicationVersion())
        << "\n";
    out << "storage folder: " << storage << "\n";
    const QString server = settings.ServerUrl();
    out << "server URL: "
        << (server.isEmpty() ? MissingServerNotice(settings.ServerUrlLocation()) : server) << "\n";
    out << "language: " << controller.LanguageId << "\n";
    out << "check hour: " << controller.CheckHour << "\n";
    out << "auto start: " << (controller.AutoStart ? "on" : "off") << "\n";
    // Reaching here means start.run was true; this shows whether the start came from log-on.
    out << "started at log-on: " << (start.startedAtLogon ? "yes" : "no") << "\n";
    return 0;
}
