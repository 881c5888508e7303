/*
 * Counts, per camera key, how often camsim reports the camera online; RemoveCamera sets the count
 * to zero, and RecheckCamera reports the camera back to the manager once two online answers have
 * come since then.
 */
#include "CamsimCameraControl.h"

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "upgrade/UpgradeManager.h"

QJsonObject CamsimCameraState(const CamsimProcess& camsim, const QString& mac) {
    return FetchCamsimUpgradeState(QStringLiteral("127.0.0.1"), camsim.HttpPort(mac), 2000);
}

bool CamsimCameraControl::RemoveCamera(const QString& key) {
    std::lock_guard guard(lock_);
    sightings_[key] = 0;
    return true;
}

bool CamsimCameraControl::RecheckCamera(const QString& key) {
    const QJsonObject state = CamsimCameraState(camsim_, key);
    if (!state.value("online").toBool()) return false;
    {
        std::lock_guard guard(lock_);
        // Only online answers raise the count, and the lock guards it alone, so camsim is polled
        // outside it; from the second sighting on, every recheck reports the camera back again.
        if (++sightings_[key] < 2) return false;
    }
    const bool https = key.startsWith(QLatin1String("https"));
    manager_.ReportCameraBack(key, https ? QStringLiteral("https") : QStringLiteral("http"),
                              QStringLiteral("127.0.0.1"),
                              https ? camsim_.HttpsPort(key) : camsim_.HttpPort(key),
                              state.value("firmwareVersion").toString());
    return true;
}
