/*
 * A CMyHTTP test double that logs each callback as a string in call order and keeps the written
 * bytes. It answers the downloader's queries from public fields that a test sets beforehand. The
 * count of Write calls drives IsCancelled and IsRunning, so a test can end a transfer partway.
 */
#pragma once

#include <QByteArray>
#include <QString>
#include <atomic>
#include <string>
#include <vector>

#include "net/MyHttp.h"

// A sink that records each call in order ("Begin 250000", "Write 102400", ...) and can be told
// to report a partial target, or to cancel or stop after a number of writes.
class RecordingSink : public CMyHTTP {
public:
    bool UseSystemProxy() override { return systemProxy; }
    void Begin(const QString&, uint32_t contentLength) override {
        calls.push_back("Begin " + std::to_string(contentLength));
    }
    void Write(const char* data, int32_t length) override {
        calls.push_back("Write " + std::to_string(length));
        body.append(data, length);
        ++writes;
    }
    void End(QString& target) override {
        calls.push_back("End");
        target = QStringLiteral("ended");
    }
    void OnProgress(int32_t chunkBytes, int32_t remainingBytes) override {
        calls.push_back("OnProgress " + std::to_string(chunkBytes) + " " +
                        std::to_string(remainingBytes));
    }
    // Logged, unlike QueryResumeRaw, which always reports zero size and total without logging
    // anything.
    void QueryResume(const QString&, uint32_t& offset, uint32_t& total) override {
        calls.push_back("QueryResume");
        offset = resumeOffset;
        total = resumeTotal;
    }
    void QueryResumeRaw(const QString&, uint32_t& size, uint32_t& total) override {
        size = 0;
        total = 0;
    }
    // With cancelAfterWrites 2, this returns true once the second Write has happened; the default
    // -1 never cancels.
    bool IsCancelled() override { return cancelAfterWrites >= 0 && writes >= cancelAfterWrites; }
    // Negative means keep running; with 3, this turns false after the third Write.
    bool IsRunning() override { return stopAfterWrites < 0 || writes < stopAfterWrites; }
    bool OnStart() override {
        calls.push_back("OnStart");
        return true;
    }

    // Calls that carry the given prefix ("Write", "OnProgress", ...).
    std::vector<std::string> CallsOf(const std::string& prefix) const {
        std::vector<std::string> matching;
        for (const std::string& call : calls)
            if (call.rfind(prefix, 0) == 0) matching.push_back(call);
        return matching;
    }

    bool systemProxy = false;
    uint32_t resumeOffset = 0;
    uint32_t resumeTotal = 0;
    int cancelAfterWrites = -1;
    int stopAfterWrites = -1;
    int writes = 0;
    QByteArray body;
    std::vector<std::string> calls;
};
