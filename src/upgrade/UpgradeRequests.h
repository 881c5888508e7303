#pragma once

#include <QString>

#include "net/CameraRequests.h"

// The camera requests of the upgrade procedures: the CGI requests and the uploads.
class UpgradeRequests : public CameraRequests {
public:
    virtual int UploadFirmwareImage(const QString& userName, const QString& password,
                                    const QString& url, const QString& imagePath,
                                    QString& answer) = 0;
    virtual int UploadNamedImage(const QString& userName, const QString& password,
                                 const QString& url, const QString& imagePath,
                                 const QString& partName, QString& answer) = 0;
    virtual int UploadConfiguration(const QString& userName, const QString& password,
                                    const QString& url, const QString& configText,
                                    QString& answer) = 0;
};

// Stateless and shared: every call opens and closes its own connection.
UpgradeRequests& HttpUpgradeRequests();
