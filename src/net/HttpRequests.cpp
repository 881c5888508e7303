#include "net/HttpRequests.h"

#include <curl/curl.h>

#include <mutex>

#include "net/HttpTransport.h"
#include "net/MyHttp.h"
#include "net/ResultCodes.h"
#include "net/SinkFeeder.h"

namespace {

constexpr size_t kTextReadBytes = 102400;

// Asks the sink what it holds of the target; true when it holds all of it.
bool TargetComplete(CMyHTTP& sink, const QString& target, uint32_t& offset) {
    uint32_t total = 0;
    sink.QueryResume(target, offset, total);
    return total != 0 && offset == total;
}

// Runs a sink request. `reachedEnd` tells whether the sink's End was called; `status` is the
// status of the answer (0: none arrived).
int RunSinkRequest(const HttpTransportRequest& request, CMyHTTP& sink, QString& target,
                   uint32_t requestedOffset, bool& reachedEnd, long& status) {
    reachedEnd = false;
    SinkFeeder feeder(sink, target, requestedOffset);
    const int code = HttpTransfer(request, feeder);
    status = feeder.Status();
    if (code != HTTP_OK) return code;
    if (!feeder.Begun()) return ResultCodeForStatus(feeder.Status());
    feeder.FlushLastChunk();
    if (feeder.Refused()) return feeder.RefusalResult();
    sink.End(target);
    reachedEnd = true;
    if (sink.IsCancelled()) return HTTP_CANCELLED;
    if (!sink.IsRunning()) return HTTP_STOPPED;
    return HTTP_OK;
}

// A request to a camera or the firmware server: direct, camera certificate tolerance.
HttpTransportRequest BaseRequest(HttpVerb verb, const QString& url, const QString& userName,
                                 const QString& password, int timeoutMs) {
    HttpTransportRequest request;
    request.url = url;
    request.verb = verb;
    request.userName = userName;
    request.password = password;
    request.timeoutMs = timeoutMs;
    return request;
}

HttpTransportRequest SinkRequest(CMyHTTP& sink, const QString& url, const QString& userName,
                                 const QString& password, int timeoutMs) {
    HttpTransportRequest request = BaseRequest(HttpVerb::Post, url, userName, password, timeoutMs);
    request.useSystemProxy = sink.UseSystemProxy();
    return request;
}

}  // namespace

int HttpFetch(int timeoutMs, CMyHTTP& sink, const QString& userName, const QString& password,
              const QString& url, QString& target, bool verifyCertificate,
              bool limitWholeRequest, const QString& caBundle) {
    uint32_t offset = 0;
    if (TargetComplete(sink, target, offset)) return HTTP_OK;

    HttpTransportRequest request = SinkRequest(sink, url, userName, password, timeoutMs);
    request.verifyCertificate = verifyCertificate;
    // Only the firmware server (the verified side) may send a download on to a mirror.
    request.stayOnFirstAddress = !verifyCertificate;
    request.caBundle = caBundle;
    request.limitWholeExchange = limitWholeRequest;
    const HttpTransportRequest whole = request;
    if (offset != 0) request.headers.append("Range: bytes=" + QByteArray::number(offset) + '-');
    bool reachedEnd = false;
    long status = 0;
    const int code = RunSinkRequest(request, sink, target, offset, reachedEnd, status);
    if (offset == 0 || status != 416) return code;
    // The part held is longer than what the server has now (an image republished under its
    // name): the sink has dropped it, so the image is fetched from its start.
    if (TargetComplete(sink, target, offset)) return HTTP_OK;
    if (offset != 0) return code;
    return RunSinkRequest(whole, sink, target, 0, reachedEnd, status);
}

int HttpPostForm(CMyHTTP& sink, QString& target, const QString& userName, const QString& password,
                 const QString& url, const QString& formData, int timeoutMs,
                 bool limitWholeRequest) {
    uint32_t offset = 0;
    if (TargetComplete(sink, target, offset)) return HTTP_OK;

    HttpTransportRequest request = SinkRequest(sink, url, userName, password, timeoutMs);
    request.body = formData.toUtf8();
    request.limitWholeExchange = limitWholeRequest;
    request.headers.append("Content-Type: application/x-www-form-urlencoded");
    bool reachedEnd = false;
    long status = 0;
    int code = RunSinkRequest(request, sink, target, 0, reachedEnd, status);
    if (!reachedEnd) {
        if (sink.IsCancelled()) code = HTTP_CANCELLED;
        if (!sink.IsRunning()) code = HTTP_STOPPED;
    }
    return code;
}

int HttpGetText(const QString& userName, const QString& password, const QString& url, QString& text,
                int timeoutMs) {
    HttpTransportRequest request = BaseRequest(HttpVerb::Get, url, userName, password, timeoutMs);
    request.limitWholeExchange = true;
    HttpResponse response;
    const int code = HttpExchange(request, response, kTextReadBytes);
    if (code != HTTP_OK) return code == HTTP_TIMEOUT ? HTTP_TIMEOUT : HTTP_FAILED;
    if (response.status != 200) return ResultCodeForStatus(response.status);
    text = DecodeBodyText(response.body);
    return HTTP_OK;
}

void HttpInitialize() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}
