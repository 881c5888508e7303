#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "net/HttpTransport.h"

class CMyHTTP;
class ITransferSinkHooks;

// Hands the answer of one request to a CMyHTTP sink the way the request operations read it:
// Begin and OnStart once the status is accepted, then chunks of 102,400 bytes (the last may be
// shorter), each checked against IsCancelled/IsRunning before Write, followed by OnProgress and
// a 15 ms pause.
class SinkFeeder : public IHttpResponseReceiver {
public:
    static constexpr int kChunkBytes = 102400;
    static constexpr int kPauseMs = 15;

    SinkFeeder(CMyHTTP& sink, const QString& target, uint32_t requestedOffset);

    bool OnHead(const HttpResponseHead& head) override;
    bool OnBody(const char* data, size_t length) override;
    // After a transfer that ran to its end: writes the last, partial chunk.
    void FlushLastChunk();

    long Status() const { return status_; }
    bool Begun() const { return begun_; }
    bool Refused() const { return refused_; }
    // The result a refused body ends the call with.
    int RefusalResult() const;
    bool LeftLoop() const { return leftLoop_; }

private:
    bool DeliverChunk();

    CMyHTTP& sink_;
    ITransferSinkHooks* hooks_;
    const QString& target_;
    const uint32_t requestedOffset_;
    QByteArray chunk_;
    long status_ = 0;
    uint32_t contentLength_ = 0;
    uint32_t received_ = 0;
    bool begun_ = false;
    bool refused_ = false;
    bool leftLoop_ = false;
};
