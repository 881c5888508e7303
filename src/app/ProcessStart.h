#pragma once

#include <QString>
#include <QStringList>

class SettingsStore;
class SingleInstanceLock;

// The log-on marker is the 11-character text "AutoStart" in double quotes. The shell strips
// quotes, so the autostart entry passes them escaped and the argument arrives as "AutoStart"
// with its quotes; the arguments are joined back into one line and searched anywhere.
bool CommandLineHasLogonMarker(const QStringList& arguments);

struct StartDecision {
    bool run = false;
    bool startedAtLogon = false;
    // Another instance holds the lock (a refused log-on start does not ask for the lock).
    bool anotherInstance = false;
};

// The start rules in their order: the log-on permission, then the single instance.
StartDecision DecideProcessStart(const QStringList& arguments, const SettingsStore& settings,
                                 SingleInstanceLock& instance);

// "v" and the program's version; "v1.0.3.22" when no version is known.
QString BuildVersionText(const QString& productVersion);
