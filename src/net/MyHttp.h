#pragma once

#include <QString>
#include <cstdint>

// Transfer sink: receives the body of one request at a time. Owners destroy sinks through their
// own type, so the interface has no virtual destructor.
class CMyHTTP {
public:
    virtual bool UseSystemProxy() = 0;
    virtual void Begin(const QString& target, uint32_t contentLength) = 0;
    virtual void Write(const char* data, int32_t length) = 0;
    virtual void End(QString& target) = 0;
    virtual void OnProgress(int32_t chunkBytes, int32_t remainingBytes) = 0;
    virtual void QueryResume(const QString& target, uint32_t& offset, uint32_t& total) = 0;
    virtual void QueryResumeRaw(const QString& target, uint32_t& size, uint32_t& total) = 0;
    virtual bool IsCancelled() = 0;
    virtual bool IsRunning() = 0;
    virtual bool OnStart() = 0;

protected:
    ~CMyHTTP() = default;
};
