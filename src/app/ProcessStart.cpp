/*
 * Decides at process start whether this instance should run, and builds the version text shown to
 * the user.
 */
#include "app/ProcessStart.h"

#include "app/Settings.h"
#include "platform/SingleInstance.h"

bool CommandLineHasLogonMarker(const QStringList& arguments) {
    // The program name is skipped and the rest is joined by spaces, so arguments ["app",
    // "\"AutoStart\""] contain the quoted marker and give true.
    return arguments.mid(1).join(QLatin1Char(' ')).contains(QStringLiteral("\"AutoStart\""));
}

StartDecision DecideProcessStart(const QStringList& arguments, const SettingsStore& settings,
                                 SingleInstanceLock& instance) {
    StartDecision decision;
    bool permitted = true;
    if (CommandLineHasLogonMarker(arguments)) {
        decision.startedAtLogon = true;
        permitted = settings.LogonStartPermitted();
    }
    // A logon start that the settings forbid returns before the single-instance lock is tried.
    if (!permitted) return decision;
    decision.run = instance.TryAcquire();
    decision.anotherInstance = !decision.run;
    return decision;
}

QString BuildVersionText(const QString& productVersion) {
    // A blank or whitespace-only product version gives the fixed fallback text.
    if (productVersion.trimmed().isEmpty()) return QStringLiteral("v1.0.3.22");
    return QStringLiteral("v") + productVersion;
}
