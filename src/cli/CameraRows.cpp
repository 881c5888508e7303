#include "cli/CameraRows.h"

#include <QStringList>

#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "firmware/FirmwareManager.h"

bool BuildCameraRow(CameraList& cameras, const FirmwareManager& firmware, const QString& key,
                    CameraRow& row) {
    CameraRecord record;
    if (!cameras.FindCamera(key, &record)) return false;
    QString modelText = record.announcedModel;
    if (modelText.contains(QLatin1String("KX-211Rp"), Qt::CaseInsensitive)) {
        modelText = QStringLiteral("KX-210Kp");
        cameras.UpdateCamera(
            key, [](CameraRecord& stored) { stored.announcedModel = QStringLiteral("KX-210Kp"); });
    }
    QStringList versions;
    QStringList paths;
    firmware.FindFirmwareForCamera(modelText, QStringLiteral("V2"), record.model, versions, paths);
    if (versions.isEmpty())
        firmware.FindFirmwareForCamera(modelText, QStringLiteral("V1"), record.model, versions,
                                       paths);

    row.key = key;
    row.name = record.name;
    row.modelText = modelText;
    row.host = record.host;
    row.firmwareVersion = record.firmwareVersion;
    row.latestFirmware = versions.isEmpty() ? QString() : versions.last();
    row.userName = record.userName;
    row.password = record.password;
    row.defaultLogin = record.cgiReachable;
    return true;
}
