/*
 * Implements the camera request interface over the HTTP layer, giving each call a fresh text sink
 * capped at CAMERA_ANSWER_MAX_BYTES.
 */
#include "net/CameraRequests.h"

#include "net/HttpBase.h"
#include "net/HttpRequests.h"

namespace {

class HttpRequestsForCameras : public CameraRequests {
public:
    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override {
        // A new sink per call means no answer or size count carries over from one request to the
        // next.
        CHTTPBase sink(CAMERA_ANSWER_MAX_BYTES);
        return HttpFetch(timeoutMs, sink, userName, password, url, answer, false,
                         limitWholeRequest);
    }
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override {
        CHTTPBase sink(CAMERA_ANSWER_MAX_BYTES);
        return HttpPostForm(sink, answer, userName, password, url, formData, timeoutMs,
                            limitWholeRequest);
    }
};

}  // namespace

CameraRequests& HttpCameraRequests() {
    // A function-local static is built on the first call, initialised thread-safely, and shared by
    // every caller.
    static HttpRequestsForCameras requests;
    return requests;
}
