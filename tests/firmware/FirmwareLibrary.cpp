/*
 * Wires the firmware manager, download manager and control over one HTTP transport for tests,
 * links them to each other, and registers the single recording view with all three. Destruction
 * stops the control first and then polls until no download job runs.
 */
#include "FirmwareLibrary.h"

#include <thread>

#include "platform/Clock.h"

FirmwareLibrary::FirmwareLibrary(const QString& storageFolder, const QString& serverUrl,
                                 IClock& waits, int timeoutMs, const QString& caBundle)
    : transport(SystemClock(), caBundle, timeoutMs),
      firmware(storageFolder, serverUrl, connectivity, transport),
      downloads(transport, waits, offline),
      control(disk, waits) {
    control.SetDownloadManager(&downloads);
    control.SetFirmwareManager(&firmware);
    downloads.SetFirmwareControl(&control);
    downloads.AddListener(&view);
    firmware.AddListener(&view);
    control.AddView(&view);
}

FirmwareLibrary::~FirmwareLibrary() {
    control.Stop();
    WaitIdle();
}

bool FirmwareLibrary::LoadAndCheck() {
    // Counting BusyEnd before the load means a BusyEnd left by an earlier check cannot satisfy the
    // wait; only the next one can.
    const int before = view.Count(QStringLiteral("BusyEnd"));
    return firmware.LoadStore() && view.WaitFor(QStringLiteral("BusyEnd"), before + 1);
}

bool FirmwareLibrary::WaitIdle(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Polls every 2 ms until the deadline, then reads the count once more, so the result is true
    // only if the count really reached zero.
    while (downloads.RunningCount() > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return downloads.RunningCount() == 0;
}
