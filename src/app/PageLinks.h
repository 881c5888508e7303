#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

#include "firmware/SeriesState.h"

class FirmwareControl;
class FirmwareManager;

// What the pages ask of the firmware library. Behind an interface so that the page rules can be
// checked on made-up libraries.
class FirmwareQueries {
public:
    // Every image of the series is stored.
    virtual bool IsSeriesComplete(const QString& series) = 0;
    // Every stored image of the series is the latest the catalogue names (no hashing).
    virtual bool IsSeriesCurrent(const QString& series) = 0;
    // An image of the series is missing, outdated or fails its MD5. Never reads an image: the
    // digests are taken by the catalogue check and the downloads; an image changed since its
    // digest counts as needed.
    virtual bool SeriesNeedsDownload(const QString& series) = 0;
    // The three answers above for every series at once, by series name: one pass over the
    // library rather than questions per row.
    virtual QHash<QString, SeriesState> JudgeEverySeries() = 0;
    // Stored firmware versions for a camera, in ascending text order.
    virtual QStringList StoredVersions(const QString& model, const QString& hardwareVersion,
                                       const QString& productName) = 0;

protected:
    ~FirmwareQueries() = default;
};

// What the download page hands to the firmware control when the user ticks series.
class SeriesRequests {
public:
    virtual void DownloadSeries(const QString& series) = 0;
    // Stops are requests and never wait: `ended` runs once the stopped jobs have reported their
    // end, at once when none ran, otherwise on a download worker thread.
    virtual void CancelSeries(const QString& series, std::function<void()> ended) = 0;
    virtual void AddSelection(const QString& series) = 0;
    virtual void DownloadSelected() = 0;
    virtual void StopAll(std::function<void()> ended) = 0;
    virtual void SetSeriesChecked(const QString& series, bool checked) = 0;

protected:
    ~SeriesRequests() = default;
};

class ManagerFirmwareQueries final : public FirmwareQueries {
public:
    explicit ManagerFirmwareQueries(FirmwareManager& firmware) : firmware_(firmware) {}
    bool IsSeriesComplete(const QString& series) override;
    bool IsSeriesCurrent(const QString& series) override;
    bool SeriesNeedsDownload(const QString& series) override;
    QHash<QString, SeriesState> JudgeEverySeries() override;
    QStringList StoredVersions(const QString& model, const QString& hardwareVersion,
                               const QString& productName) override;

private:
    FirmwareManager& firmware_;
};

class ControlSeriesRequests final : public SeriesRequests {
public:
    explicit ControlSeriesRequests(FirmwareControl& control) : control_(control) {}
    void DownloadSeries(const QString& series) override;
    void CancelSeries(const QString& series, std::function<void()> ended) override;
    void AddSelection(const QString& series) override;
    void DownloadSelected() override;
    void StopAll(std::function<void()> ended) override;
    void SetSeriesChecked(const QString& series, bool checked) override;

private:
    FirmwareControl& control_;
};
