#pragma once

#include <QString>
#include <atomic>

#include "FirmwareFakes.h"
#include "firmware/DownloadManager.h"
#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"
#include "firmware/HttpFirmwareTransport.h"
#include "support/TestCertificates.h"

// The firmware side wired as the program wires it, over the real HTTP layer, with one
// recording view registered everywhere. `waits` runs the download retry waits and the monitor;
// the server is verified against `caBundle`, by default the test CA.
struct FirmwareLibrary {
    FirmwareLibrary(const QString& storageFolder, const QString& serverUrl, IClock& waits,
                    int timeoutMs = HttpFirmwareTransport::TIMEOUT_MS,
                    const QString& caBundle = TestCertificates::Shared().CaFile());
    // The exit sequence: stop the control, wait for the jobs, then the managers go.
    ~FirmwareLibrary();

    // LoadStore and wait for the end of the check it starts.
    bool LoadAndCheck();
    // Waits until no job runs any more.
    bool WaitIdle(std::chrono::milliseconds timeout = std::chrono::seconds(60));

    RecordingView view;
    FakeConnectivity connectivity{true};
    FakeDiskSpace disk;
    std::atomic<bool> offline{false};
    HttpFirmwareTransport transport;
    FirmwareManager firmware;
    DownloadManager downloads;
    FirmwareControl control;
};
