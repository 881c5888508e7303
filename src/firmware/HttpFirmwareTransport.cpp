#include "firmware/HttpFirmwareTransport.h"

#include "firmware/DownloadItem.h"
#include "firmware/HttpDownload.h"
#include "net/HttpBase.h"
#include "net/HttpRequests.h"
#include "net/HttpTransport.h"
#include "net/ResultCodes.h"

HttpFirmwareTransport::HttpFirmwareTransport(IClock& clock, QString caBundle, int timeoutMs)
    : clock_(clock), caBundle_(std::move(caBundle)), timeoutMs_(timeoutMs) {}

int HttpFirmwareTransport::FetchCatalogue(const QString& url, QString& text) {
    CHTTPBase sink(CATALOGUE_MAX_BYTES);
    QString body;
    const int result = HttpFetch(timeoutMs_, sink, QString(), QString(), url, body, true, false, caBundle_);
    if (result == 0) text = body;
    return result;
}

int HttpFirmwareTransport::FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                                      int32_t jobBytes) {
    CHTTPDownload sink(clock_);
    sink.item = &item;
    sink.name = series;
    sink.LaterBytes = laterBytes;
    sink.JobBytes = jobBytes;
    QString target = item.LocalPath;
    int result = HTTP_FAILED;
    {
        // A cancel ends the transfer within a poll step, also while a stalled server sends
        // nothing that the sink could refuse: a stop must not wait for the time-out.
        RequestStopScope stopOnCancel(item.Cancel);
        result = HttpFetch(timeoutMs_, sink, QString(), QString(), item.URL, target, true, false,
                           caBundle_);
    }
    if (result != HTTP_OK && item.Cancel) result = HTTP_CANCELLED;
    item.ReceivedMd5 = result == HTTP_OK ? sink.ReceivedMd5() : QString();
    return result;
}
