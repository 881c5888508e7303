/*
 * Collects a text body as a list of chunks and caps its size. Begin drops leftovers and flags a
 * body whose announced length is over the cap. Write appends until the running total would pass
 * it, then frees everything and sets the same flag, which RefusesBody reports. End joins the
 * chunks and decodes them into the target.
 */
#include "net/HttpBase.h"

#include "net/HttpTransport.h"

bool CHTTPBase::UseSystemProxy() { return systemProxy_; }

void CHTTPBase::Begin(const QString&, uint32_t contentLength) {
    // Chunks left by an earlier transfer that failed half-way are dropped here.
    FreeChunks();
    tooLong_ = contentLength > maxBodyBytes_;
}

void CHTTPBase::Write(const char* data, int32_t length) {
    if (tooLong_ || length <= 0) return;
    // This catches bodies whose length was not announced or was understated; with a 16 MiB cap, a
    // 1 KiB chunk arriving at 16 MiB minus 100 bytes discards all.
    if (byteCount_ + length > maxBodyBytes_) {
        FreeChunks();
        tooLong_ = true;
        return;
    }
    chunks_.emplace_back(data, length);
    byteCount_ += length;
}

void CHTTPBase::End(QString& target) {
    QByteArray body;
    // One allocation for the joined body, since byteCount_ is the exact sum of the chunks.
    body.reserve(static_cast<qsizetype>(byteCount_));
    for (const QByteArray& chunk : chunks_) body.append(chunk);
    target = DecodeBodyText(body);
    FreeChunks();
}

void CHTTPBase::OnProgress(int32_t, int32_t) {}

void CHTTPBase::QueryResume(const QString&, uint32_t& offset, uint32_t& total) {
    offset = 0;
    total = 0;
}

void CHTTPBase::QueryResumeRaw(const QString&, uint32_t& size, uint32_t& total) {
    size = 0;
    total = 0;
}

bool CHTTPBase::IsCancelled() { return false; }

bool CHTTPBase::IsRunning() { return true; }

bool CHTTPBase::OnStart() { return false; }

void CHTTPBase::OnAnswer(long, uint32_t, int64_t) {}

bool CHTTPBase::RefusesBody() { return tooLong_; }

void CHTTPBase::FreeChunks() {
    chunks_.clear();
    byteCount_ = 0;
}
