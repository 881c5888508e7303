/*
 * Records a pointer to each search the factory makes or Watch receives, under one mutex shared by
 * the factory, Watch, Idle and StartIdle. Idle passes only when no search has a run going and each
 * has handled every reply it accepted. StartIdle restarts only the searches that have no run.
 */
#include "app/SearchRounds.h"

#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"

CameraControl::SearchFactory SearchRounds::Factory() {
    return [this](bool upnp) -> std::unique_ptr<CSearch> {
        std::unique_ptr<CSearch> search;
        if (upnp)
            search = std::make_unique<CQVUPnPSearch>(clock_);
        else
            search = std::make_unique<CQVBroadcastSearch>(clock_);
        std::lock_guard guard(lock_);
        // The pointer is recorded before ownership of the search moves out to the caller.
        searches_.push_back(search.get());
        return search;
    };
}

void SearchRounds::Watch(CSearch& search) {
    std::lock_guard guard(lock_);
    searches_.push_back(&search);
}

bool SearchRounds::Idle() const {
    std::lock_guard guard(lock_);
    for (const CSearch* search : searches_) {
        if (search->GetRunningCount() > 0) return false;
        const SearchStats stats = search->Stats();
        const int handled =
            stats.reported + stats.dropped + stats.fetchFailures + stats.handlersRefused;
        // Replies count as handled once reported, dropped, failed to fetch or refused by handlers.
        // For example, 5 accepted with 3 reported and 1 dropped gives 4 < 5, so the search is not
        // idle yet.
        if (handled < stats.repliesAccepted) return false;
    }
    return true;
}

void SearchRounds::StartIdle() {
    std::lock_guard guard(lock_);
    for (CSearch* search : searches_)
        if (search->GetRunningCount() == 0) search->Start();
}
