// The catalogue check of FirmwareManager: fetch "/Firmware_V2.xml", merge it into the series,
// prune what the catalogue no longer names, and tell the listeners.
#include <QFileInfo>
#include <thread>

#include "app/Settings.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareView.h"
#include "firmware/FirmwareXml.h"
#include "firmware/ImageMd5.h"
#include "firmware/StorageNames.h"

namespace {

FirmwareRecord RecordFromCatalogue(const FirmwareEntry& entry) {
    FirmwareRecord record;
    record.Model = entry.Model;
    record.ProductName = entry.ProductName.isEmpty() ? entry.Model : entry.ProductName;
    record.HWVer = entry.HWVer;
    record.LatestFWVer = entry.FWVer;
    record.LatestFilename = entry.Filename;
    record.LatestMD5 = entry.MD5;
    record.Size = SettingsStore::ToNumber(entry.Size);
    record.Seen = true;
    return record;
}

}  // namespace

void FirmwareManager::StartCatalogueCheck(bool connected) {
    checkComplete_ = false;
    checks_.Enter();
    std::thread([this, connected] {
        if (connected)
            RunCatalogueCheck();
        else
            RunOfflineCheck();
        checks_.Leave();
    }).detach();
}

int FirmwareManager::RunCatalogueCheck() {
    QString text;
    if (transport_.FetchCatalogue(serverUrl_ + QLatin1StringView(CATALOGUE_PATH), text) != 0) {
        MergeCatalogue(QString());
        return 1;
    }
    // Drops a byte-order mark or anything else before the document.
    const qsizetype start = text.indexOf(QLatin1Char('<'));
    if (start > 0) text.remove(0, start);
    MergeCatalogue(text);
    return 1;
}

int FirmwareManager::RunOfflineCheck() {
    MergeCatalogue(QString());
    return 1;
}

bool FirmwareManager::MergeCatalogue(const QString& text) {
    bool parsed = true;
    if (!text.isEmpty()) {
        std::vector<FirmwareEntry> entries;
        parsed = ParseFirmwareEntries(text, entries);
        for (const FirmwareEntry& entry : entries) {
            // The name becomes a path inside the storage folder; an empty one only means that
            // the record cannot be downloaded.
            if (!entry.Filename.isEmpty() && !IsPlainFileName(entry.Filename)) continue;
            const bool checked = MergeCatalogueEntry(entry.Series, RecordFromCatalogue(entry));
            for (CFirmwareView* listener : listeners_.Snapshot())
                listener->OnSeriesFound(entry.Series, checked, 0);
        }
        if (parsed) PruneUnseen();
    }
    EndCheck();
    return parsed;
}

bool FirmwareManager::MergeCatalogueEntry(const QString& seriesName, const FirmwareRecord& record) {
    Lock guard(lock_);
    bool seriesFound = false;
    for (FirmwareSeries& s : series_) {
        if (s.Name != seriesName) continue;
        seriesFound = true;
        bool refreshed = false;
        for (FirmwareRecord& r : s.Records) {
            if (r.Model != record.Model || r.ProductName != record.ProductName ||
                r.HWVer != record.HWVer || r.LatestFWVer != record.LatestFWVer)
                continue;
            r.LatestMD5 = record.LatestMD5;
            r.LatestFilename = record.LatestFilename;
            r.Size = record.Size;
            r.Seen = true;
            refreshed = true;
        }
        if (!refreshed) s.Records.push_back(record);
    }
    if (!seriesFound) series_.push_back(FirmwareSeries{seriesName, {record}, false, false});
    FirmwareSeries* first = FindSeries(seriesName);
    first->Seen = true;
    return first->Checked;
}

void FirmwareManager::PruneUnseen() {
    std::vector<std::pair<QString, QString>> dropped;  // (LatestFilename, LatestMD5)
    QStringList removedSeries;
    {
        Lock guard(lock_);
        for (auto s = series_.begin(); s != series_.end();) {
            for (auto r = s->Records.begin(); r != s->Records.end();) {
                if (r->Seen) {
                    ++r;
                    continue;
                }
                dropped.emplace_back(r->LatestFilename, r->LatestMD5);
                r = s->Records.erase(r);
            }
            if (s->Seen) {
                ++s;
                continue;
            }
            removedSeries.append(s->Name);
            s = series_.erase(s);
        }
    }
    for (const QString& name : removedSeries)
        for (CFirmwareView* listener : listeners_.Snapshot()) listener->OnSeriesRemoved(name);

    Lock guard(lock_);
    for (const auto& [fileName, md5] : dropped) {
        const QString path = PathOf(fileName);
        if (path.isEmpty()) continue;
        if (QFileInfo(path).isFile()) {
            // An image still named by a newer record is adopted rather than fetched again.
            for (FirmwareSeries& s : series_) {
                for (FirmwareRecord& r : s.Records) {
                    if (r.LatestFilename != fileName || !SameMd5(r.LatestMD5, md5) ||
                        !r.StoredFilename.isEmpty())
                        continue;
                    r.StoredFWVer = r.LatestFWVer;
                    r.StoredFilename = r.LatestFilename;
                    r.StoredMD5 = r.LatestMD5;
                }
            }
        }
        DeleteUnusedImage(fileName);
    }
}

void FirmwareManager::EndCheck() {
    for (CFirmwareView* listener : listeners_.Snapshot()) {
        listener->OnCheckCompleted();
        listener->OnBusyEnd();
    }
    checkComplete_ = true;
}
