#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "firmware/FirmwareRecord.h"
#include "firmware/SeriesState.h"
#include "firmware/ImageDigests.h"
#include "firmware/ViewList.h"
#include "platform/CoalescedTask.h"
#include "platform/MessagePump.h"
#include "platform/WorkerCount.h"

class CFirmwareView;
class IConnectivity;
class IFirmwareTransport;

// What a download of one record needs (GetDownloadInfo).
struct FirmwareDownloadInfo {
    QString Model;
    QString HWVer;
    QString LatestFWVer;
    QString URL;
    QString LocalPath;
    QString LatestMD5;
    int32_t Size = 0;
};

// How the last catalogue check of a library ended.
enum class CatalogueOutcome {
    NotChecked,     // no check has ended yet
    Merged,         // a catalogue was merged and pruned
    NoSeries,       // a catalogue that lists no series: nothing was pruned
    NotACatalogue,  // the server answered with something else (a web page, another XML, a
                    // truncated text): nothing was merged or pruned
    NotFetched,     // the fetch failed
    Offline,        // the check did not contact the server
    Cancelled,      // cancelled before its end: nothing was pruned
};

// The local firmware library: the series and records mirrored in "firmware.xml" and the images
// in the storage folder. Every operation is thread-safe; listeners are called without the lock.
class FirmwareManager {
public:
    static constexpr const char* STORE_FILE_NAME = "firmware.xml";
    static constexpr const char* CATALOGUE_PATH = "/Firmware_V2.xml";
    // How long a requested save waits for the rest of its burst.
    static constexpr int SAVE_GATHER_MS = 200;
    // The document element of the catalogue (any letter case), as of the store file.
    static constexpr const char* CATALOGUE_ROOT = "Firmwares";

    FirmwareManager(QString storageFolder, QString serverUrl, IConnectivity& connectivity,
                    IFirmwareTransport& transport);
    // Cancels and waits for running catalogue checks (dispatching window messages), then saves
    // the store.
    ~FirmwareManager();
    FirmwareManager(const FirmwareManager&) = delete;
    FirmwareManager& operator=(const FirmwareManager&) = delete;

    void AddListener(CFirmwareView* listener);
    void ClearListeners();
    // What the destructor runs while it waits for a check, so that the window's events keep
    // flowing.
    void SetMessagePump(MessagePumpHook pump) { messagePump_ = std::move(pump); }

    QString StorageFolder() const { return storageFolder_; }
    QString StorePath() const { return storePath_; }
    QString ServerUrl() const;
    // A server set while the program runs (first run); the next catalogue check uses it.
    void SetServerUrl(const QString& serverUrl);
    bool CheckComplete() const { return checkComplete_; }
    // A copy of the series, in list order.
    std::vector<FirmwareSeries> Series() const;
    // Each series' name and tick, in the library's order: what a list of every series needs,
    // without a copy of their records (for 200,000 series, 50 MB less).
    std::vector<std::pair<QString, bool>> SeriesTicks() const;

    // Reads the store and starts the catalogue check (online or offline by the connectivity).
    bool LoadStore();
    // Replaces the store file atomically, on the calling thread; false when it could not be
    // written.
    bool SaveStore();
    // Saves the store soon on the manager's own save thread, one save for a burst of requests:
    // a finished or confirmed image asks for a save, and the window's thread must not write and
    // sync the store once per image.
    void RequestSave() { saves_.Request(); }
    // Returns once the saves requested so far are written (not on the window's thread).
    void WaitForSaves() { saves_.Flush(); }
    uint64_t SavesWritten() const { return saves_.Runs(); }
    // A library opened only to be read (by a program that does not hold the storage folder's
    // writer lock) never writes the store file.
    void SetReadOnly(bool readOnly) { readOnly_ = readOnly; }

    int GetRecordCount(const QString& series) const;
    bool GetDownloadInfo(const QString& series, int index, FirmwareDownloadInfo& info) const;
    // Whether an image is missing, outdated or fails its MD5 (a failing one is deleted). A digest
    // is taken once per change of the file: by the catalogue check before it reports, by the
    // download that wrote the image, or here with HashWhenUnknown. KnownOnly never reads an
    // image (for the window's thread): an image changed since its digest counts as needed, and
    // its download verifies it on the download worker.
    enum class Hashing { HashWhenUnknown, KnownOnly };
    bool NeedsDownload(const QString& series, int index,
                       Hashing hashing = Hashing::HashWhenUnknown);
    bool SeriesNeedsDownload(const QString& series, Hashing hashing = Hashing::HashWhenUnknown);
    bool IsSeriesComplete(const QString& series) const;
    bool IsSeriesCurrent(const QString& series) const;
    // Every series in one pass (SeriesStates.cpp), each name judged by its first series as the
    // questions above are: a check's end asks once rather than per series, which a catalogue
    // of 150,000 entries made quadratic.
    QHash<QString, SeriesState> JudgeEverySeries();
    bool GetStoredPath(const QString& series, int index, QString& path) const;
    void SetSeriesChecked(const QString& series, bool checked);
    int32_t GetSeriesDownloadSize(const QString& series) const;
    bool FindLatestFilename(const QString& series, const QString& model, const QString& hwVer,
                            const QString& latestFwVer, QString& filename) const;
    void OnDownloadCompleted(const QString& series, const QString& model, const QString& hwVer,
                             const QString& latestFwVer, const QString& downloadedPath);
    // The distinct MD5s (lowercase) that the records give for their latest image of that file
    // name, in record order.
    QStringList Md5sOfImage(const QString& fileName) const;
    bool FindFirmwareForCamera(const QString& model, const QString& hwVer,
                               const QString& productName, QStringList& versions,
                               QStringList& paths) const;

    // Catalogue check (CatalogueCheck.cpp).
    void StartCatalogueCheck(bool connected);
    // Ends a running check soon (within a fraction of a second of merging): what was merged so
    // far stays, nothing is pruned, and the check ends as usual.
    void CancelCheck();
    // False, with nothing changed, when the text is not a whole catalogue.
    bool MergeCatalogue(const QString& text);
    CatalogueOutcome LastCatalogueOutcome() const { return lastOutcome_; }
    bool MergeCatalogueEntry(const QString& seriesName, const FirmwareRecord& record);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    void RunCatalogueCheck();
    void RunOfflineCheck();
    // Merges a fetched catalogue; `withoutText` is the outcome of a check that got none.
    // By value: the text is let go once parsed, before the merge needs its memory.
    bool FinishCheck(QString text, CatalogueOutcome withoutText);
    CatalogueOutcome MergeFetched(QString text);
    // Prune, adopt and delete after the entries of a catalogue have been merged.
    void PruneUnseen();
    void EndCheck(CatalogueOutcome outcome);
    // Takes the digest of every whole stored image that has none for its present state; judging
    // (and dropping a wrong image) is left to the questions, which then need not hash.
    void DigestStoredImages();

    // NeedsDownload of the record that `locate` finds under the lock (null: none).
    bool NeedsDownloadOf(const std::function<FirmwareRecord*()>& locate, Hashing hashing);
    bool IsComplete(const FirmwareSeries& series) const;

    // The first series of that name, through an index by name that is rebuilt after the list
    // changed shape (SeriesReshaped): lookups per series stay constant-time in a large library.
    FirmwareSeries* FindSeries(const QString& name);
    const FirmwareSeries* FindSeries(const QString& name) const;
    const FirmwareRecord* FindRecord(const QString& series, int index) const;
    void SeriesReshaped() { byNameValid_ = false; }
    QString PathOf(const QString& fileName) const;
    bool StoredByAnyRecord(const QString& fileName) const;
    // Traces every file that the records name with more than one MD5.
    void TraceMd5Conflicts() const;
    void DeleteUnusedImage(const QString& fileName);

    std::vector<FirmwareSeries> series_;
    // Names are unique in the list: the load and the merge add to a series of the same name.
    QHash<QString, size_t> byName_;
    bool byNameValid_ = false;
    mutable std::recursive_mutex lock_;
    std::mutex writeLock_;  // one writer of the store file at a time, in snapshot order
    ViewList listeners_;
    ImageDigests digests_;
    const QString storageFolder_;
    const QString storePath_;
    QString serverUrl_;  // under lock_: set from the GUI thread, read by workers
    std::atomic<bool> checkComplete_{false};
    std::atomic<bool> cancelCheck_{false};
    std::atomic<bool> readOnly_{false};
    std::atomic<CatalogueOutcome> lastOutcome_{CatalogueOutcome::NotChecked};
    IConnectivity& connectivity_;
    IFirmwareTransport& transport_;
    MessagePumpHook messagePump_;
    WorkerCount checks_;
    // Last: its thread saves through the members above.
    CoalescedTask saves_{[this] { SaveStore(); }, std::chrono::milliseconds(SAVE_GATHER_MS)};
};
