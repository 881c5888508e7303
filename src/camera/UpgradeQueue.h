#pragma once

#include <QString>
#include <QStringList>

class CCameraView;

// What camera control needs from the upgrade manager: its views, the cameras that need newer
// firmware, and the cameras that came back after a reboot (or were claimed twice meanwhile).
class UpgradeQueue {
public:
    virtual void AddView(CCameraView& view) = 0;
    // `targetVersion` is the version of the last image, which the camera must report at the end.
    virtual bool AddUpgrade(const QString& scheme, const QString& key, const QString& host,
                            int port, const QString& userName, const QString& password,
                            bool family74xR, bool speedDome, const QStringList& imageFiles,
                            const QString& targetVersion) = 0;
    // `firmwareVersion`: what the sighting that brought the camera back reported, if anything.
    virtual void ReportCameraBack(const QString& key, const QString& scheme, const QString& host,
                                  int port, const QString& firmwareVersion = QString()) = 0;
    // Two addresses claimed the camera's MAC address: its upgrade sends nothing more (before its
    // upload it ends at once, during a reboot wait when the wait ends).
    virtual void ReportCameraConflict(const QString& key) = 0;
    // Whether any camera is being upgraded.
    virtual bool IsUpgrading() = 0;

protected:
    ~UpgradeQueue() = default;
};
