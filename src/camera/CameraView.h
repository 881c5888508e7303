#pragma once

#include <QString>

struct CameraRecord;

// The upgrade page as the camera control and the upgrade manager see it. Calls arrive on worker
// threads; an implementation hands them to its own thread and never blocks the caller on it.
class CCameraView {
public:
    virtual void ClearCameraLists() = 0;
    virtual void QueueFoundCamera(const CameraRecord& record) = 0;
    virtual void AddUpgradeRow(const CameraRecord& record) = 0;
    virtual void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                 int result) = 0;
    virtual void ShowBusyAnimation(bool show) = 0;
    virtual void LockControls() = 0;
    virtual void OnAllUpgradesFinished() = 0;
    virtual void ReloadTexts(int languageId) = 0;
    virtual void Detach() = 0;

protected:
    ~CCameraView() = default;
};
