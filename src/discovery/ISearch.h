#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>

class ICameraFoundListener;

// What CheckReply hands to HandleReply: a zero-terminated text of at most 511 bytes.
struct ReplyBuffer {
    static constexpr int SIZE = 512;
    std::array<char, SIZE> bytes{};
    // The IPv4 address the datagram came from, host byte order; 0 when unknown. Camera requests
    // go to this address only.
    uint32_t source = 0;
};

// A camera search. Start may be called again while a run is going on: a second worker then runs
// beside the first. Destruction stops every run and waits for its threads.
class ISearch {
public:
    virtual ~ISearch() = default;
    // Clears a stop request and starts one worker run; false when no thread could be started.
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void AddTag(uint32_t tag) = 0;
    virtual void AddListener(ICameraFoundListener* listener) = 0;
    virtual void HandleReply(const ReplyBuffer& reply) = 0;
    virtual QString GetName() const = 0;
    // Worker runs of this search that have not ended.
    virtual int GetRunningCount() const = 0;
    virtual void SetFilter(const QStringList& words) = 0;
};
