/*
 * Starts the window once the storage folder's writer lock is taken, showing a notice and trying
 * again every RETRY_MS while another process holds it.
 */
#include "ui/window/LibraryWait.h"

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "platform/StorageFolderLock.h"
#include "platform/Trace.h"

namespace {

constexpr int RETRY_MS = 500;

}  // namespace

void StartWhenLibraryFree(StorageFolderLock& lock, std::function<QString(long long pid)> notice,
                          std::function<void()> start) {
    // Any result other than Busy starts at once.
    if (lock.TryAcquire() != StorageFolderLock::State::Busy) {
        start();
        return;
    }
    const QString text = notice(lock.HolderPid());
    TraceLine(text);
    auto* box = new QMessageBox(QMessageBox::Information, QApplication::applicationName(), text,
                                QMessageBox::Cancel);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* retry = new QTimer(box);
    // Once the lock is no longer busy, the box's signals are dropped so that closing it does not
    // quit, and start runs.
    QObject::connect(retry, &QTimer::timeout, box, [&lock, box, start] {
        if (lock.TryAcquire() == StorageFolderLock::State::Busy) return;
        box->disconnect();  // not the user's cancel
        box->close();
        start();
    });
    QObject::connect(box, &QMessageBox::finished, qApp, [] { QApplication::quit(); });
    retry->start(RETRY_MS);
    box->open();
}
