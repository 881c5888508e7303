#pragma once

#include <QString>

// The owner of a file download (the download manager) receives its progress reports.
class IDownloadProgressOwner {
public:
    virtual void ReportProgress(const QString& series, const QString& model, const QString& hwVer,
                                const QString& fwVer, const QString& localPath, int state,
                                unsigned secondsLeft, unsigned percent, bool notCancelled) = 0;

protected:
    ~IDownloadProgressOwner() = default;
};
