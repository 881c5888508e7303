/*
 * Runs camera upgrades as tasks, each on its own procedure thread, and relays the procedures'
 * notices to the views. AddUpgrade attaches a new task, then starts it when fewer than
 * MAX_RUNNING_UPGRADES slots are taken, or queues it. Procedure threads report back through
 * Notify. An upload-done notice, or a finish that came before any upload phase ended, gives back a
 * slot and starts the next queued task. The recursive lock_ guards the task lists, the slot count,
 * the two exit flags and the version map. Views and camera controls are called from snapshots. On
 * exit, StopStarting drops the queue, InCriticalStage and TraceUnfinished inspect running tasks,
 * and DetachAll or the destructor cuts the tasks loose from the manager.
 */
#include "upgrade/UpgradeManager.h"

#include <optional>

#include "camera/CameraView.h"
#include "camera/UpgradeCameraControl.h"
#include "discovery/LoginBudget.h"
#include "net/CertificatePinning.h"
#include "platform/Trace.h"
#include "upgrade/BudgetedUpgradeRequests.h"
#include "upgrade/SpeedDomeUpgradeProcedure.h"
#include "upgrade/StandardUpgradeProcedure.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeRequests.h"
#include "upgrade/UpgradeTask.h"
#include "upgrade/UpgradeThreads.h"

// Every request goes through the one shared HTTP implementation.
UpgradeManager::UpgradeManager(IClock& clock) : UpgradeManager(clock, HttpUpgradeRequests()) {}

UpgradeManager::UpgradeManager(IClock& clock, UpgradeRequests& requests)
    : clock_(clock), requests_(requests) {}

UpgradeManager::~UpgradeManager() {
    // Detaching first means no task reaches the manager anew. Only notices already inside Notify
    // are left to wait for.
    DetachAll();
    // A finished task has left the active list while its last notice may still be on its way to
    // the views through this manager.
    noticesInFlight_.WaitIdle();
    std::lock_guard guard(lock_);
    views_.Clear();
    cameraControls_.Clear();
}

void UpgradeManager::AddView(CCameraView& view) { views_.Add(&view); }

void UpgradeManager::AddCameraControl(UpgradeCameraControl& cameraControl) {
    cameraControls_.Add(&cameraControl);
}

std::vector<CCameraView*> UpgradeManager::Views() { return views_.Snapshot(); }

std::vector<UpgradeCameraControl*> UpgradeManager::CameraControls() {
    return cameraControls_.Snapshot();
}

// Reads both lists without locking, so callers hold lock_, as AddUpgrade does.
bool UpgradeManager::HasTask(const QString& key) const {
    for (const TaskRef& task : activeTasks_)
        if (task->key == key) return true;
    for (const TaskRef& task : pendingTasks_)
        if (task->key == key) return true;
    return false;
}

void UpgradeManager::SetDefaultCredentials(const CameraCredentials& credentials) {
    // The password is registered with the trace before it is stored.
    RegisterTraceSecret(credentials.password);
    std::lock_guard guard(lock_);
    defaultCredentials_ = credentials;
}

bool UpgradeManager::AddUpgrade(const QString& scheme, const QString& key, const QString& host,
                                int port, const QString& userName, const QString& password,
                                bool family74xR, bool speedDome, const QStringList& imageFiles,
                                const QString& targetVersion) {
    RegisterTraceSecret(password);
    auto task =
        std::make_shared<UpgradeTask>(key, CameraEndpoint{scheme, host, port}, userName, password,
                                      family74xR, speedDome, imageFiles, targetVersion);
    {
        std::lock_guard guard(lock_);
        // The task copies the defaults at creation. A later SetDefaultCredentials does not reach
        // tasks that already exist.
        task->defaultCredentials = defaultCredentials_;
    }
    // Before the lock: procedures take their task's attach lock first and then the manager's.
    task->Attach(this);
    std::lock_guard guard(lock_);
    // Two procedures on one camera would fight over its reboots, and the second would run
    // unseen by the exit check; after the exit sequence began nothing new may start.
    if (detached_ || stopStarting_ || HasTask(key)) {
        // A refused task is detached again, so it keeps no path back to this manager.
        task->Detach();
        Trace("RUVOzeverIriv - upgrade of %s refused: %s\n", qUtf8Printable(key),
              detached_ || stopStarting_ ? "the program is ending" : "already upgrading");
        return false;
    }
    // A version left from an earlier run of this camera is dropped. VersionAfterUpgrade then
    // returns empty until the new run records one.
    versionsAfterUpgrade_.erase(key);
    if (runningCount_ < MAX_RUNNING_UPGRADES) {
        // A failed start has already reported this camera finished directly to the views,
        // bypassing Notify. So when nothing else is active, the all-finished notice must be sent
        // here.
        if (!StartProcedure(task) && activeTasks_.isEmpty())
            for (CCameraView* view : views_.Snapshot()) view->OnAllUpgradesFinished();
        return true;
    }
    // The queued camera gets a progress notice of 0 seconds and 0 percent now.
    pendingTasks_.enqueue(task);
    // Delivered under the lock so that "Waiting" cannot overtake the task's own first notice.
    for (CCameraView* view : views_.Snapshot()) view->OnUpgradeNotice(key, NOTICE_PROGRESS, 0, 0, 0);
    return true;
}

bool UpgradeManager::StartProcedure(const TaskRef& task) {
    // Both are counted before the thread exists, so a notice from the new thread finds its task in
    // the active list.
    ++runningCount_;
    activeTasks_.append(task);
    IClock& clock = clock_;
    UpgradeRequests& requests = requests_;
    // Pins and budget are captured as shared_ptr copies, so the thread keeps them alive even after
    // the manager is gone. The clock and the requests are captured by reference.
    const bool started = StartUpgradeThread([task, &clock, &requests, pins = pins_,
                                             budget = budget_] {
        const CertificatePinScope pinScope(pins.get(), task->key);
        std::optional<BudgetedUpgradeRequests> budgeted;
        if (budget) budgeted.emplace(requests, *budget, task->key);
        // With a login budget, the camera's requests go through a per-key wrapper that holds back
        // refused credential pairs. Otherwise they go straight to `requests`.
        UpgradeRequests& camera = budgeted ? static_cast<UpgradeRequests&>(*budgeted) : requests;
        if (task->speedDome)
            SpeedDomeUpgradeProcedure(task, clock, camera);
        else
            StandardUpgradeProcedure(task, clock, camera);
    });
    if (started) return true;

    // No thread for it: the camera is reported as failed and gives its slot back.
    Trace("RUVOzeverIriv - cannot start the upgrade thread of %s\n", qUtf8Printable(task->key));
    // Undoes the counting above, so the slot is free for the next task.
    --runningCount_;
    activeTasks_.removeAll(task);
    for (CCameraView* view : views_.Snapshot())
        view->OnUpgradeNotice(task->key, NOTICE_FINISHED, 0, 100, HTTP_FAILED);
    return false;
}

// A task that fails to start has already been reported and has returned its slot, so the loop
// tries the next one. It stops at the first success, so one freed slot starts at most one task.
void UpgradeManager::StartNextPending() {
    while (!pendingTasks_.isEmpty())
        if (StartProcedure(pendingTasks_.dequeue())) return;
}

void UpgradeManager::Notify(const QString& key, int code, int seconds, int percent, int result) {
    // Counted for the whole call, so the destructor's WaitIdle waits for this notice to leave the
    // views. LeaveOnReturn releases the count on every return path.
    noticesInFlight_.Enter();
    struct LeaveOnReturn {
        WorkerCount& count;
        ~LeaveOnReturn() { count.Leave(); }
    } leave{noticesInFlight_};
    // Delivered outside lock_, from a snapshot, so a view that registers nothing new cannot
    // deadlock with a procedure.
    for (CCameraView* view : Views()) view->OnUpgradeNotice(key, code, seconds, percent, result);

    if (code == NOTICE_FINISHED) {
        bool allFinished = false;
        {
            std::lock_guard guard(lock_);
            bool slotStillHeld = false;
            // Removes every active entry for this key, not just the first.
            for (auto it = activeTasks_.begin(); it != activeTasks_.end();) {
                if ((*it)->key != key) {
                    ++it;
                    continue;
                }
                // A task that failed before any upload phase ended still holds its slot.
                if ((*it)->finishing && !(*it)->uploadPhaseEnded) slotStillHeld = true;
                it = activeTasks_.erase(it);
            }
            if (slotStillHeld) {
                // The slot this task held is freed here instead of by an upload-done notice.
                --runningCount_;
                StartNextPending();
            }
            allFinished = activeTasks_.isEmpty();
            // Extra slots freed by multi-image tasks must not lift the limit of the next batch.
            if (allFinished) runningCount_ = 0;
        }
        if (allFinished)
            for (CCameraView* view : Views()) view->OnAllUpgradesFinished();
    } else if (code == NOTICE_UPLOAD_DONE) {
        std::lock_guard guard(lock_);
        --runningCount_;
        StartNextPending();
    }
}

void UpgradeManager::RequestForget(const QString& key) {
    // Every registered camera control is asked. The call is made from a snapshot and without
    // lock_.
    for (UpgradeCameraControl* control : CameraControls()) control->RemoveCamera(key);
}

void UpgradeManager::RequestRecheck(const QString& key) {
    for (UpgradeCameraControl* control : CameraControls()) control->RecheckCamera(key);
}

void UpgradeManager::ReportCameraBack(const QString& key, const QString& scheme,
                                      const QString& host, int port,
                                      const QString& firmwareVersion) {
    std::lock_guard guard(lock_);
    // Only running tasks are told. A queued task has no reboot to wait for yet.
    for (const TaskRef& task : activeTasks_)
        if (task->key == key) task->ReportBack(CameraEndpoint{scheme, host, port}, firmwareVersion);
}

void UpgradeManager::ReportCameraConflict(const QString& key) {
    std::lock_guard guard(lock_);
    for (const TaskRef& task : activeTasks_)
        if (task->key == key) task->ReportConflict();
    // Queued tasks are marked too, so a task started later ends at its first conflict check.
    for (const TaskRef& task : pendingTasks_)
        if (task->key == key) task->ReportConflict();
}

void UpgradeManager::RecordVersionAfterUpgrade(const QString& key, const QString& version) {
    std::lock_guard guard(lock_);
    versionsAfterUpgrade_[key] = version;
}

QString UpgradeManager::VersionAfterUpgrade(const QString& key) {
    std::lock_guard guard(lock_);
    auto found = versionsAfterUpgrade_.find(key);
    return found == versionsAfterUpgrade_.end() ? QString() : found->second;
}

bool UpgradeManager::IsUpgrading() {
    std::lock_guard guard(lock_);
    return !activeTasks_.isEmpty();
}

UpgradeManager::TaskLists UpgradeManager::TakePendingAndSet(bool& flag) {
    // The flag is set under the same lock that AddUpgrade checks, so no task can be added once it
    // is set. The swap empties the queue, while the active list is only copied.
    std::lock_guard guard(lock_);
    flag = true;
    TaskLists lists;
    lists.pending.swap(pendingTasks_);
    lists.active = activeTasks_;
    return lists;
}

void UpgradeManager::DetachAll() {
    // Queued tasks are dropped with no notice and no trace line.
    const QList<TaskRef> active = TakePendingAndSet(detached_).active;
    // Outside the manager's lock: a procedure inside a manager call holds its task's attach lock
    // and may be waiting for ours.
    for (const TaskRef& task : active) task->Detach();
}

void UpgradeManager::StopStarting() {
    const TaskLists lists = TakePendingAndSet(stopStarting_);
    for (const TaskRef& task : lists.pending)
        Trace("RUVOzeverIriv - Exit: upgrade of %s left undone: never started\n",
              qUtf8Printable(task->key));
    // Queued tasks are only traced. Running ones finish their current critical stage but start no
    // new one.
    for (const TaskRef& task : lists.active) task->StopStarting();
}

bool UpgradeManager::InCriticalStage() {
    std::lock_guard guard(lock_);
    for (const TaskRef& task : activeTasks_)
        if (!task->finishing && task->InCriticalStage()) return true;
    return false;
}

void UpgradeManager::TraceUnfinished() {
    // Copied under the lock, so the trace writing runs without holding it.
    QList<TaskRef> active;
    {
        std::lock_guard guard(lock_);
        active = activeTasks_;
    }
    for (const TaskRef& task : active) {
        // A finishing task has already ended its upgrade and leaves nothing undone.
        if (task->finishing) continue;
        task->TraceLeftUndone();
    }
}
