#pragma once

#include "discovery/CBroadcastSearch.h"
#include "platform/Clock.h"

// The maker's broadcast search ("VidaDoruz" protocol, UDP 6667 -> 6666). In practice it finds the
// speed dome, whose firmware version it reads over CGI with the default camera credentials.
class CQVBroadcastSearch : public CBroadcastSearch {
public:
    explicit CQVBroadcastSearch(IClock& clock = SystemClock());
    ~CQVBroadcastSearch() override;

    int BuildRequest(const LocalAdapter& adapter, char* buffer, int capacity) override;
    bool CheckReply(const char* data, int length, ReplyBuffer& reply) override;
    void HandleReply(const ReplyBuffer& reply) override;

private:
    HandlerOutcome HandleReplyText(const QString& text, uint32_t source, bool runEnded);
};
