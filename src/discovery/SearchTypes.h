#pragma once

#include <QString>
#include <cstdint>

// One local adapter a search sends on.
struct LocalAdapter {
    QString name;
    QString ipAddress;     // dotted IPv4 text, at most 15 characters
    uint32_t address = 0;  // the same in host byte order
    unsigned interfaceIndex = 0;
};

// The waits of a run. The defaults are the protocol's; tests may shorten them.
struct SearchTiming {
    int quietMs =
        2000;  // a receive phase ends this long (rounded to a wait) after the last datagram
    int waitMs = 1000;       // one readiness wait of the receive phase; also the reaction to Stop
    int passPauseMs = 1000;  // multicast: pause after each pass
    int requestGapMs = 15;   // multicast: pause after each request datagram
};

// Counters for diagnostics, tests and benchmarks. Times are milliseconds of the search's clock.
struct SearchStats {
    int runsEnded = 0;
    int lastRunResult = -1;  // 1 ended normally, 0 failed to set up its socket
    int requestsSent = 0;
    int datagrams = 0;
    int repliesAccepted = 0;
    // Accepted replies not handled: too many handlers were pending, or every run had ended
    // before a handler thread was free for them.
    int handlersRefused = 0;
    int fetchFailures = 0;    // the handler could not read what the reply pointed to
    int dropped = 0;          // the handler read the reply and its checks dropped it
    int reported = 0;         // cameras handed to the listeners
    uint64_t lastDatagramMs = 0;
    uint64_t lastReportMs = 0;
};

// How one reply handling ended.
// Refused: not handled at all (see SearchStats::handlersRefused).
enum class HandlerOutcome { Reported, Dropped, FetchFailed, Refused };
