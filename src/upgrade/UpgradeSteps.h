#pragma once

#include <QString>
#include <functional>

class UpgradeRequests;
class IClock;
class UpgradeTask;
struct CameraEndpoint;

// Waits and budgets shared by both procedures, in seconds.
constexpr int REBOOT_LIMIT_SECONDS = 150;
constexpr int FIXED_REBOOT_PAUSE_STEPS = 30;
constexpr int SETTLING_PAUSE_STEPS = 10;
constexpr int SEVERAL_IMAGES_PAUSE_STEPS = 45;

// "scheme://host:port" followed by `pathAndQuery`.
QString CameraUrl(const CameraEndpoint& endpoint, const QString& pathAndQuery);

// The building blocks of an upgrade procedure: a countdown from a fixed time budget with a
// progress notice every second, timed waits, the upload phase and the reboot wait. Every notice,
// forget and recheck request goes to the task's manager only while the task is attached.
class UpgradeSteps {
public:
    UpgradeSteps(UpgradeTask& task, IClock& clock);

    // After a random pause that spreads cameras started together over a second, the request
    // that shows whether the camera answers. Its code goes to the task's result; on failure the
    // notices 1 and 32 are sent and false is returned.
    bool FirstRequest(UpgradeRequests& requests, int timeoutMs, const QString& pathAndQuery);
    // Fixes the total budget from the queued images (plus the several-images pause for two or
    // more), sends its first progress notice and starts the phase clock.
    void StartBudget(int imageBudget, int fixedBudget);
    int BudgetLeft() const { return budgetLeft_; }
    void SpendBudget(int seconds);
    void RestartPhaseClock();

    void ProgressNotice(int remainingSeconds);
    void TimedWait(int steps);
    // Runs `worker` on a thread of its own and reports progress until it ends. Returns false when
    // the task's result shows a failed upload; the failure notices (2, then 32) are sent then.
    // Also false, with HTTP_STOPPED and the final notice, when the program is ending and no
    // upload may begin.
    bool UploadPhase(const std::function<void()>& worker, int uploadWindow);
    // Clears the back flag, fixed pause, forget, then rechecks until the camera is back on its
    // address, the reboot limit is reached (a camera back on another address counts only then)
    // or two addresses claimed the camera.
    void RebootWait();
    // Installs the queued images one by one: upload phase, reboot wait and settling pause each,
    // until the queue is empty or the camera did not come back; then the several-images pause.
    // Returns false when an upload failed or a conflict ended the task before one (the procedure
    // has then sent its final notice).
    bool InstallImages(const std::function<void()>& worker, int uploadWindow);

    // Once the camera is back from its last image: reads the version it reports now (a speed dome
    // is asked with the task's credentials, other cameras told it when they were found again),
    // records it at the manager and compares it with the last image's. Returns HTTP_OK,
    // FIRMWARE_NOT_TAKEN (older) or FIRMWARE_NOT_CONFIRMED (no version read).
    int ConfirmFirmware(UpgradeRequests& requests);

    // Before anything more goes to the camera ahead of an upload: when two addresses claimed its
    // MAC address meanwhile, ends the task with CAMERA_ADDRESS_CONFLICT (notices 1 and 32) and
    // returns true.
    bool EndedByConflict();
    // The program is ending: HTTP_STOPPED and the final notice.
    void StopBeforeCriticalStage();
    // Notice `failureCode` followed by the final notice, both with the task's result.
    void FailWith(int failureCode);
    // The final notice with the task's result.
    void Finish();

private:
    void RandomStartDelay();
    void Notify(int code, int seconds, int percent, int result);
    int MeasureElapsed();
    int Percent(int remainingSeconds) const;

    UpgradeTask& task_;
    IClock& clock_;
    bool severalImages_ = false;
    int totalBudget_ = 0;
    int budgetLeft_ = 0;
    uint64_t phaseStartMs_ = 0;
    int elapsed_ = 0;
};
