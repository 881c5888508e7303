#include "cli/CameraSearch.h"

#include "app/FrontEndClock.h"
#include "app/Managers.h"
#include "app/UpgradePageState.h"
#include "camera/CameraControl.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "cli/ProgressBoard.h"
#include "platform/Clock.h"

bool SearchCameras(CliSession& session, int seconds) {
    ProgressBoard board(StderrIsTerminal());
    const QString id = QStringLiteral("search");
    const QString label = QStringLiteral("Searching for cameras");
    board.Set(id, label, QStringLiteral("..."));

    const int interruptsBefore = InterruptCount();
    IClock& clock = FrontEndClock();
    const uint64_t start = clock.TickMs();
    session.M().GetCameraControl()->StartSearch();
    bool interrupted = false;
    session.Queue().RunUntil([&] {
        if (board.Live())
            board.Set(id, label,
                      QStringLiteral("%1 found").arg(session.CameraView().State().QueuedCount()));
        board.Refresh();
        if (InterruptCount() != interruptsBefore) {
            interrupted = true;
            return true;
        }
        if (!session.Searches().Idle()) return false;
        if (clock.TickMs() - start < static_cast<uint64_t>(seconds) * 1000) {
            session.Searches().StartIdle();
            return false;
        }
        return true;
    });
    session.Queue().RunPending();
    UpgradePageState& page = session.CameraView().State();
    board.Set(id, label, QStringLiteral("%1 found").arg(page.QueuedCount()));
    board.Finish();
    if (interrupted) return false;

    while (page.ShowNextQueuedCamera()) {
    }
    return true;
}
