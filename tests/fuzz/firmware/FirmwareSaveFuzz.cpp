// libFuzzer target for the library on disk, slower than the in-memory parser targets: the same
// bytes are loaded as "firmware.xml" and merged as a catalogue, and the store is saved. Checks:
// no crash, nothing written or deleted outside the storage folder, and every record the library
// holds survives a save and re-read.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

#include "StoreRoundTrip.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "platform/Connectivity.h"

namespace {

class Offline : public IConnectivity {
public:
    bool IsConnected() override { return false; }
};

class NoServer : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return -8; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override { return -8; }
};

const char* const IMAGES[] = {"a.bin", "b.bin", "fw.img"};
const QByteArray SENTINEL = "outside the storage folder";

// In memory where possible: every save of the store is synced to disk.
QString TemporaryBase() {
    const QString shm = QStringLiteral("/dev/shm");
    return QFileInfo(shm).isWritable() ? shm : QDir::tempPath();
}

struct Folders {
    QTemporaryDir root{TemporaryBase() + QStringLiteral("/firmware-fuzz-XXXXXX")};
    QString storage;
    QString sentinel;
    Folders() {
        storage = root.filePath(QStringLiteral("storage"));
        sentinel = root.filePath(QStringLiteral("sentinel.bin"));
        QDir().mkpath(storage);
        QFile file(sentinel);
        if (!file.open(QIODevice::WriteOnly) || file.write(SENTINEL) != SENTINEL.size()) abort();
    }
};

Folders& Shared() {
    static Folders folders;
    return folders;
}

void ResetStorage(const Folders& f, const QByteArray& store) {
    QDir storage(f.storage);
    for (const QString& name : storage.entryList(QDir::Files)) storage.remove(name);
    for (const char* name : IMAGES) {
        QFile image(storage.filePath(QLatin1StringView(name)));
        Require(image.open(QIODevice::WriteOnly) && image.write("\x04\0\0\0abcd", 8) == 8,
                "cannot write image");
    }
    QFile file(storage.filePath(QStringLiteral("firmware.xml")));
    Require(file.open(QIODevice::WriteOnly) && file.write(store) == store.size(),
            "cannot write store");
}

void CheckNothingOutside(const Folders& f) {
    const QStringList top =
        QDir(f.root.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    Require(top == QStringList({QStringLiteral("sentinel.bin"), QStringLiteral("storage")}),
            "an entry appeared or vanished beside the storage folder");
    QFile sentinel(f.sentinel);
    Require(sentinel.open(QIODevice::ReadOnly) && sentinel.readAll() == SENTINEL,
            "the file outside the storage folder changed");
    Require(QDir(f.storage).entryList(QDir::Dirs | QDir::NoDotAndDotDot).isEmpty(),
            "a folder appeared in the storage folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Folders& f = Shared();
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    ResetStorage(f, bytes);
    Offline offline;
    NoServer server;
    {
        FirmwareManager manager(f.storage, QStringLiteral("http://127.0.0.1:9"), offline, server);
        manager.LoadStore();
        manager.MergeCatalogue(QString::fromUtf8(bytes));
        RequireSavedStoreReadsBack(manager.Series());
    }  // destruction waits for the offline check and saves the store
    CheckNothingOutside(f);
    return 0;
}
