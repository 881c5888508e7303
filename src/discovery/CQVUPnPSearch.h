#pragma once

#include "discovery/CMulticastSearch.h"
#include "platform/Clock.h"

// SSDP search: two M-SEARCH requests per adapter and pass, the device description behind each
// answer's LOCATION, the maker's cameras identified over CGI with the default credentials.
class CQVUPnPSearch : public CMulticastSearch {
public:
    static constexpr int DESCRIPTION_TIMEOUT_MS = 500;

    explicit CQVUPnPSearch(IClock& clock = SystemClock());
    ~CQVUPnPSearch() override;

    int BuildRequest(const LocalAdapter& adapter, int index, char* buffer, int capacity) override;
    bool CheckReply(const char* data, int length, ReplyBuffer& reply) override;
    void HandleReply(const ReplyBuffer& reply) override;

protected:
    QString GroupAddress() const override;
    uint16_t RemotePort() const override { return static_cast<uint16_t>(remotePort_); }
    uint16_t LocalPort() const override { return static_cast<uint16_t>(localPort_); }

private:
    HandlerOutcome HandleLocation(const QString& location, uint32_t source, bool runEnded);
    HandlerOutcome ReadCamera(const QString& location, const QString& sourceText,
                              CameraRecord& record);

    const QByteArray groupAddress_;
    const int remotePort_;
    const int localPort_ = 0;  // any free port
};
