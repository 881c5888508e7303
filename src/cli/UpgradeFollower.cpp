/*
 * Follows the upgrade of the selected cameras from the start of their identification to each
 * camera's final notice. It draws one status line per camera and, with JSON lines on, prints one
 * status event each time a camera's status text changes. Run installs a callback on the session's
 * camera view that feeds the board, starts identification through the camera control and records
 * which selected cameras got a row. It then spins the session queue until every such row is
 * finished, checking the interrupt count on each pass. Afterwards it removes the callback, gives
 * the upgrade threads up to ten seconds, and builds one outcome per selected camera from that
 * camera's row.
 */
#include "cli/UpgradeFollower.h"

#include <QJsonDocument>
#include <algorithm>
#include <map>

#include "app/Managers.h"
#include "app/StatusTexts.h"
#include "camera/CameraControl.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeThreads.h"

namespace {

// A failure notice (codes 1, 2, 8 without time left) is followed at once by the final notice;
// the page's rule would show "Success" for it meanwhile, so it is not shown on its own.
bool IsFailureNotice(int code, int seconds) {
    // Only a zero seconds value makes these codes a failure notice; the same codes with time left
    // pass through and are shown.
    return seconds == 0 && (code == NOTICE_FAILED_BEFORE_UPLOAD || code == NOTICE_UPLOAD_DONE ||
                            code == NOTICE_FAILED_AFTER_UPLOAD);
}

}  // namespace

UpgradeFollower::UpgradeFollower(CliSession& session, const std::vector<CameraRow>& selected,
                                 bool jsonLines)
    : session_(session), selected_(selected), jsonLines_(jsonLines), board_(StderrIsTerminal()) {}

QString UpgradeFollower::Label(const CameraRow& camera) const {
    return camera.key + QStringLiteral("  ") + camera.host;
}

// A key whose row is no longer in the view counts as finished, so it cannot hold the loop open; an
// empty waitingFor_ gives true at once.
bool UpgradeFollower::AllFinished() const {
    for (const QString& key : waitingFor_) {
        const auto* row = session_.CameraView().FindRow(key);
        if (row && !row->finished) return false;
    }
    return true;
}

// Requests are stopped on the first interrupt only; each later Ctrl-C just prints the message
// again.
void UpgradeFollower::OnInterrupt() {
    if (!interrupted_) {
        interrupted_ = true;
        session_.Requests().Stop();
    }
    const int languageId = session_.Settings().languageId;
    // While the managers report an upgrade under way, the exit-refusal text in the session's
    // language comes first; otherwise only the stop notice is printed.
    if (session_.M().IsUpgrading())
        board_.Message(ExitRefusalMessage(languageId) +
                       QStringLiteral(" Cameras that have not started are stopped; the others "
                                      "run to their end."));
    else
        board_.Message(QStringLiteral("Stopping the cameras that have not started."));
}

std::vector<CameraOutcome> UpgradeFollower::Run() {
    // Last status text printed per key, so a JSON line goes out only on a change; operator[]
    // inserts an empty entry for a key seen for the first time.
    std::map<QString, QString> shown;
    // The callback captures shown and board_ by reference and runs whenever the view applies a
    // notice, so it has to be removed before Run returns.
    session_.CameraView().SetNoticeApplied([&](const TerminalCameraView::UpgradeRow& row) {
        if (IsFailureNotice(row.code, row.seconds)) return;
        const auto camera = std::find_if(selected_.begin(), selected_.end(),
                                         [&](const CameraRow& c) { return c.key == row.key; });
        if (camera == selected_.end()) return;
        // A camera counts as running while its code is below NOTICE_FINISHED and time is left;
        // only then is its percentage passed on, otherwise -1.
        const bool running = row.code < NOTICE_FINISHED && row.seconds > 0;
        board_.Set(row.key, Label(*camera), row.status, running ? row.percent : -1);
        if (jsonLines_ && shown[row.key] != row.status)
            PrintOut(
                QString::fromUtf8(QJsonDocument(StatusEvent(row.key, row.code, row.seconds,
                                                            row.percent, row.result, row.status))
                                      .toJson(QJsonDocument::Compact)) +
                QLatin1Char('\n'));
        shown[row.key] = row.status;
    });
    // On a live board every selected camera gets its line at once, before any notice has come.
    if (board_.Live())
        for (const CameraRow& camera : selected_) board_.Set(camera.key, Label(camera), QString());

    // Cameras that have no row once the pending work has run are left out of waitingFor_ and end
    // as HTTP_FAILED in the outcomes.
    session_.M().GetCameraControl()->StartIdentification();
    session_.Queue().RunPending();
    // Every selected camera that the camera control took has its row now.
    for (const CameraRow& camera : selected_)
        if (session_.CameraView().FindRow(camera.key)) waitingFor_.insert(camera.key);

    // An interrupt is noticed as a change in the count, so several presses between two passes give
    // a single OnInterrupt call.
    int interruptsSeen = InterruptCount();
    // The predicate runs on every pass of the queue: it redraws the board, handles a new
    // interrupt, and ends the loop once AllFinished holds.
    session_.Queue().RunUntil([&] {
        board_.Refresh();
        if (InterruptCount() != interruptsSeen) {
            interruptsSeen = InterruptCount();
            OnInterrupt();
        }
        return AllFinished();
    });
    // Clearing the callback before Finish keeps later notices from touching a finished board or
    // the local map, which goes out of scope.
    session_.CameraView().SetNoticeApplied(nullptr);
    board_.Finish();
    // A procedure returns right after its final notice; it has ended before the managers go.
    WaitForUpgradeThreads(std::chrono::seconds(10));

    std::vector<CameraOutcome> outcomes;
    // Outcomes keep the order of selected_; the address found before the upgrade is replaced by
    // the row's host when the camera has a row.
    for (const CameraRow& camera : selected_) {
        CameraOutcome outcome;
        outcome.camera = camera;
        outcome.address = camera.host;
        const auto* row = session_.CameraView().FindRow(camera.key);
        if (row) {
            outcome.address = row->host;
            outcome.status = row->status;
            outcome.result = row->result;
            outcome.finished = row->finished;
            // A camera counts as stopped only when Ctrl-C was seen and its result is
            // HTTP_CANCELLED.
            outcome.stopped = interrupted_ && row->result == HTTP_CANCELLED;
            // The millisecond stamps become seconds, e.g. started 2000 and ended 95500 gives 93.5.
            outcome.seconds = static_cast<double>(row->endedMs - row->startedMs) / 1000.0;
            outcome.versionAfter = session_.M().Upgrades()->VersionAfterUpgrade(camera.key);
        } else {
            // A camera that never got a row keeps finished false and an empty status.
            outcome.result = HTTP_FAILED;
        }
        outcomes.push_back(outcome);
    }
    return outcomes;
}
