#pragma once

#include <QThread>
#include <chrono>

#include "discovery/CSearch.h"

// Replies of a search whose handler has ended.
inline int HandledReplies(const CSearch& search) {
    const SearchStats stats = search.Stats();
    return stats.reported + stats.dropped + stats.fetchFailures + stats.handlersRefused;
}

// Polls until `done` holds or `limitMs` passed; true when it holds.
template <typename Condition>
bool WaitUntil(Condition done, int limitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        QThread::msleep(10);
    }
    return true;
}
