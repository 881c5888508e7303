#pragma once

#include <QJsonObject>
#include <QString>
#include <map>
#include <mutex>

#include "camera/UpgradeCameraControl.h"

class CamsimProcess;
class UpgradeManager;

// What camsim's /camsim/upgrade-state tells about one simulated camera.
QJsonObject CamsimCameraState(const CamsimProcess& camsim, const QString& mac);

// Stands in for camera control against camsim on 127.0.0.1: a camera counts as back after camsim
// showed it online at two rechecks since it was forgotten, so reboots take their real time.
// Cameras whose MAC starts with "https" are reported back on their HTTPS port, each with the
// firmware version camsim shows, as a rediscovery would carry it.
class CamsimCameraControl : public UpgradeCameraControl {
public:
    CamsimCameraControl(UpgradeManager& manager, const CamsimProcess& camsim)
        : manager_(manager), camsim_(camsim) {}
    bool RemoveCamera(const QString& key) override;
    bool RecheckCamera(const QString& key) override;

private:
    UpgradeManager& manager_;
    const CamsimProcess& camsim_;
    std::mutex lock_;
    std::map<QString, int> sightings_;
};
