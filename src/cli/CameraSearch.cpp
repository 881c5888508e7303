/*
 * Drives a camera search from the terminal. Any named addresses are fed to camera control before
 * the search starts. The session's queue is then pumped while a progress line shows how many
 * cameras have been found. On a normal end, the queued cameras are listed on the page.
 */
#include "cli/CameraSearch.h"

#include "app/FrontEndClock.h"
#include "app/Managers.h"
#include "app/UpgradePageState.h"
#include "camera/CameraControl.h"
#include "cli/AddressList.h"
#include "cli/CameraCommands.h"
#include "cli/CliSession.h"
#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "cli/ProgressBoard.h"
#include "discovery/AddressSearch.h"
#include "platform/Clock.h"

bool SearchCameras(CliSession& session, const SearchOptions& options) {
    const int seconds = options.seconds;
    ProgressBoard board(StderrIsTerminal());
    const QString id = QStringLiteral("search");
    const QString label = QStringLiteral("Searching for cameras");
    board.Set(id, label, QStringLiteral("..."));

    const int interruptsBefore = InterruptCount();
    IClock& clock = FrontEndClock();
    const uint64_t start = clock.TickMs();
    CameraControl& control = *session.M().GetCameraControl();
    if (!options.addresses.isEmpty()) {
        // These are set before StartSearch so the first round already asks them, and the address
        // search is watched so the session's idle check covers it as well.
        control.SetCameraAddresses(options.addresses);
        session.Searches().Watch(*control.GetAddressSearch());
    }
    control.StartSearch();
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
        // While a round is running, keep pumping; if the searches go idle before `seconds` have
        // passed, another round is started. Example: with seconds 0 the first idle moment ends the
        // wait.
        if (!session.Searches().Idle()) return false;
        if (clock.TickMs() - start < static_cast<uint64_t>(seconds) * 1000) {
            session.Searches().StartIdle();
            return false;
        }
        return true;
    });
    // Handles reports still queued when the loop stopped, so the final count includes them.
    session.Queue().RunPending();
    UpgradePageState& page = session.CameraView().State();
    board.Set(id, label, QStringLiteral("%1 found").arg(page.QueuedCount()));
    board.Finish();
    if (interrupted) return false;
    if (!options.addresses.isEmpty()) ReportAddressOutcomes(*control.GetAddressSearch());

    while (page.ShowNextQueuedCamera()) {
    }
    return true;
}
