#pragma once

#include <QSet>
#include <QString>
#include <vector>

#include "cli/CameraRows.h"
#include "cli/ProgressBoard.h"
#include "cli/UpgradeOutcome.h"

class CliSession;

// Starts the identification of the selected cameras (credentials handed over before) and follows
// every one of them to its final notice, with a status line each. Ctrl-C stops the cameras that
// have not started; while a camera uploads or reboots the program refuses to end, with the
// window's exit message.
class UpgradeFollower {
public:
    UpgradeFollower(CliSession& session, const std::vector<CameraRow>& selected, bool jsonLines);

    std::vector<CameraOutcome> Run();
    bool Interrupted() const { return interrupted_; }

private:
    bool AllFinished() const;
    void OnInterrupt();
    QString Label(const CameraRow& camera) const;

    CliSession& session_;
    const std::vector<CameraRow> selected_;
    const bool jsonLines_;
    ProgressBoard board_;
    QSet<QString> waitingFor_;
    bool interrupted_ = false;
};
