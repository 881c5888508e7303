#pragma once

#include <atomic>

#include "upgrade/UpgradeRequests.h"

// The camera requests of the upgrade procedures, with a way to stop the cameras that have not
// started: once Stop is called, the first check a procedure makes before it touches a camera
// (the standard "/cgi-bin/system.cgi" and the speed dome's "/cgi-bin/admin/beforeupgrade.cgi")
// is refused with HTTP_CANCELLED, so that procedure ends at once. Every other request passes, so
// a camera that is uploading or rebooting is carried through to its end.
class StoppableCameraRequests : public UpgradeRequests {
public:
    explicit StoppableCameraRequests(UpgradeRequests& inner) : inner_(inner) {}

    void Stop() { stopped_ = true; }
    bool Stopped() const { return stopped_; }
    // Procedures ended by Stop so far.
    int Refused() const { return refused_; }

    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override;
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override;
    int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                            const QString& imagePath, QString& answer) override;
    int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                         const QString& imagePath, const QString& partName,
                         QString& answer) override;
    int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                            const QString& configText, QString& answer) override;

private:
    UpgradeRequests& inner_;
    std::atomic<bool> stopped_{false};
    std::atomic<int> refused_{0};
};

// Whether a URL is the first check of an upgrade procedure.
bool IsFirstUpgradeCheck(const QString& url);
