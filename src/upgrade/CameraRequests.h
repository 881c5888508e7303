#pragma once

#include <QString>

// The camera requests of the upgrade procedures. The production implementation speaks HTTP;
// tests substitute a scripted camera to drive the procedures' control flow.
class CameraRequests {
public:
    virtual ~CameraRequests() = default;
    // A CGI request with a text sink, certificates not verified.
    virtual int Fetch(int timeoutMs, const QString& userName, const QString& password,
                      const QString& url, QString& answer) = 0;
    virtual int PostForm(const QString& userName, const QString& password, const QString& url,
                         const QString& formData, int timeoutMs, QString& answer) = 0;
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
CameraRequests& HttpCameraRequests();
