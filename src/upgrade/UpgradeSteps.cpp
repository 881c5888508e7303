/*
 * Provides the shared steps of one task's upgrade procedure: the first request, the progress
 * budget, the upload in a helper thread, the reboot wait, settling, firmware confirmation, and the
 * ending notices. Progress is a countdown. StartBudget sets the total seconds, each phase measures
 * elapsed time from a restarted phase clock, and completed phases are subtracted from budgetLeft_.
 * Percent turns the remaining seconds into a bar value. Every notice reaches the manager only
 * through the task's WithManager. Procedures call FirstRequest, then StartBudget, InstallImages
 * and ConfirmFirmware. FailWith and Finish end the task, and they set finishing before the final
 * notice.
 */
#include "upgrade/UpgradeSteps.h"

#include <atomic>
#include <chrono>
#include <random>
#include <system_error>
#include <thread>

#include "camera/VersionCompare.h"
#include "discovery/CameraProbes.h"
#include "net/CertificatePinning.h"
#include "platform/Clock.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeRequests.h"
#include "upgrade/UpgradeTask.h"

QString CameraUrl(const CameraEndpoint& endpoint, const QString& pathAndQuery) {
    return QStringLiteral("%1://%2:%3").arg(endpoint.scheme, endpoint.host).arg(endpoint.port) +
           pathAndQuery;
}

UpgradeSteps::UpgradeSteps(UpgradeTask& task, IClock& clock) : task_(task), clock_(clock) {}

void UpgradeSteps::RandomStartDelay() {
    // Wall clock and thread id are mixed, so tasks started at the same moment get different seeds.
    const auto seed = static_cast<std::mt19937::result_type>(
        std::chrono::system_clock::now().time_since_epoch().count() ^
        std::hash<std::thread::id>()(std::this_thread::get_id()));
    std::mt19937 random(seed);
    // Waits 15 to 1014 ms, so cameras started together do not all send their first request at
    // once.
    clock_.SleepMs(static_cast<uint32_t>(random() % 1000 + 15));
}

bool UpgradeSteps::FirstRequest(UpgradeRequests& requests, int timeoutMs,
                                const QString& pathAndQuery) {
    RandomStartDelay();
    if (EndedByConflict()) return false;
    QString answer;
    // The result is kept in the task, because FailWith and the final notice report it.
    task_.result = requests.Fetch(timeoutMs, task_.userName, task_.password,
                                  CameraUrl(task_.Endpoint(), pathAndQuery), answer,
                                  /*limitWholeRequest=*/false);
    if (task_.result == HTTP_OK) return true;
    FailWith(NOTICE_FAILED_BEFORE_UPLOAD);
    return false;
}

void UpgradeSteps::StartBudget(int imageBudget, int fixedBudget) {
    const int imageCount = static_cast<int>(task_.imageFiles.size());
    severalImages_ = imageCount >= 2;
    // Example: 3 images at 100 s each, plus 60 fixed, plus the several-images pause P, totals 360
    // + P. A single image adds no pause.
    totalBudget_ =
        imageCount * imageBudget + fixedBudget + (severalImages_ ? SEVERAL_IMAGES_PAUSE_STEPS : 0);
    budgetLeft_ = totalBudget_;
    ProgressNotice(budgetLeft_);
    RestartPhaseClock();
}

void UpgradeSteps::SpendBudget(int seconds) { budgetLeft_ -= seconds; }

void UpgradeSteps::RestartPhaseClock() {
    phaseStartMs_ = clock_.TickMs();
    elapsed_ = 0;
}

int UpgradeSteps::MeasureElapsed() {
    // Whole seconds since the phase clock was restarted, truncated: 1999 ms counts as 1.
    elapsed_ = static_cast<int>((clock_.TickMs() - phaseStartMs_) / 1000);
    return elapsed_;
}

int UpgradeSteps::Percent(int remainingSeconds) const {
    // A total of zero returns 0 instead of dividing by it.
    if (totalBudget_ <= 0) return 0;
    // Example: a total of 400 with 300 left gives 25.
    return static_cast<int>(static_cast<double>(totalBudget_ - remainingSeconds) /
                            static_cast<double>(totalBudget_) * 100.0);
}

void UpgradeSteps::Notify(int code, int seconds, int percent, int result) {
    task_.WithManager([&](UpgradeManager& manager) {
        manager.Notify(task_.key, code, seconds, percent, result);
    });
}

void UpgradeSteps::ProgressNotice(int remainingSeconds) {
    Notify(NOTICE_PROGRESS, remainingSeconds, Percent(remainingSeconds), 0);
}

void UpgradeSteps::TimedWait(int steps) {
    for (int step = 0; step < steps; ++step) {
        clock_.SleepMs(1000);
        // Elapsed time is counted from the phase clock, so callers restart it before the wait, or
        // the seconds shown would include earlier phases.
        ProgressNotice(budgetLeft_ - MeasureElapsed());
    }
}

bool UpgradeSteps::UploadPhase(const std::function<void()>& worker, int uploadWindow) {
    // Refused once the exit has stopped new stages. The task then ends as stopped without
    // uploading.
    if (!task_.EnterCriticalStage(UpgradeStage::UPLOADING)) {
        StopBeforeCriticalStage();
        return false;
    }
    ProgressNotice(budgetLeft_);
    std::atomic<bool> workerEnded{false};
    // The upload continues this procedure's requests: the same camera, the same pinned certificate.
    const CertificatePinScope* pinScope = CertificatePinScope::Current();
    try {
        std::thread upload([&] {
            const CertificatePinScope inherited(pinScope);
            worker();
            workerEnded = true;
        });
        // The worker is expected to leave its outcome in task_.result. This thread sends progress
        // every second, capping elapsed time at uploadWindow so the bar never passes the upload
        // allowance.
        while (!workerEnded) {
            clock_.SleepMs(1000);
            ProgressNotice(budgetLeft_ - std::min(MeasureElapsed(), uploadWindow));
        }
        upload.join();
    } catch (const std::system_error&) {
        // No upload thread could be created, so the upload counts as failed.
        task_.result = HTTP_FAILED;
    }

    // These run whatever the outcome, and uploadPhaseEnded is set before any notice. That way
    // Notify frees this task's slot through the upload-done code and not a second time on finish.
    --task_.imagesLeft;
    task_.SetStage(UpgradeStage::REBOOTING);
    task_.uploadPhaseEnded = true;
    if (task_.result != HTTP_OK) {
        // A failure is sent with the upload-done code, which frees the slot in the manager, and
        // then the task finishes.
        FailWith(NOTICE_UPLOAD_DONE);
        return false;
    }
    // Only a successful upload consumes its window from the budget.
    budgetLeft_ -= uploadWindow;
    Notify(NOTICE_UPLOAD_DONE, budgetLeft_, Percent(budgetLeft_), 0);
    return true;
}

void UpgradeSteps::RebootWait() {
    // A sighting from an earlier reboot says nothing about this one.
    task_.ClearBackOnline();
    const QString hostBefore = task_.Endpoint().host;
    TimedWait(FIXED_REBOOT_PAUSE_STEPS);
    // The camera is forgotten, so only a fresh sighting after this reboot can bring it back.
    task_.WithManager([&](UpgradeManager& manager) { manager.RequestForget(task_.key); });
    // Back on its own address, the camera ends the wait. Back on another one is legitimate too,
    // but so looks a device that claims the camera's MAC address while the camera is silent:
    // such a sighting counts only when the wait's allowance is over and the last recheck still
    // finds it, so that the camera returning on its old address meanwhile shows as a conflict
    // before anything is sent to either address.
    while (!task_.AddressConflict() && elapsed_ < REBOOT_LIMIT_SECONDS) {
        if (task_.BackOnline()) {
            if (task_.Endpoint().host == hostBefore) break;
            // A sighting on another host is set aside and the wait goes on. If the last recheck
            // sets it again as the limit is reached, it is what InstallImages sees.
            task_.ClearBackOnline();
        }
        clock_.SleepMs(1000);
        // elapsed_ includes the fixed pause, because the phase clock was restarted before
        // RebootWait. The cap ends the loop at exactly REBOOT_LIMIT_SECONDS.
        const int elapsed = std::min(MeasureElapsed(), REBOOT_LIMIT_SECONDS);
        elapsed_ = elapsed;
        task_.WithManager([&](UpgradeManager& manager) { manager.RequestRecheck(task_.key); });
        ProgressNotice(budgetLeft_ - elapsed);
    }
}

bool UpgradeSteps::InstallImages(const std::function<void()>& worker, int uploadWindow) {
    // For each image: conflict check, upload, reboot wait, and a settling pause, each taking its
    // share of the budget.
    while (!task_.imageFiles.isEmpty()) {
        if (EndedByConflict()) return false;
        if (!UploadPhase(worker, uploadWindow)) return false;
        RestartPhaseClock();
        RebootWait();
        SpendBudget(REBOOT_LIMIT_SECONDS);
        // A camera not back after its reboot ends the loop, but the function still returns true.
        // False is returned only after a conflict or a failed upload, both of which have already
        // finished the task.
        if (!task_.BackOnline()) break;
        RestartPhaseClock();
        TimedWait(SETTLING_PAUSE_STEPS);
        SpendBudget(SETTLING_PAUSE_STEPS);
    }
    // The pause counted by StartBudget for two or more images comes once, after the last one.
    if (severalImages_) {
        RestartPhaseClock();
        TimedWait(SEVERAL_IMAGES_PAUSE_STEPS);
        SpendBudget(SEVERAL_IMAGES_PAUSE_STEPS);
    }
    return true;
}

int UpgradeSteps::ConfirmFirmware(UpgradeRequests& requests) {
    // For standard cameras, the version comes from the sighting that brought the camera back.
    QString version = task_.VersionSeen();
    if (task_.speedDome) {
        // Discovery reads a dome's version with the factory credentials only.
        QString answer;
        version.clear();
        if (requests.Fetch(
                PROPERTIES_TIMEOUT_MS, task_.userName, task_.password,
                CameraUrl(task_.Endpoint(), QString::fromLatin1(FIRMWARE_PROPERTIES_PATH)), answer,
                /*limitWholeRequest=*/false) == HTTP_OK)
            FindKeyValue(answer, QString::fromLatin1(FIRMWARE_VERSION_KEY), version);
    }
    // The version is recorded even when empty, so the history can tell that nothing was read.
    task_.WithManager(
        [&](UpgradeManager& manager) { manager.RecordVersionAfterUpgrade(task_.key, version); });
    if (version.trimmed().isEmpty()) return FIRMWARE_NOT_CONFIRMED;
    // Equal or newer counts as taken. Only a target newer than the reported version fails.
    if (IsNewerVersion(task_.targetVersion, version, task_.speedDome)) return FIRMWARE_NOT_TAKEN;
    return HTTP_OK;
}

bool UpgradeSteps::EndedByConflict() {
    if (!task_.AddressConflict()) return false;
    // Ends the task with the conflict result before anything more is sent.
    task_.result = CAMERA_ADDRESS_CONFLICT;
    FailWith(NOTICE_FAILED_BEFORE_UPLOAD);
    return true;
}

void UpgradeSteps::StopBeforeCriticalStage() {
    task_.TraceLeftUndone();
    task_.result = HTTP_STOPPED;
    Finish();
}

void UpgradeSteps::FailWith(int failureCode) {
    // The failure notice carries the task's result, and the finished notice follows.
    Notify(failureCode, 0, 100, task_.result);
    Finish();
}

void UpgradeSteps::Finish() {
    // Set before the final notice, so Notify's slot check, InCriticalStage and TraceUnfinished
    // treat the task as done.
    task_.finishing = true;
    Notify(NOTICE_FINISHED, 0, 100, task_.result);
}
