/*
 * Reports the free space available to this user through QStorageInfo, and nothing when the volume
 * is invalid or not ready or the count is negative.
 */
#include "platform/DiskSpace.h"

#include <QStorageInfo>

namespace {

class StorageInfoDiskSpace : public IDiskSpace {
public:
    std::optional<uint64_t> FreeBytes(const QString& folder) override {
        QStorageInfo info(folder);
        if (!info.isValid() || !info.isReady()) return std::nullopt;
        const qint64 available = info.bytesAvailable();
        if (available < 0) return std::nullopt;
        return static_cast<uint64_t>(available);
    }
};

}  // namespace

IDiskSpace& SystemDiskSpace() {
    static StorageInfoDiskSpace instance;
    return instance;
}
