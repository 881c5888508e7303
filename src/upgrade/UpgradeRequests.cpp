/*
 * Adapts the camera request code to UpgradeRequests. Fetches and form posts go through a fresh
 * HttpCameraRequests for each call, and the three upload kinds go to the upload module's free
 * functions. HttpUpgradeRequests returns one shared instance, which keeps no state between calls.
 */
#include "upgrade/UpgradeRequests.h"

#include "upgrade/Uploads.h"

namespace {

class HttpRequestsForUpgrades : public UpgradeRequests {
public:
    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override {
        // A temporary object is built for each call, so concurrent procedure threads share nothing
        // here.
        return HttpCameraRequests().Fetch(timeoutMs, userName, password, url, answer,
                                          limitWholeRequest);
    }
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override {
        return HttpCameraRequests().PostForm(userName, password, url, formData, timeoutMs, answer,
                                             limitWholeRequest);
    }
    int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                            const QString& imagePath, QString& answer) override {
        // The leading :: picks the free function. Unqualified, the name would resolve to this
        // member and call itself.
        return ::UploadFirmwareImage(userName, password, url, imagePath, answer);
    }
    int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                         const QString& imagePath, const QString& partName,
                         QString& answer) override {
        return ::UploadNamedImage(userName, password, url, imagePath, partName, answer);
    }
    int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                            const QString& configText, QString& answer) override {
        return ::UploadConfiguration(userName, password, url, configText, answer);
    }
};

}  // namespace

UpgradeRequests& HttpUpgradeRequests() {
    // Built once on first use, which is thread-safe in C++11 and later. It lives until the program
    // ends, so managers may hold the reference.
    static HttpRequestsForUpgrades requests;
    return requests;
}
