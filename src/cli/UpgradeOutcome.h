#pragma once

#include <QJsonObject>
#include <QString>
#include <vector>

#include "cli/CameraRows.h"

// How one selected camera's upgrade ended.
struct CameraOutcome {
    CameraRow camera;  // as found before the upgrade
    QString address;   // where it answers now (it may have come back elsewhere)
    QString status;    // the upgrade page's status text
    QString versionAfter;  // what the camera reported after its last image; empty if none
    int result = 0;    // result code of the final notice
    bool finished = false;
    bool stopped = false;  // stopped by Ctrl-C before it started
    double seconds = 0;    // from the start of its identification to its final notice
};

// Success for the exit status: upgraded, or nothing newer in the library for it.
bool Succeeded(const CameraOutcome& outcome);

QJsonObject OutcomeJson(const CameraOutcome& outcome);
// The document printed by --json (and as the last line of --json-lines).
QJsonObject UpgradeDocument(const std::vector<CameraOutcome>& outcomes, bool interrupted);
// One line of --json-lines for a status change.
QJsonObject StatusEvent(const QString& key, int code, int seconds, int percent, int result,
                        const QString& status);
// The --report CSV: a header line and one line per camera.
QString OutcomeCsv(const std::vector<CameraOutcome>& outcomes);
// The summary table printed at the end.
QString OutcomeTable(const std::vector<CameraOutcome>& outcomes);
