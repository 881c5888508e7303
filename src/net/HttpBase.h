#pragma once

#include <QByteArray>
#include <vector>

#include "net/MyHttp.h"
#include "net/TransferSinkHooks.h"

// Text sink: collects the body and, at End, replaces the target string with it as text (UTF-8
// up to the first zero byte). One object serves a series of requests, one at a time.
class CHTTPBase : public CMyHTTP, public ITransferSinkHooks {
public:
    // A device on the LAN can send an endless body: past this the call ends with HTTP_FAILED.
    static constexpr int64_t kMaxBodyBytes = 16 * 1024 * 1024;

    // `maxBodyBytes`: a smaller cap for answers known to be small.
    explicit CHTTPBase(int64_t maxBodyBytes = kMaxBodyBytes) : maxBodyBytes_(maxBodyBytes) {}
    ~CHTTPBase() = default;
    CHTTPBase(const CHTTPBase&) = delete;
    CHTTPBase& operator=(const CHTTPBase&) = delete;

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

private:
    void FreeChunks();

    std::vector<QByteArray> chunks_;
    const int64_t maxBodyBytes_;
    int64_t byteCount_ = 0;
    bool systemProxy_ = false;
    bool tooLong_ = false;
};
