/*
 * Provides the HTTP implementation of CameraRequests as one function-local static object. The two
 * text requests each build a fresh CHTTPBase sink capped at CAMERA_ANSWER_MAX_BYTES and pass it to
 * the HTTP helpers. The three uploads forward to the free functions of the same names.
 */
#include "upgrade/CameraRequests.h"

#include "discovery/CameraProbes.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "upgrade/Uploads.h"

namespace {

class HttpRequestsForCameras : public CameraRequests {
public:
    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer) override {
        // A new sink for each call, so no answer text is carried from one request to the next.
        CHTTPBase sink(CAMERA_ANSWER_MAX_BYTES);
        return HttpFetch(timeoutMs, sink, userName, password, url, answer, false);
    }
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer) override {
        CHTTPBase sink(CAMERA_ANSWER_MAX_BYTES);
        return HttpPostForm(sink, answer, userName, password, url, formData, timeoutMs);
    }
    int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                            const QString& imagePath, QString& answer) override {
        // The leading :: selects the global upload function rather than this member of the same
        // name, which would otherwise call itself.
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

CameraRequests& HttpCameraRequests() {
    // Function-local static: built on the first call, with thread-safe initialization since C++11,
    // and then shared by every caller.
    static HttpRequestsForCameras requests;
    return requests;
}
