// The catalogue check of FirmwareManager: fetch "/Firmware_V2.xml", merge it into the series,
// prune what the catalogue no longer names, and tell the listeners.
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <thread>
#include <utility>

#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareView.h"
#include "firmware/FirmwareXml.h"
#include "firmware/ImageMd5.h"
#include "firmware/SeriesIndex.h"
#include "firmware/StorageNames.h"
#include "platform/FreedMemory.h"
#include "platform/ThreadPriority.h"
#include "platform/Trace.h"

namespace {

// Entries merged or announced between two looks at the cancel flag.
constexpr size_t CANCEL_STRIDE = 256;

FirmwareRecord RecordFromCatalogue(const FirmwareEntry& entry) {
    FirmwareRecord record;
    record.Model = entry.Model;
    record.ProductName = entry.ProductName.isEmpty() ? entry.Model : entry.ProductName;
    record.HWVer = entry.HWVer;
    record.LatestFWVer = entry.FWVer;
    record.LatestFilename = entry.Filename;
    record.LatestMD5 = entry.MD5;
    record.Size = SizeValue(entry.Size);
    record.Seen = true;
    return record;
}

}  // namespace

void FirmwareManager::StartCatalogueCheck(bool connected) {
    checkComplete_ = false;
    cancelCheck_ = false;
    checks_.Enter();
    std::thread([this, connected] {
        // A 150,000-series catalogue is parsed and merged for seconds: the window goes first.
        LowerThisThreadsPriority();
        if (connected)
            RunCatalogueCheck();
        else
            RunOfflineCheck();
        checks_.Leave();
    }).detach();
}

void FirmwareManager::CancelCheck() { cancelCheck_ = true; }

void FirmwareManager::RunCatalogueCheck() {
    QString text;
    if (transport_.FetchCatalogue(ServerUrl() + QLatin1StringView(CATALOGUE_PATH), text) != 0) {
        FinishCheck(QString(), CatalogueOutcome::NotFetched);
        return;
    }
    // Drops a byte-order mark or anything else before the document.
    const qsizetype start = text.indexOf(QLatin1Char('<'));
    if (start > 0) text.remove(0, start);
    // An empty answer is no catalogue either.
    FinishCheck(std::move(text), CatalogueOutcome::NotACatalogue);
}

void FirmwareManager::RunOfflineCheck() { FinishCheck(QString(), CatalogueOutcome::Offline); }

bool FirmwareManager::MergeCatalogue(const QString& text) {
    return FinishCheck(text, CatalogueOutcome::NotFetched);
}

bool FirmwareManager::FinishCheck(QString text, CatalogueOutcome withoutText) {
    const CatalogueOutcome outcome =
        text.isEmpty() ? withoutText : MergeFetched(std::exchange(text, QString()));
    // The catalogue's text and entries are gone; this thread ends soon and would keep them.
    ReturnFreedMemory();
    EndCheck(outcome);
    return outcome != CatalogueOutcome::NotACatalogue;
}

CatalogueOutcome FirmwareManager::MergeFetched(QString text) {
    FirmwareEntries entries;
    QString root;
    const bool parsed = ParseFirmwareEntries(text, entries, &cancelCheck_, &root);
    text = QString();
    if (cancelCheck_) return CatalogueOutcome::Cancelled;
    // A captive portal's page, a proxy's login or any other document read as a catalogue would
    // be an empty one, and pruning on it would empty the library.
    if (!parsed || root.compare(QLatin1StringView(CATALOGUE_ROOT), Qt::CaseInsensitive) != 0) {
        Trace("RUVOzeverIriv - The firmware server did not answer with a firmware catalogue.\n");
        return CatalogueOutcome::NotACatalogue;
    }
    std::vector<std::pair<QString, bool>> found;  // series name, Checked
    bool whole = true;
    {
        Lock guard(lock_);
        SeriesReshaped();
        SeriesIndex index(series_);
        // Each entry goes once merged: the records take its texts, the rest is freed at once.
        for (size_t i = 0; !entries.empty(); ++i, entries.pop_front()) {
            if (i % CANCEL_STRIDE == 0 && cancelCheck_) {
                whole = false;
                break;
            }
            const FirmwareEntry& entry = entries.front();
            // The name becomes a path inside the storage folder; an empty one only means that
            // the record cannot be downloaded.
            if (!entry.Filename.isEmpty() && !IsPlainFileName(entry.Filename)) continue;
            found.emplace_back(entry.Series, index.Merge(entry.Series, RecordFromCatalogue(entry)));
        }
    }
    FirmwareEntries().swap(entries);
    const auto listeners = listeners_.Snapshot();
    for (size_t i = 0; i < found.size(); ++i) {
        if (i % CANCEL_STRIDE == 0 && cancelCheck_) {
            whole = false;
            break;
        }
        for (CFirmwareView* listener : listeners)
            listener->OnSeriesFound(found[i].first, found[i].second, 0);
    }
    const bool none = found.empty();
    std::vector<std::pair<QString, bool>>().swap(found);  // "= {}" would keep its capacity
    // A cancelled merge has not seen the whole catalogue, so nothing may be pruned on it.
    if (!whole) return CatalogueOutcome::Cancelled;
    // A server that lost its catalogue must not empty every library that asks it.
    if (none) {
        Trace("RUVOzeverIriv - The firmware catalogue lists no series; nothing is removed.\n");
        return CatalogueOutcome::NoSeries;
    }
    PruneUnseen();
    TraceMd5Conflicts();
    return CatalogueOutcome::Merged;
}

bool FirmwareManager::MergeCatalogueEntry(const QString& seriesName, const FirmwareRecord& record) {
    Lock guard(lock_);
    SeriesReshaped();
    return SeriesIndex(series_).Merge(seriesName, record);
}

void FirmwareManager::PruneUnseen() {
    std::vector<std::pair<QString, QString>> dropped;  // (LatestFilename, LatestMD5)
    QStringList removedSeries;
    {
        Lock guard(lock_);
        for (FirmwareSeries& s : series_) {
            for (const FirmwareRecord& r : s.Records)
                if (!r.Seen) dropped.emplace_back(r.LatestFilename, r.LatestMD5);
            std::erase_if(s.Records, [](const FirmwareRecord& r) { return !r.Seen; });
            if (!s.Seen) removedSeries.append(s.Name);
        }
        std::erase_if(series_, [](const FirmwareSeries& s) { return !s.Seen; });
        SeriesReshaped();
    }
    for (const QString& name : removedSeries)
        for (CFirmwareView* listener : listeners_.Snapshot()) listener->OnSeriesRemoved(name);
    // Without a dropped record no image changes hands: the tables below, one entry per record,
    // would be built for nothing.
    if (dropped.empty()) return;

    Lock guard(lock_);
    QHash<QString, std::vector<FirmwareRecord*>> byLatest;
    QSet<QString> stored;
    for (FirmwareSeries& s : series_) {
        for (FirmwareRecord& r : s.Records) {
            byLatest[r.LatestFilename].push_back(&r);
            if (!r.StoredFilename.isEmpty()) stored.insert(r.StoredFilename);
        }
    }
    for (const auto& [fileName, md5] : dropped) {
        const QString path = PathOf(fileName);
        if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        // An image still named by a newer record is adopted rather than fetched again.
        for (FirmwareRecord* r : byLatest.value(fileName)) {
            if (!SameMd5(r->LatestMD5, md5) || !r->StoredFilename.isEmpty()) continue;
            r->StoredFWVer = r->LatestFWVer;
            r->StoredFilename = r->LatestFilename;
            r->StoredMD5 = r->LatestMD5;
            stored.insert(fileName);
        }
        if (!stored.contains(fileName)) QFile::remove(path);
    }
}

void FirmwareManager::EndCheck(CatalogueOutcome outcome) {
    lastOutcome_ = outcome;
    // The views judge each series on the report: the digests they need are taken here, on the
    // check thread.
    DigestStoredImages();
    for (CFirmwareView* listener : listeners_.Snapshot()) {
        listener->OnCheckCompleted();
        listener->OnBusyEnd();
    }
    checkComplete_ = true;
}
