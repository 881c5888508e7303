/*
 * Holds one camera upgrade's fixed inputs and the state shared by the procedure thread, the upload
 * worker and the manager. Every mutable field behind fieldsLock_ is read and written under that
 * lock, so the endpoint, back flag and version that ReportBack sets are seen together. The manager
 * pointer has its own shared mutex, so WithManager calls can run side by side while Attach and
 * Detach wait for them to end. EnterCriticalStage and StopStarting take the same lock, so no
 * upload or restore can start after StopStarting returns. TraceLeftUndone turns the stage reached
 * into a single trace line.
 */
#include "upgrade/UpgradeTask.h"

#include "platform/Trace.h"
#include "upgrade/UpgradeNotice.h"

UpgradeTask::UpgradeTask(const QString& key, const CameraEndpoint& endpoint,
                         const QString& userName, const QString& password, bool family74xR,
                         bool speedDome, const QStringList& imageFiles,
                         const QString& targetVersion)
    : key(key),
      userName(userName),
      password(password),
      family74xR(family74xR),
      speedDome(speedDome),
      targetVersion(targetVersion),
      endpoint_(endpoint) {
    // Inside the body the parameter hides the member, so `this->` picks the member queue; paths
    // keep their given order, and the first one is the front.
    for (const QString& path : imageFiles) this->imageFiles.enqueue(path);
    // This reads the parameter list's size, so imagesLeft starts equal to the queue's length; with
    // no images it is 0.
    imagesLeft = static_cast<int>(imageFiles.size());
}

// The stop flag and the stage change share one lock, so a StopStarting that finished first always
// makes this return false and leaves the stage untouched.
bool UpgradeTask::EnterCriticalStage(UpgradeStage stage) {
    std::lock_guard guard(fieldsLock_);
    if (stopStarting_) return false;
    stage_ = stage;
    return true;
}

void UpgradeTask::SetStage(UpgradeStage stage) {
    std::lock_guard guard(fieldsLock_);
    stage_ = stage;
}

UpgradeStage UpgradeTask::Stage() const {
    std::lock_guard guard(fieldsLock_);
    return stage_;
}

// Only UPLOADING and RESTORING count; REBOOTING, FINAL_REBOOT and CHECKING all give false.
bool UpgradeTask::InCriticalStage() const {
    std::lock_guard guard(fieldsLock_);
    return stage_ == UpgradeStage::UPLOADING || stage_ == UpgradeStage::RESTORING;
}

void UpgradeTask::StopStarting() {
    std::lock_guard guard(fieldsLock_);
    stopStarting_ = true;
}

CameraEndpoint UpgradeTask::Endpoint() const {
    std::lock_guard guard(fieldsLock_);
    return endpoint_;
}

void UpgradeTask::SetPort(int port) {
    std::lock_guard guard(fieldsLock_);
    endpoint_.port = port;
}

bool UpgradeTask::BackOnline() const {
    std::lock_guard guard(fieldsLock_);
    return backOnline_;
}

// The version is cleared along with the flag, so VersionSeen can only report a sighting made after
// this call and never one from an earlier reboot.
void UpgradeTask::ClearBackOnline() {
    std::lock_guard guard(fieldsLock_);
    backOnline_ = false;
    versionSeen_.clear();
}

// The whole endpoint is replaced, scheme and host included, and not just the port.
void UpgradeTask::ReportBack(const CameraEndpoint& endpoint, const QString& firmwareVersion) {
    std::lock_guard guard(fieldsLock_);
    backOnline_ = true;
    endpoint_ = endpoint;
    versionSeen_ = firmwareVersion;
}

QString UpgradeTask::VersionSeen() const {
    std::lock_guard guard(fieldsLock_);
    return versionSeen_;
}

// Nothing here resets the flag once it is set.
void UpgradeTask::ReportConflict() {
    std::lock_guard guard(fieldsLock_);
    addressConflict_ = true;
}

bool UpgradeTask::AddressConflict() const {
    std::lock_guard guard(fieldsLock_);
    return addressConflict_;
}

// This takes no lock itself, because AddressConflict locks the non-recursive fieldsLock_; locking
// here as well would deadlock.
int UpgradeTask::NotBackResult() const {
    return AddressConflict() ? CAMERA_ADDRESS_CONFLICT : UPGRADE_CAMERA_LOST;
}

void UpgradeTask::Attach(UpgradeManager* manager) {
    std::unique_lock guard(attachLock_);
    manager_ = manager;
}

// The exclusive lock waits for any WithManager call that holds the shared lock, so no call can
// reach the manager after this returns.
void UpgradeTask::Detach() {
    std::unique_lock guard(attachLock_);
    manager_ = nullptr;
}

void UpgradeTask::TraceLeftUndone() {
    // exchange returns the earlier value, so only the first caller on any thread writes the trace
    // and every later one returns here.
    if (leftUndoneTraced.exchange(true)) return;
    const int left = imagesLeft;
    QString undone;
    // Stage() takes the lock itself. Each of the five stages has a case, so `undone` always gets a
    // text.
    switch (Stage()) {
        case UpgradeStage::CHECKING:
            undone = QStringLiteral("no image uploaded, nothing changed on the camera");
            break;
        case UpgradeStage::UPLOADING:
        case UpgradeStage::REBOOTING:
            // For example, with two images left on a camera that is not a speed dome this reads "2
            // image(s) not uploaded; reboot wait and configuration restore not done"; a speed dome
            // drops the restore clause.
            undone = QStringLiteral("%1 image(s) not uploaded; reboot wait%2 not done")
                         .arg(left)
                         .arg(speedDome ? QString() : QStringLiteral(" and configuration restore"));
            break;
        case UpgradeStage::RESTORING:
            undone = QStringLiteral("configuration restore not confirmed");
            break;
        case UpgradeStage::FINAL_REBOOT:
            undone = QStringLiteral("last reboot wait and firmware check not done");
            break;
    }
    Trace("RUVOzeverIriv - Exit: upgrade of %s left undone: %s\n", qUtf8Printable(key),
          qUtf8Printable(undone));
}
