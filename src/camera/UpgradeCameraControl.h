#pragma once

#include <QString>

// What the upgrade manager needs from camera control while a camera reboots.
class UpgradeCameraControl {
public:
    // Forget the camera so that discovery must find it anew.
    virtual bool RemoveCamera(const QString& key) = 0;
    // Search again; when the camera counts as back, call UpgradeManager::ReportCameraBack before
    // returning true; when two addresses claimed it since it was forgotten, call
    // UpgradeManager::ReportCameraConflict and return false.
    virtual bool RecheckCamera(const QString& key) = 0;

protected:
    ~UpgradeCameraControl() = default;
};
