/*
 * Holds the firmware library: series of records, each pairing the catalogue's latest file, version
 * and MD5 with those stored locally. LoadStore fills the series from the store file and starts a
 * catalogue check, and SaveStore writes a snapshot back. NeedsDownload decides per record whether
 * the stored image is current, whole and matching its MD5, reusing cached digests and dropping a
 * file that fails. OnDownloadCompleted credits a verified file to every record naming it with that
 * MD5. Series data is read and changed under lock_, while hashing and file writing run outside it,
 * so records are looked up again afterwards.
 */
#include "firmware/FirmwareManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <map>

#include "firmware/FirmwareView.h"
#include "firmware/FirmwareXml.h"
#include "firmware/ImageFile.h"
#include "firmware/ImageMd5.h"
#include "firmware/StorageNames.h"
#include "platform/Connectivity.h"
#include "platform/DecimalText.h"
#include "platform/MessagePump.h"
#include "platform/Trace.h"

namespace {

// File name and MD5 are not compared, so LoadStore keeps only the first of two entries that differ
// only there.
bool SameProduct(const FirmwareRecord& a, const FirmwareRecord& b) {
    return a.Model == b.Model && a.ProductName == b.ProductName && a.HWVer == b.HWVer &&
           a.LatestFWVer == b.LatestFWVer;
}

}  // namespace

// cleanPath drops a trailing separator, so the store path gets exactly one slash.
FirmwareManager::FirmwareManager(QString storageFolder, QString serverUrl,
                                 IConnectivity& connectivity, IFirmwareTransport& transport)
    : storageFolder_(QDir::cleanPath(storageFolder)),
      storePath_(storageFolder_ + QLatin1Char('/') + QLatin1StringView(STORE_FILE_NAME)),
      serverUrl_(std::move(serverUrl)),
      connectivity_(connectivity),
      transport_(transport) {}

// The wait is cut into 50 ms slices with this thread's messages pumped between them. Listeners are
// dropped and the store saved only once no check runs.
FirmwareManager::~FirmwareManager() {
    // A check ends on every path, at the latest when its fetch times out.
    CancelCheck();
    while (!checks_.WaitIdleFor(std::chrono::milliseconds(50))) PumpMessages(messagePump_);
    ClearListeners();
    SaveStore();
}

void FirmwareManager::AddListener(CFirmwareView* listener) { listeners_.Add(listener); }

void FirmwareManager::ClearListeners() { listeners_.Clear(); }

std::vector<FirmwareSeries> FirmwareManager::Series() const {
    Lock guard(lock_);
    return series_;
}

std::vector<std::pair<QString, bool>> FirmwareManager::SeriesTicks() const {
    Lock guard(lock_);
    std::vector<std::pair<QString, bool>> ticks;
    ticks.reserve(series_.size());
    for (const FirmwareSeries& s : series_) ticks.emplace_back(s.Name, s.Checked);
    return ticks;
}

// Callers hold lock_, since the name index is rebuilt here when marked invalid. For duplicate
// names the first series wins. The pointer returned points into series_ and is no longer valid
// once the vector grows.
FirmwareSeries* FirmwareManager::FindSeries(const QString& name) {
    if (!byNameValid_) {
        byName_.clear();
        byName_.reserve(static_cast<qsizetype>(series_.size()));
        for (size_t i = 0; i < series_.size(); ++i)
            if (!byName_.contains(series_[i].Name)) byName_.insert(series_[i].Name, i);
        byNameValid_ = true;
    }
    const auto found = byName_.constFind(name);
    return found == byName_.cend() ? nullptr : &series_[*found];
}

const FirmwareSeries* FirmwareManager::FindSeries(const QString& name) const {
    return const_cast<FirmwareManager*>(this)->FindSeries(name);
}

// Null for an unknown series or an index outside its records.
const FirmwareRecord* FirmwareManager::FindRecord(const QString& series, int index) const {
    const FirmwareSeries* s = FindSeries(series);
    if (!s || index < 0 || index >= static_cast<int>(s->Records.size())) return nullptr;
    return &s->Records[static_cast<size_t>(index)];
}

QString FirmwareManager::PathOf(const QString& fileName) const {
    return StorageFilePath(storageFolder_, fileName);
}

// Only entries whose file exists in the storage folder become records. Their stored and latest
// fields are equal, so each starts as current, and the product name falls back to the model. A new
// series takes its ticked state from its first entry, and later entries add only records not
// SameProduct with one it holds. Listeners hear of every kept entry, duplicates included.
bool FirmwareManager::LoadStore() {
    for (CFirmwareView* listener : listeners_.Snapshot()) listener->OnBusyBegin();

    FirmwareEntries entries;
    QFile file(storePath_);
    // A store that cannot be read or parsed loads as an empty one.
    if (file.open(QIODevice::ReadOnly)) ParseFirmwareEntries(file.readAll(), entries);
    file.close();

    for (const FirmwareEntry& entry : entries) {
        const QString path = PathOf(entry.Filename);
        if (path.isEmpty() || !QFileInfo(path).isFile()) continue;
        FirmwareRecord record;
        record.Model = entry.Model;
        record.ProductName = entry.ProductName.isEmpty() ? entry.Model : entry.ProductName;
        record.HWVer = entry.HWVer;
        record.StoredFWVer = record.LatestFWVer = entry.FWVer;
        record.StoredMD5 = record.LatestMD5 = entry.MD5;
        record.StoredFilename = record.LatestFilename = entry.Filename;
        record.Size = SizeValue(entry.Size);
        const bool checked = DecimalTextToInt(entry.Checked) != 0;
        {
            Lock guard(lock_);
            if (FirmwareSeries* series = FindSeries(entry.Series)) {
                const bool known =
                    std::any_of(series->Records.begin(), series->Records.end(),
                                [&](const FirmwareRecord& r) { return SameProduct(r, record); });
                if (!known) series->Records.push_back(record);
            } else {
                series_.push_back(FirmwareSeries{entry.Series, {record}, checked, false});
                // A built index gets the new position now; an unbuilt one finds it on its next
                // rebuild.
                if (byNameValid_) byName_.insert(entry.Series, series_.size() - 1);
            }
        }
        for (CFirmwareView* listener : listeners_.Snapshot())
            listener->OnSeriesFound(entry.Series, checked, 0);
    }

    StartCatalogueCheck(connectivity_.IsConnected());
    return true;
}

QString FirmwareManager::ServerUrl() const {
    Lock guard(lock_);
    return serverUrl_;
}

void FirmwareManager::SetServerUrl(const QString& serverUrl) {
    Lock guard(lock_);
    serverUrl_ = serverUrl;
}

bool FirmwareManager::SaveStore() {
    if (readOnly_) return false;
    // The snapshot is taken under the library's lock, the file written without it: the sync
    // takes long, and other threads go on asking the library meanwhile.
    std::lock_guard writing(writeLock_);
    QByteArray bytes;
    {
        Lock guard(lock_);
        bytes = FormatStore(series_);
    }
    // Written beside the store and renamed over it, so that a crash or a full disk during the
    // save leaves the previous store whole.
    QSaveFile file(storePath_);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

int FirmwareManager::GetRecordCount(const QString& series) const {
    Lock guard(lock_);
    const FirmwareSeries* s = FindSeries(series);
    return s ? static_cast<int>(s->Records.size()) : 0;
}

bool FirmwareManager::GetDownloadInfo(const QString& series, int index,
                                      FirmwareDownloadInfo& info) const {
    Lock guard(lock_);
    const FirmwareRecord* r = FindRecord(series, index);
    if (!r || r->LatestFilename.isEmpty()) return false;
    const QString localPath = PathOf(r->LatestFilename);
    if (localPath.isEmpty()) return false;
    info.Model = r->Model;
    info.HWVer = r->HWVer;
    info.LatestFWVer = r->LatestFWVer;
    info.URL = ImageUrl(serverUrl_, r->LatestFilename);
    info.LocalPath = localPath;
    info.LatestMD5 = r->LatestMD5;
    info.Size = r->Size;
    return true;
}

bool FirmwareManager::NeedsDownload(const QString& series, int index, Hashing hashing) {
    // The record is found through a lambda, not a pointer, because NeedsDownloadOf drops the lock
    // while hashing and must find it again afterwards.
    return NeedsDownloadOf(
        [&] { return const_cast<FirmwareRecord*>(FindRecord(series, index)); }, hashing);
}

// A stored version or file name that differs from the latest needs a download. So does a stored
// file that is missing or cannot be opened, after the stored fields are cleared. A partial file
// also needs one and is kept. Only a whole file is hashed, with the cache tried first, and
// KnownOnly answers true instead of hashing.
bool FirmwareManager::NeedsDownloadOf(const std::function<FirmwareRecord*()>& locate,
                                      Hashing hashing) {
    QString storedName;
    QString storedMd5;
    QString path;
    {
        Lock guard(lock_);
        FirmwareRecord* r = locate();
        if (!r) return false;
        if (r->StoredFWVer != r->LatestFWVer || r->StoredFilename != r->LatestFilename)
            return true;
        if (r->StoredFilename.isEmpty()) {
            r->StoredMD5.clear();
            return true;
        }
        path = PathOf(r->StoredFilename);
        QFile file(path);
        if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) {
            r->StoredMD5.clear();
            r->StoredFilename.clear();
            return true;
        }
        const auto announced = ReadLengthPrefix(file);
        // Example: 600 bytes after the prefix against an announced 1000 counts as unfinished.
        if (!announced || static_cast<uint64_t>(file.size() - IMAGE_PREFIX_BYTES) < *announced)
            return true;  // unfinished: the next download resumes it
        storedName = r->StoredFilename;
        storedMd5 = r->StoredMD5;
    }
    std::optional<QString> md5 = digests_.Known(path);
    if (!md5) {
        if (hashing == Hashing::KnownOnly) return true;
        md5 = digests_.Compute(path);  // without the lock: a large image takes seconds
    }
    // A file that cannot be hashed has no digest and goes on to removal like a mismatch.
    if (md5 && SameMd5(*md5, storedMd5)) return false;

    Lock guard(lock_);
    // If the record changed while the lock was free, nothing is removed, yet the answer is still
    // true.
    FirmwareRecord* r = locate();
    // Dropped only if the record still names what was judged.
    if (r && r->StoredFilename == storedName && r->StoredMD5 == storedMd5) {
        // A file that the catalogue names with two MD5s stays when it is right for the other.
        if (!md5 || !Md5sOfImage(storedName).contains(md5->toLower())) {
            QFile::remove(path);
            // The cached digest goes with the file, so a later file at that path is hashed anew.
            digests_.Forget(path);
        }
        r->StoredMD5.clear();
        r->StoredFilename.clear();
    }
    return true;
}

bool FirmwareManager::SeriesNeedsDownload(const QString& series, Hashing hashing) {
    const int count = GetRecordCount(series);
    bool needed = false;
    // The call comes before the ||, so every record is asked and each stale file is dropped, even
    // after one record already needs a download.
    for (int i = 0; i < count; ++i) needed = NeedsDownload(series, i, hashing) || needed;
    return needed;
}

// Caches the digests of whole stored images not yet known, so later KnownOnly checks decide
// without hashing.
void FirmwareManager::DigestStoredImages() {
    // Only the names of stored images are taken under the lock, not a copy of every series with
    // its records (56 MB for 200,000 series); the hashing runs without the lock.
    QStringList stored;
    {
        Lock guard(lock_);
        for (const FirmwareSeries& series : series_)
            for (const FirmwareRecord& r : series.Records)
                if (!r.StoredFilename.isEmpty()) stored.append(r.StoredFilename);
    }
    for (const QString& name : stored) {
        // A cancelled check stops the hashing between files.
        if (cancelCheck_) return;
        const QString path = PathOf(name);
        if (!path.isEmpty() && IsCompleteImage(path) && !digests_.Known(path))
            digests_.Compute(path);
    }
}

bool FirmwareManager::IsSeriesComplete(const QString& series) const {
    Lock guard(lock_);
    const FirmwareSeries* s = FindSeries(series);
    return s && IsComplete(*s);
}

// Callers hold lock_. A series without records counts as complete.
bool FirmwareManager::IsComplete(const FirmwareSeries& series) const {
    return std::all_of(series.Records.begin(), series.Records.end(), [&](const FirmwareRecord& r) {
        return IsCompleteImage(PathOf(r.StoredFilename));
    });
}

bool FirmwareManager::GetStoredPath(const QString& series, int index, QString& path) const {
    Lock guard(lock_);
    const FirmwareRecord* r = FindRecord(series, index);
    if (!r) return false;
    path = PathOf(r->StoredFilename);
    return !path.isEmpty();
}

void FirmwareManager::SetSeriesChecked(const QString& series, bool checked) {
    Lock guard(lock_);
    if (FirmwareSeries* s = FindSeries(series)) s->Checked = checked;
}

// One record gives its size directly. Otherwise each distinct latest file counts once: records on
// file x of 10 and 10 bytes and on file y of 5 total 15. A sum of 3,000,000,000 returns
// 2,147,483,647.
int32_t FirmwareManager::GetSeriesDownloadSize(const QString& series) const {
    Lock guard(lock_);
    const FirmwareSeries* s = FindSeries(series);
    if (!s) return 0;
    int64_t total = 0;
    if (s->Records.size() == 1) {
        total = s->Records.front().Size;
    } else {
        QSet<QString> counted;
        for (const FirmwareRecord& r : s->Records)
            if (!counted.contains(r.LatestFilename)) {
                counted.insert(r.LatestFilename);
                total += r.Size;
            }
    }
    // Catalogue sizes are untrusted; the sum is kept inside the 32-bit job size.
    return static_cast<int32_t>(std::clamp<int64_t>(total, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

// When several records match, the last one's file name is returned.
bool FirmwareManager::FindLatestFilename(const QString& series, const QString& model,
                                         const QString& hwVer, const QString& latestFwVer,
                                         QString& filename) const {
    Lock guard(lock_);
    const FirmwareSeries* s = FindSeries(series);
    if (!s) return false;
    bool found = false;
    for (const FirmwareRecord& r : s->Records) {
        if (r.Model == model && r.HWVer == hwVer && r.LatestFWVer == latestFwVer) {
            filename = r.LatestFilename;
            found = true;
        }
    }
    return found;
}

// Reads series_ without locking, so callers hold lock_, as OnDownloadCompleted does.
bool FirmwareManager::StoredByAnyRecord(const QString& fileName) const {
    for (const FirmwareSeries& s : series_)
        for (const FirmwareRecord& r : s.Records)
            if (r.StoredFilename == fileName) return true;
    return false;
}

void FirmwareManager::DeleteUnusedImage(const QString& fileName) {
    const QString path = PathOf(fileName);
    if (path.isEmpty() || StoredByAnyRecord(fileName)) return;
    if (QFileInfo(path).isFile()) QFile::remove(path);
}

void FirmwareManager::OnDownloadCompleted(const QString& series, const QString& model,
                                          const QString& hwVer, const QString& latestFwVer,
                                          const QString& downloadedPath) {
    // The image belongs to every record that names its file with the MD5 it was verified
    // against, whatever product it was fetched for: records may differ only in their product
    // name and still name other files. A record that names the file with another MD5 is not
    // credited: the file cannot be right for it.
    const QFileInfo downloaded(downloadedPath);
    const QString name = downloaded.fileName();
    QString verifiedMd5;  // what the download checked the image against
    {
        // The verified MD5 comes from the fetched series' record matching product, version and
        // file. When several match the last wins, and when none does it stays empty.
        Lock guard(lock_);
        if (const FirmwareSeries* fetched = FindSeries(series))
            for (const FirmwareRecord& r : fetched->Records)
                if (r.Model == model && r.HWVer == hwVer && r.LatestFWVer == latestFwVer &&
                    r.LatestFilename == name)
                    verifiedMd5 = r.LatestMD5;
        QStringList oldImages;
        bool credited = false;
        for (FirmwareSeries& s : series_) {
            for (FirmwareRecord& r : s.Records) {
                if (r.LatestFilename != name) continue;
                // With no verified MD5, the first record naming the file is credited whatever its
                // MD5, and that MD5 then binds every later record. For MD5s a, b, a, the first and
                // third are credited.
                if (!verifiedMd5.isEmpty() && !SameMd5(r.LatestMD5, verifiedMd5)) continue;
                if (!r.StoredFilename.isEmpty() && r.StoredFilename != r.LatestFilename)
                    oldImages.append(r.StoredFilename);
                r.StoredFWVer = r.LatestFWVer;
                r.StoredMD5 = r.LatestMD5;
                r.StoredFilename = r.LatestFilename;
                if (!credited) verifiedMd5 = r.LatestMD5;
                credited = true;
            }
        }
        // Old images are deleted only after every record was updated, so a file still stored by a
        // record later in the loop survives.
        if (credited) {
            RequestSave();
            for (const QString& old : oldImages) DeleteUnusedImage(old);
        }
    }

    const QString target = PathOf(name);
    if (target.isEmpty()) return;
    // A file downloaded outside the storage folder is copied in, removing the target first because
    // QFile::copy does not overwrite.
    if (downloaded.absolutePath() != QFileInfo(storageFolder_).absoluteFilePath()) {
        QFile::remove(target);
        QFile::copy(downloadedPath, target);
    }
    // Remembering the digest at the stored path spares NeedsDownload from hashing the new file.
    if (!verifiedMd5.isEmpty()) digests_.Remember(target, verifiedMd5);
}

// MD5s are lowercased before the duplicate test, so "ABC" and "abc" count once.
QStringList FirmwareManager::Md5sOfImage(const QString& fileName) const {
    Lock guard(lock_);
    QStringList md5s;
    for (const FirmwareSeries& s : series_)
        for (const FirmwareRecord& r : s.Records)
            if (r.LatestFilename == fileName && !md5s.contains(r.LatestMD5.toLower()))
                md5s.append(r.LatestMD5.toLower());
    return md5s;
}

// Each file is traced at most once, when a record gives it an MD5 other than the first record
// naming it; comparisons are made with that first record only.
void FirmwareManager::TraceMd5Conflicts() const {
    Lock guard(lock_);
    QHash<QString, std::pair<const FirmwareSeries*, const FirmwareRecord*>> firstOfFile;
    QSet<QString> traced;
    for (const FirmwareSeries& s : series_) {
        for (const FirmwareRecord& r : s.Records) {
            if (r.LatestFilename.isEmpty()) continue;
            const auto first = firstOfFile.constFind(r.LatestFilename);
            if (first == firstOfFile.cend()) {
                firstOfFile.insert(r.LatestFilename, {&s, &r});
            } else if (!SameMd5(first->second->LatestMD5, r.LatestMD5) &&
                       !traced.contains(r.LatestFilename)) {
                traced.insert(r.LatestFilename);
                Trace("RUVOzeverIriv - Firmware file %s is named with MD5 %s (series %s) and %s "
                      "(series %s); it cannot match both.\n",
                      r.LatestFilename.toUtf8().constData(),
                      first->second->LatestMD5.toUtf8().constData(),
                      first->first->Name.toUtf8().constData(), r.LatestMD5.toUtf8().constData(),
                      s.Name.toUtf8().constData());
            }
        }
    }
}

bool FirmwareManager::FindFirmwareForCamera(const QString& model, const QString& hwVer,
                                            const QString& productName, QStringList& versions,
                                            QStringList& paths) const {
    // For the two models named here, a product name equal to the model is swapped for another
    // product name before the lookup.
    QString product = productName;
    if (model == QStringLiteral("Quorvane-74xR") && productName == QStringLiteral("Quorvane-74xR"))
        product = QStringLiteral("KX-740Rp");
    else if (model == QStringLiteral("Quorvane-36xK") &&
             productName == QStringLiteral("Quorvane-36xK"))
        product = QStringLiteral("KX-360Kp");

    Lock guard(lock_);
    // The first series holding a whole stored image for this product, model and hardware answers.
    // A version stored by two records keeps the later one's file. Results are appended in pairs to
    // lists that are not cleared.
    for (const FirmwareSeries& s : series_) {
        std::map<QString, QString> byVersion;  // ordinal order: "1.10" before "1.9"
        for (const FirmwareRecord& r : s.Records) {
            // A partial or missing file is never offered: a camera would take a torn image.
            if (r.ProductName == product && r.Model == model && r.HWVer == hwVer &&
                !r.StoredFilename.isEmpty() && IsCompleteImage(PathOf(r.StoredFilename)))
                byVersion[r.StoredFWVer] = r.StoredFilename;
        }
        if (byVersion.empty()) continue;
        for (const auto& [version, fileName] : byVersion) {
            versions.append(version);
            paths.append(PathOf(fileName));
        }
        return true;
    }
    return false;
}
