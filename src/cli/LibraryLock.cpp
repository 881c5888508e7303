/*
 * Takes the storage folder's writer lock for commands that write the library. While another
 * program holds it, the command says so once and retries every 200 ms. With --no-wait it ends at
 * once, and a Ctrl-C during the wait ends it too.
 */
#include "cli/LibraryLock.h"

#include <chrono>
#include <thread>

#include "app/LibraryNotices.h"
#include "cli/Console.h"
#include "cli/ExitStatus.h"
#include "cli/Interrupt.h"
#include "platform/StorageFolderLock.h"

namespace {

// How often a waiting command tries the lock again.
constexpr auto RETRY_INTERVAL = std::chrono::milliseconds(200);

}  // namespace

QCommandLineOption NoWaitOption() {
    return QCommandLineOption(QStringLiteral("no-wait"),
                              QStringLiteral("Exit with status 1 instead of waiting while another "
                                             "program writes the library."));
}

std::optional<int> LockLibrary(StorageFolderLock& lock, const CliSettings& settings, bool wait) {
    // Only Ctrl-C presses after this point stop the wait.
    const int interruptsBefore = InterruptCount();
    bool told = false;
    for (;;) {
        const StorageFolderLock::State state = lock.TryAcquire();
        // Any state other than Busy lets the command go on, including one where no lock could be
        // made.
        if (state != StorageFolderLock::State::Busy) return std::nullopt;
        if (!told) {
            PrintErr(LibraryInUseNotice(settings.languageId, lock.HolderPid()) +
                     QLatin1Char('\n'));
            told = true;
        }
        // The notice is printed before this, so --no-wait still tells who holds the library.
        if (!wait) return ExitFailed;
        if (InterruptCount() != interruptsBefore) return ExitInterrupted;
        std::this_thread::sleep_for(RETRY_INTERVAL);
    }
}
