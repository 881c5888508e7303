#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <list>

#include "firmware/DownloadItem.h"

class DownloadManager;

// The images of one series, fetched one after the other by one worker. std::list keeps the
// items in place, as the file sinks and the cancel paths hold on to them.
struct DownloadJob {
    QString Name;
    std::list<DownloadItem> Items;
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Space{true};
    int32_t JobBytes = 0;
    DownloadManager* Owner = nullptr;
};
