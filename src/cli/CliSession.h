#pragma once

#include <memory>

#include "app/SearchRounds.h"
#include "app/StoppableCameraRequests.h"
#include "cli/CliFacilities.h"
#include "cli/CliSettings.h"
#include "cli/MainQueue.h"
#include "cli/TerminalCameraView.h"
#include "cli/TerminalFirmwareView.h"

class ManagerFirmwareQueries;
class Managers;

// One run of the managers for a command: the window's assembly, with the terminal views, the
// command line's clock and the stoppable camera requests. Destruction runs the window's exit path
// (stop, wait for downloads, delete the managers in order) before the views go.
class CliSession {
public:
    enum class Access { ReadOnly, Writes };

    // `online`: whether the catalogue check contacts the server. A session that writes the
    // library must hold the storage folder's writer lock (LockLibrary); a read-only one never
    // writes the store file.
    CliSession(const CliSettings& settings, bool online, Access access = Access::ReadOnly);
    ~CliSession();
    CliSession(const CliSession&) = delete;
    CliSession& operator=(const CliSession&) = delete;

    Managers& M() { return *managers_; }
    MainQueue& Queue() { return queue_; }
    TerminalFirmwareView& FirmwareView() { return firmwareView_; }
    TerminalCameraView& CameraView() { return cameraView_; }
    StoppableCameraRequests& Requests() { return requests_; }
    SearchRounds& Searches() { return searches_; }
    const ObservedFirmwareTransport& Transport() const { return transport_; }
    const CliSettings& Settings() const { return settings_; }

    // Loads the store and runs the catalogue check to its end. False when interrupted meanwhile
    // (the check still ends before the program does).
    bool LoadLibrary();
    // After LoadLibrary: why the check left the library as it was (the fetch failed, the answer
    // was no catalogue or listed no series); empty when it did not.
    QString CatalogueProblem() const;

private:
    const CliSettings settings_;
    MainQueue queue_;
    CliConnectivity connectivity_;
    std::unique_ptr<IFirmwareTransport> httpTransport_;
    ObservedFirmwareTransport transport_;
    StoppableCameraRequests requests_;
    SearchRounds searches_;
    TerminalFirmwareView firmwareView_;
    TerminalCameraView cameraView_;
    std::unique_ptr<ManagerFirmwareQueries> firmwareQueries_;
    std::unique_ptr<Managers> managers_;  // last: goes first
};
