/*
 * Wraps another set of upgrade requests and passes every call through to it, except one case: once
 * Stop has been called, a Fetch of a procedure's first check is answered with HTTP_CANCELLED and
 * counted in refused_. Posts and uploads are never filtered, so a camera already past its first
 * check runs to its end.
 */
#include "app/StoppableCameraRequests.h"

#include <QUrl>

#include "net/ResultCodes.h"

// Only the path is compared, so scheme and host do not matter. A URL with any query, such as
// "/cgi-bin/system.cgi?x=1", is not a first check and passes even after Stop.
bool IsFirstUpgradeCheck(const QString& url) {
    const QUrl parsed(url);
    if (parsed.hasQuery()) return false;
    const QString path = parsed.path();
    return path == QLatin1String("/cgi-bin/system.cgi") ||
           path == QLatin1String("/cgi-bin/admin/beforeupgrade.cgi");
}

int StoppableCameraRequests::Fetch(int timeoutMs, const QString& userName, const QString& password,
                                   const QString& url, QString& answer, bool limitWholeRequest) {
    // Each refused call adds one to refused_. Both flags are atomics, so Stop may come from
    // another thread than the one fetching.
    if (stopped_ && IsFirstUpgradeCheck(url)) {
        ++refused_;
        return HTTP_CANCELLED;
    }
    return inner_.Fetch(timeoutMs, userName, password, url, answer, limitWholeRequest);
}

// Never refused after Stop: a procedure that passed its first check before Stop keeps posting to
// its camera.
int StoppableCameraRequests::PostForm(const QString& userName, const QString& password,
                                      const QString& url, const QString& formData, int timeoutMs,
                                      QString& answer, bool limitWholeRequest) {
    return inner_.PostForm(userName, password, url, formData, timeoutMs, answer, limitWholeRequest);
}

int StoppableCameraRequests::UploadFirmwareImage(const QString& userName, const QString& password,
                                                 const QString& url, const QString& imagePath,
                                                 QString& answer) {
    return inner_.UploadFirmwareImage(userName, password, url, imagePath, answer);
}

int StoppableCameraRequests::UploadNamedImage(const QString& userName, const QString& password,
                                              const QString& url, const QString& imagePath,
                                              const QString& partName, QString& answer) {
    return inner_.UploadNamedImage(userName, password, url, imagePath, partName, answer);
}

int StoppableCameraRequests::UploadConfiguration(const QString& userName, const QString& password,
                                                 const QString& url, const QString& configText,
                                                 QString& answer) {
    return inner_.UploadConfiguration(userName, password, url, configText, answer);
}
