#pragma once

#include "discovery/CSearch.h"

// Worker for a UDP multicast protocol: each pass joins the group (first pass), sends every
// request on every adapter, listens through one receive phase and pauses.
class CMulticastSearch : public CSearch {
public:
    using CSearch::CSearch;

    bool Start() override;
    virtual int GetRequestCount() const { return 2; }
    // Writes request number `index`; returns its length (0 to capacity).
    virtual int BuildRequest(const LocalAdapter& adapter, int index, char* buffer,
                             int capacity) = 0;
    virtual bool CheckReply(const char* data, int length, ReplyBuffer& reply) = 0;

protected:
    virtual QString GroupAddress() const = 0;
    virtual uint16_t RemotePort() const = 0;
    virtual uint16_t LocalPort() const = 0;

private:
    int RunWorker();
};
