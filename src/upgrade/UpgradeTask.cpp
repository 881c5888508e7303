#include "upgrade/UpgradeTask.h"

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
    for (const QString& path : imageFiles) this->imageFiles.enqueue(path);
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

void UpgradeTask::ClearBackOnline() {
    std::lock_guard guard(fieldsLock_);
    backOnline_ = false;
    versionSeen_.clear();
}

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

void UpgradeTask::ReportConflict() {
    std::lock_guard guard(fieldsLock_);
    addressConflict_ = true;
}

bool UpgradeTask::AddressConflict() const {
    std::lock_guard guard(fieldsLock_);
    return addressConflict_;
}

int UpgradeTask::NotBackResult() const {
    return AddressConflict() ? CAMERA_ADDRESS_CONFLICT : UPGRADE_CAMERA_LOST;
}

void UpgradeTask::Attach(UpgradeManager* manager) {
    std::unique_lock guard(attachLock_);
    manager_ = manager;
}

void UpgradeTask::Detach() {
    std::unique_lock guard(attachLock_);
    manager_ = nullptr;
}
