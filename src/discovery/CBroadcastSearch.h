#pragma once

#include "discovery/CSearch.h"

// Worker for a UDP broadcast protocol: every pass sends one request per adapter to
// 255.255.255.255, then one receive phase collects the replies on the same socket.
class CBroadcastSearch : public CSearch {
public:
    static constexpr uint16_t LOCAL_PORT = 6667;
    static constexpr uint16_t REMOTE_PORT = 6666;

    using CSearch::CSearch;

    bool Start() override;
    // Writes one request datagram; returns its length (0 to capacity).
    virtual int BuildRequest(const LocalAdapter& adapter, char* buffer, int capacity) = 0;
    // Decides whether a datagram is a reply; if so fills `reply` for HandleReply.
    virtual bool CheckReply(const char* data, int length, ReplyBuffer& reply) = 0;

private:
    int RunWorker();
};
