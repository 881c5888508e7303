/*
 * Adapters that turn the pages' firmware questions and series requests into calls on one
 * FirmwareManager or FirmwareControl given at construction. Each method forwards to the matching
 * call; the answers and requests are passed on unchanged.
 */
#include "app/PageLinks.h"

#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"

bool ManagerFirmwareQueries::IsSeriesComplete(const QString& series) {
    return firmware_.IsSeriesComplete(series);
}

bool ManagerFirmwareQueries::IsSeriesCurrent(const QString& series) {
    return firmware_.IsSeriesCurrent(series);
}

QHash<QString, SeriesState> ManagerFirmwareQueries::JudgeEverySeries() {
    return firmware_.JudgeEverySeries();
}

bool ManagerFirmwareQueries::SeriesNeedsDownload(const QString& series) {
    // KnownOnly hashing relies on digests already taken and never reads an image.
    return firmware_.SeriesNeedsDownload(series, FirmwareManager::Hashing::KnownOnly);
}

QStringList ManagerFirmwareQueries::StoredVersions(const QString& model,
                                                   const QString& hardwareVersion,
                                                   const QString& productName) {
    // FindFirmwareForCamera fills both lists; only the versions are returned and the paths are
    // dropped.
    QStringList versions;
    QStringList paths;
    firmware_.FindFirmwareForCamera(model, hardwareVersion, productName, versions, paths);
    return versions;
}

void ControlSeriesRequests::DownloadSeries(const QString& series) {
    control_.DownloadSeries(series);
}

void ControlSeriesRequests::CancelSeries(const QString& series, std::function<void()> ended) {
    control_.CancelSeries(series, std::move(ended));
}

void ControlSeriesRequests::AddSelection(const QString& series) { control_.AddSelection(series); }

void ControlSeriesRequests::DownloadSelected() { control_.DownloadSelected(); }

void ControlSeriesRequests::StopAll(std::function<void()> ended) {
    control_.StopAll(std::move(ended));
}

void ControlSeriesRequests::SetSeriesChecked(const QString& series, bool checked) {
    control_.SetSeriesChecked(series, checked);
}
