#include "app/PageLinks.h"

#include <algorithm>

#include "firmware/FirmwareControl.h"
#include "firmware/FirmwareManager.h"

bool ManagerFirmwareQueries::IsSeriesComplete(const QString& series) {
    return firmware_.IsSeriesComplete(series);
}

bool ManagerFirmwareQueries::IsSeriesCurrent(const QString& series) {
    for (const FirmwareSeries& s : firmware_.Series()) {
        if (s.Name != series) continue;
        return std::all_of(s.Records.begin(), s.Records.end(), [](const FirmwareRecord& r) {
            return r.StoredFWVer == r.LatestFWVer && r.StoredFilename == r.LatestFilename;
        });
    }
    return false;
}

bool ManagerFirmwareQueries::SeriesNeedsDownload(const QString& series) {
    return firmware_.SeriesNeedsDownload(series, FirmwareManager::Hashing::KnownOnly);
}

QStringList ManagerFirmwareQueries::StoredVersions(const QString& model,
                                                   const QString& hardwareVersion,
                                                   const QString& productName) {
    QStringList versions;
    QStringList paths;
    firmware_.FindFirmwareForCamera(model, hardwareVersion, productName, versions, paths);
    return versions;
}

void ControlSeriesRequests::DownloadSeries(const QString& series) {
    control_.DownloadSeries(series);
}

void ControlSeriesRequests::CancelSeries(const QString& series) { control_.CancelSeries(series); }

void ControlSeriesRequests::AddSelection(const QString& series) { control_.AddSelection(series); }

void ControlSeriesRequests::DownloadSelected() { control_.DownloadSelected(); }

void ControlSeriesRequests::StopAll() { control_.StopAll(); }

void ControlSeriesRequests::SetSeriesChecked(const QString& series, bool checked) {
    control_.SetSeriesChecked(series, checked);
}
