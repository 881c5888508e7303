#pragma once

#include <QString>
#include <QStringList>

// The steps of a procedure that matter to someone who must look at a camera after a crash.
enum class UpgradeStep { UPLOADING, REBOOTING, RESTORING_CONFIGURATION };

// "uploading", "rebooting", "restoring the configuration".
inline QString UpgradeStepName(UpgradeStep step) {
    switch (step) {
        case UpgradeStep::UPLOADING:
            return QStringLiteral("uploading");
        case UpgradeStep::REBOOTING:
            return QStringLiteral("rebooting");
        case UpgradeStep::RESTORING_CONFIGURATION:
            return QStringLiteral("restoring the configuration");
    }
    return QString();
}

// What the upgrade manager tells its listeners beyond the views' notices: which cameras it took,
// the steps they pass, and how each ended. Calls come from camera control's and the procedures'
// threads, some with the manager's lock held: a listener returns at once and never calls back.
class UpgradeListener {
public:
    // The camera was taken for an upgrade with these images (local paths, in order).
    virtual void OnUpgradeHandedOver(const QString& key, const QStringList& imageFiles) = 0;
    virtual void OnUpgradeStep(const QString& key, UpgradeStep step) = 0;
    // Before the final notice reaches the views. `host`: where the camera answers now;
    // `versionAfter`: what it reported after its last image (empty when nothing was read).
    virtual void OnUpgradeFinished(const QString& key, int result, const QString& host,
                                   const QString& versionAfter) = 0;

protected:
    ~UpgradeListener() = default;
};
