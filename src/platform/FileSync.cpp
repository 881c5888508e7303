/*
 * Flushes Qt's buffer, then fsyncs the descriptor; both steps must succeed.
 */
#include "platform/FileSync.h"

#include <unistd.h>

#include <QFile>

bool SyncFileToDisk(QFile& file) {
    if (!file.flush()) return false;
    const int handle = file.handle();
    return handle >= 0 && ::fsync(handle) == 0;
}
