/*
 * Test doubles for the firmware code, each guarded by its own mutex so that worker threads and the
 * test can use it at once. RecordingView turns every view callback into one text line and wakes
 * waiters, so a test can block until a line has appeared a given number of times. FakeTransport
 * answers each image URL from a per-URL script, then from a default, else with -101; it logs
 * attempts, counts transfers in flight, and can hold a transfer until its item is cancelled, loses
 * space, or the test releases it. FakeDiskSpace returns a settable free-byte value and logs each
 * folder asked about, and GateClock blocks every sleep until the test opens it. The free helpers
 * write and read length-prefixed image files and give MD5 hex digests.
 */
#include "FirmwareFakes.h"

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <thread>

#include "firmware/DownloadItem.h"

namespace {
// Builds a fresh QStringList from the vector while the caller holds the lock.
QStringList ToList(const std::vector<QString>& items) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const QString& item : items) list.append(item);
    return list;
}
}  // namespace

void RecordingView::Add(const QString& event) {
    std::lock_guard guard(lock_);
    events_.push_back(event);
    // Notifies under the lock, so a WaitFor predicate re-counts with the new line in place.
    changed_.notify_all();
}

void RecordingView::OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                                       unsigned percent) {
    Add(QStringLiteral("Progress %1 %2 %3 %4")
            .arg(series)
            .arg(state)
            .arg(secondsLeft)
            .arg(percent));
}
void RecordingView::SetSeriesLatest(const QString& series, bool latest) {
    Add(QStringLiteral("Latest %1 %2").arg(series).arg(latest ? 1 : 0));
}
void RecordingView::OnAllDownloadsDone() { Add(QStringLiteral("AllDone")); }
void RecordingView::OnSeriesFound(const QString& series, bool checked, int reserved) {
    Add(QStringLiteral("SeriesFound %1 %2 %3").arg(series).arg(checked ? 1 : 0).arg(reserved));
}
void RecordingView::OnSeriesRequested(const QString& series, bool nothingQueued) {
    Add(QStringLiteral("Requested %1 %2").arg(series).arg(nothingQueued ? 1 : 0));
}
void RecordingView::OnSeriesRemoved(const QString& series) {
    Add(QStringLiteral("SeriesRemoved %1").arg(series));
}
void RecordingView::OnCheckCompleted() { Add(QStringLiteral("CheckCompleted")); }
void RecordingView::OnBusyBegin() { Add(QStringLiteral("BusyBegin")); }
void RecordingView::OnBusyEnd() { Add(QStringLiteral("BusyEnd")); }
void RecordingView::ReloadTexts(int languageId) {
    Add(QStringLiteral("ReloadTexts %1").arg(languageId));
}
void RecordingView::OnDiskFull() { Add(QStringLiteral("DiskFull")); }
void RecordingView::Detach() { Add(QStringLiteral("Detach")); }
void RecordingView::OnStatesRefresh() { Add(QStringLiteral("StatesRefresh")); }

QStringList RecordingView::Events() const {
    std::lock_guard guard(lock_);
    return ToList(events_);
}

// Drops progress lines whose state field (section 2) is 0, e.g. "Progress A 0 12 40", and keeps
// "Progress A 1 0 100"; it filters a copy taken under the lock.
QStringList RecordingView::Outcomes() const {
    QStringList outcomes;
    for (const QString& event : Events())
        if (!(event.startsWith(QStringLiteral("Progress ")) &&
              event.section(QLatin1Char(' '), 2, 2) == QStringLiteral("0")))
            outcomes.append(event);
    return outcomes;
}

int RecordingView::Count(const QString& event) const {
    std::lock_guard guard(lock_);
    return static_cast<int>(std::count(events_.begin(), events_.end(), event));
}

// Counts matching lines again on each wake and returns false if the timeout passes first; counts
// are relative to the last Clear.
bool RecordingView::WaitFor(const QString& event, int times,
                            std::chrono::milliseconds timeout) const {
    std::unique_lock guard(lock_);
    return changed_.wait_for(
        guard, timeout, [&] { return std::count(events_.begin(), events_.end(), event) >= times; });
}

void RecordingView::Clear() {
    std::lock_guard guard(lock_);
    events_.clear();
}

void FakeTransport::SetCatalogue(int result, const QString& text) {
    std::lock_guard guard(lock_);
    catalogueResult_ = result;
    catalogueText_ = text;
}

void FakeTransport::Script(const QString& url, std::deque<Outcome> outcomes) {
    std::lock_guard guard(lock_);
    scripts_[url] = std::move(outcomes);
}

void FakeTransport::SetDefault(const QString& url, Outcome outcome) {
    std::lock_guard guard(lock_);
    defaults_[url] = std::move(outcome);
}

// Fills `text` only on success; catalogueResult_ starts at -8, so without SetCatalogue every fetch
// fails and `text` is left unchanged.
int FakeTransport::FetchCatalogue(const QString&, QString& text) {
    std::lock_guard guard(lock_);
    if (catalogueResult_ == 0) text = catalogueText_;
    return catalogueResult_;
}

namespace {
// compare_exchange_weak reloads `seen` on failure, so the loop ends once the store succeeds or
// another thread has already stored a value at least as large, e.g. max 3 and value 5 stores 5
// unless a 6 arrived first.
void RaiseMax(std::atomic<int>& max, int value) {
    int seen = max;
    while (value > seen && !max.compare_exchange_weak(seen, value)) {
    }
}
}  // namespace

int FakeTransport::FetchImage(DownloadItem& item, const QString&, int32_t laterBytes,
                              int32_t jobBytes) {
    Outcome outcome;
    {
        std::lock_guard guard(lock_);
        // Logged before the outcome is chosen, so URLs with no script or default still appear in
        // Attempts.
        attempts_.push_back(item.URL);
        attemptSizes_.push_back(
            QStringLiteral("%1 %2 %3").arg(item.URL).arg(laterBytes).arg(jobBytes));
        // operator[] creates an empty script for an unknown URL; scripted outcomes are used up
        // first, then the default repeats, else -101.
        auto& script = scripts_[item.URL];
        if (!script.empty()) {
            outcome = script.front();
            script.pop_front();
        } else if (defaults_.count(item.URL)) {
            outcome = defaults_[item.URL];
        } else {
            outcome.result = -101;
        }
    }
    // Counted outside the lock; the Leave destructor decrements on every return path, held or not.
    const int running = ++concurrent_;
    RaiseMax(maxConcurrent_, running);
    struct Leave {
        std::atomic<int>& count;
        ~Leave() { --count; }
    } leave{concurrent_};
    if (outcome.delayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(outcome.delayMs));
    if (outcome.holdUntilStopped) {
        RaiseMax(maxHeld_, ++held_);
        std::unique_lock guard(lock_);
        // The flags are set by other threads without telling us, so they are polled; the
        // deadline makes a test that forgets to stop a transfer fail instead of hang.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        // A held transfer ends on cancel (unless ignoreCancel), on a cleared space flag, or on
        // ReleaseHeld; it waits in 2 ms slices because none of these notifies wake_ except the
        // release.
        const auto stoppedNow = [&] {
            return (item.Cancel && !outcome.ignoreCancel) || !item.Space || released_;
        };
        while (!stoppedNow() && std::chrono::steady_clock::now() < deadline)
            wake_.wait_for(guard, std::chrono::milliseconds(2));
        const bool stopped = stoppedNow();
        guard.unlock();
        if (stopped && outcome.windDownMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(outcome.windDownMs));
        --held_;
        // A timed-out or cancelled transfer gives -6 and lost space gives -9; an ignoreCancel
        // transfer that was cancelled and then released still returns -6, and only a plain release
        // falls through to the scripted result.
        if (!stopped || item.Cancel) return -6;
        if (!item.Space) return -9;
    }
    // Only a successful result writes the file; failures leave any earlier file and clear
    // ReceivedMd5.
    if (outcome.result == 0) WriteFile(item.LocalPath, ImageFile(outcome.body));
    item.ReceivedMd5 = outcome.result == 0 ? outcome.receivedMd5 : QString();
    return outcome.result;
}

QStringList FakeTransport::Attempts() const {
    std::lock_guard guard(lock_);
    return ToList(attempts_);
}

QStringList FakeTransport::AttemptSizes() const {
    std::lock_guard guard(lock_);
    return ToList(attemptSizes_);
}

void FakeTransport::ReleaseHeld() {
    std::lock_guard guard(lock_);
    released_ = true;
    wake_.notify_all();
}

// Wakes nothing: it only makes later waits hold again.
void FakeTransport::ResetHeld() {
    std::lock_guard guard(lock_);
    released_ = false;
}

// Every query is logged; a nullopt value stands for a failed query.
std::optional<uint64_t> FakeDiskSpace::FreeBytes(const QString& folder) {
    std::lock_guard guard(lock_);
    queried_.push_back(folder);
    return bytes_;
}

void FakeDiskSpace::Set(std::optional<uint64_t> bytes) {
    std::lock_guard guard(lock_);
    bytes_ = bytes;
}

QStringList FakeDiskSpace::Queried() const {
    std::lock_guard guard(lock_);
    return ToList(queried_);
}

// The duration is ignored; the notify lets WaitForSleeper see the new sleeper, and since open_ is
// never reset, once opened every later sleep returns at once.
void GateClock::SleepMs(uint32_t) {
    std::unique_lock guard(lock_);
    ++sleepers_;
    changed_.notify_all();
    changed_.wait_for(guard, std::chrono::seconds(30), [this] { return open_; });
    --sleepers_;
}

bool GateClock::WaitForSleeper(std::chrono::milliseconds timeout) {
    std::unique_lock guard(lock_);
    return changed_.wait_for(guard, timeout, [this] { return sleepers_ > 0; });
}

void GateClock::Open() {
    std::lock_guard guard(lock_);
    open_ = true;
    changed_.notify_all();
}

QByteArray ImageFile(const QByteArray& body) {
    const uint32_t n = static_cast<uint32_t>(body.size());
    QByteArray bytes;
    // Little-endian length, e.g. a 300-byte body (0x12C) gets the prefix 2C 01 00 00.
    bytes.append(char(n & 0xff)).append(char(n >> 8 & 0xff));
    bytes.append(char(n >> 16 & 0xff)).append(char(n >> 24 & 0xff));
    return bytes + body;
}

QString Md5Hex(const QByteArray& body) {
    return QString::fromLatin1(QCryptographicHash::hash(body, QCryptographicHash::Md5).toHex());
}

// True only when the file opened and every byte was written; Truncate replaces an existing file.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
