#pragma once

#include <QCryptographicHash>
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
// job's progress to the item's owner at most about once a second. The image bytes are hashed as
// they are written (a resumed part once, when the transfer resumes), so a finished image is
// verified without reading it back. A body that cannot be stored, or that runs past its
// announced length, ends the transfer.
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

    void OnAnswer(long status, uint32_t requestedOffset, int64_t contentLength) override;
    bool RefusesBody() override;
    // HTTP_STOPPED for a full disk, HTTP_WRITE_FAILED for another storage failure, HTTP_FAILED
    // for a body longer than announced.
    int RefusalResult() const override;

    // MD5 (32 lowercase hex digits) of the image bytes in the file after a transfer that ended
    // with the whole announced image; empty otherwise.
    QString ReceivedMd5() const { return receivedMd5_; }

    // An image may run this far past its catalogue size (and its 4-byte prefix): a larger
    // Content-Length is refused before anything is written, a body that runs past it is stopped
    // and dropped. Without a catalogue size, an unannounced body ends at kUnsizedLimitBytes.
    static constexpr int64_t kSizeSlackBytes = 64 * 1024;
    static constexpr int64_t kUnsizedLimitBytes = 16 * 1024 * 1024;

    DownloadItem* item = nullptr;  // not owned
    QString name;                  // series name of the job
    int32_t LaterBytes = 0;        // sizes of the job's items after this one
    int32_t JobBytes = 0;          // the whole job

private:
    uint32_t TickCount() const;
    bool OpenForResume();
    bool OpenFresh(uint32_t contentLength);
    // The most image bytes the catalogue lets this image have; -1 without a catalogue size.
    int64_t CatalogueBound() const;
    // Ends the transfer with `result`; `deleteFile` drops what was written.
    void Refuse(int result, const char* what, bool deleteFile = false);

    IClock& clock_;
    QFile file_;
    QString resumeTarget_;  // the file QueryResume looked at
    QCryptographicHash hash_{QCryptographicHash::Md5};
    QString receivedMd5_;
    int64_t answeredLength_ = -1;  // Content-Length of the answer, -1: none
    uint32_t requestedOffset_ = 0;  // the Range the request asked for
    int64_t bodyBytes_ = 0;        // image bytes in the file
    int64_t limit_ = 0;            // most image bytes the file may hold
    bool lengthKnown_ = true;      // false: the prefix is written when the body has ended
    int refusal_ = 0;              // result code of a refused body, 0: none
    bool startOver_ = false;
    uint32_t bytesSinceReport_ = 0;
    uint32_t lastReportTick_ = 0;
    std::deque<uint32_t> secondsLeftSamples_;
};
