/*
 * Logs a found camera in with the default account and stores what the probes read. Every probe's
 * result code is ignored.
 */
#include "discovery/DefaultLogin.h"

#include "discovery/CameraCredentials.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraProbes.h"
#include "discovery/CameraRecord.h"
#include "net/ResultCodes.h"

void LogInWithDefaults(CameraRequests& requests, CameraRecord& record,
                       const CameraCredentials& defaults) {
    // Stored before any request, so the default user name stays even when the camera refuses. A
    // speed dome also takes the default password without a check.
    record.userName = defaults.userName;
    if (IsSpeedDome(record.announcedModel)) {
        record.password = defaults.password;
        QueryFirmwareProperties(requests, record, defaults.userName, defaults.password);
        return;
    }
    // Only with an account the camera accepted: any other would be one more refused login.
    if (CheckLogin(requests, record, defaults.userName, defaults.password) != HTTP_OK) return;
    QString productName;
    QueryProductName(requests, record, productName);
    // These families take the product name as the model even when it came back empty. Other
    // cameras change their model only for a non-empty name.
    if (IsFamilyWithSystemGT(record.announcedModel)) {
        record.model = productName;
    } else if (!productName.isEmpty()) {
        record.model = productName;
        record.announcedModel = productName;
    }
}
