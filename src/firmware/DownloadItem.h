#pragma once

#include <QString>
#include <atomic>
#include <cstdint>

class IDownloadProgressOwner;

// One image of a download job.
struct DownloadItem {
    QString Model;
    QString HWVer;
    QString FWVer;
    QString URL;
    QString LocalPath;
    QString MD5;
    int32_t Size = 0;
    // MD5 of the image as the last attempt wrote it whole; empty when that attempt did not
    // write the whole image (the file is then verified from disk).
    QString ReceivedMd5;
    std::atomic<bool> Cancel{false};
    std::atomic<bool> Space{true};
    IDownloadProgressOwner* Owner = nullptr;
};
