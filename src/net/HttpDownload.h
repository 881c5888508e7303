#pragma once

#include <QFile>
#include <QString>
#include <cstdint>
#include <deque>

#include "net/MyHttp.h"
#include "net/TransferSinkHooks.h"

struct DownloadItem;
class IClock;

// File sink of one download attempt: writes the body to the image file (4-byte little-endian
// announced length, then the bytes received so far), resumes a partial file, and reports the
// job's progress to the item's owner at most about once a second.
class CHTTPDownload : public CMyHTTP, public ITransferSinkHooks {
public:
    explicit CHTTPDownload(IClock& clock);
    CHTTPDownload();
    // Closes a file still open after a failed transfer, so a later attempt finds it closed.
    ~CHTTPDownload();
    CHTTPDownload(const CHTTPDownload&) = delete;
    CHTTPDownload& operator=(const CHTTPDownload&) = delete;

    bool UseSystemProxy() override;
    void Begin(const QString& target, uint32_t contentLength) override;
    void Write(const char* data, int32_t length) override;
    void End(QString& target) override;
    void OnProgress(int32_t chunkBytes, int32_t remainingBytes) override;
    void QueryResume(const QString& target, uint32_t& offset, uint32_t& total) override;
    void QueryResumeRaw(const QString& target, uint32_t& size, uint32_t& total) override;
    bool IsCancelled() override;
    bool IsRunning() override;
    bool OnStart() override;

    void OnAnswer(long status, uint32_t requestedOffset) override;
    bool RefusesBody() override;

    DownloadItem* item = nullptr;  // not owned
    QString name;                  // series name of the job
    int32_t LaterBytes = 0;        // sizes of the job's items after this one
    int32_t JobBytes = 0;          // the whole job

private:
    uint32_t TickCount() const;

    IClock& clock_;
    QFile file_;
    bool startOver_ = false;
    uint32_t bytesSinceReport_ = 0;
    uint32_t lastReportTick_ = 0;
    std::deque<uint32_t> secondsLeftSamples_;
};
