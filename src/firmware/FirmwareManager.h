#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "firmware/FirmwareRecord.h"
#include "firmware/ImageDigests.h"
#include "firmware/ViewList.h"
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

// The local firmware library: the series and records mirrored in "firmware.xml" and the images
// in the storage folder. Every operation is thread-safe; listeners are called without the lock.
class FirmwareManager {
public:
    static constexpr const char* STORE_FILE_NAME = "firmware.xml";
    static constexpr const char* CATALOGUE_PATH = "/Firmware_V2.xml";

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

    // Reads the store and starts the catalogue check (online or offline by the connectivity).
    bool LoadStore();
    // Replaces the store file atomically; false when it could not be written.
    bool SaveStore();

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
    bool GetStoredPath(const QString& series, int index, QString& path) const;
    void SetSeriesChecked(const QString& series, bool checked);
    int32_t GetSeriesDownloadSize(const QString& series) const;
    bool FindLatestFilename(const QString& series, const QString& model, const QString& hwVer,
                            const QString& latestFwVer, QString& filename) const;
    void OnDownloadCompleted(const QString& series, const QString& model, const QString& hwVer,
                             const QString& latestFwVer, const QString& downloadedPath);
    bool FindFirmwareForCamera(const QString& model, const QString& hwVer,
                               const QString& productName, QStringList& versions,
                               QStringList& paths) const;

    // Catalogue check (CatalogueCheck.cpp).
    void StartCatalogueCheck(bool connected);
    // Ends a running check soon (within a fraction of a second of merging): what was merged so
    // far stays, nothing is pruned, and the check ends as usual.
    void CancelCheck();
    bool MergeCatalogue(const QString& text);
    bool MergeCatalogueEntry(const QString& seriesName, const FirmwareRecord& record);

private:
    using Lock = std::lock_guard<std::recursive_mutex>;

    void RunCatalogueCheck();
    void RunOfflineCheck();
    // Prune, adopt and delete after the entries of a catalogue have been merged.
    void PruneUnseen();
    void EndCheck();
    // Takes the digest of every whole stored image that has none for its present state; judging
    // (and dropping a wrong image) is left to the questions, which then need not hash.
    void DigestStoredImages();

    FirmwareSeries* FindSeries(const QString& name);
    const FirmwareSeries* FindSeries(const QString& name) const;
    const FirmwareRecord* FindRecord(const QString& series, int index) const;
    QString PathOf(const QString& fileName) const;
    bool StoredByAnyRecord(const QString& fileName) const;
    void DeleteUnusedImage(const QString& fileName);

    std::vector<FirmwareSeries> series_;
    mutable std::recursive_mutex lock_;
    ViewList listeners_;
    ImageDigests digests_;
    const QString storageFolder_;
    const QString storePath_;
    QString serverUrl_;  // under lock_: set from the GUI thread, read by workers
    std::atomic<bool> checkComplete_{false};
    std::atomic<bool> cancelCheck_{false};
    IConnectivity& connectivity_;
    IFirmwareTransport& transport_;
    MessagePumpHook messagePump_;
    WorkerCount checks_;
};
