#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareView.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/DiskSpace.h"

// Records every view call as one line of text ("SeriesFound A 1", "Progress A 2 0 100", ...)
// and lets a test wait for a condition on them.
class RecordingView : public CFirmwareView {
public:
    void OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                            unsigned percent) override;
    void SetSeriesLatest(const QString& series, bool latest) override;
    void OnAllDownloadsDone() override;
    void OnSeriesFound(const QString& series, bool checked, int reserved) override;
    void OnSeriesRequested(const QString& series, bool nothingQueued) override;
    void OnSeriesRemoved(const QString& series) override;
    void OnCheckCompleted() override;
    void OnBusyBegin() override;
    void OnBusyEnd() override;
    void ReloadTexts(int languageId) override;
    void OnDiskFull() override;
    void Detach() override;
    void OnStatesRefresh() override;

    QStringList Events() const;
    // Events without the DL_PROGRESS reports, whose number depends on timing.
    QStringList Outcomes() const;
    int Count(const QString& event) const;
    // Waits (up to `timeout`) until `event` has been recorded `times` times.
    bool WaitFor(const QString& event, int times = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;
    void Clear();

private:
    void Add(const QString& event);
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    // Not a QStringList: copies handed out must not share the array that workers append to
    // (ThreadSanitizer cannot see the synchronisation inside the uninstrumented Qt library).
    std::vector<QString> events_;
};

// Scripted server: per URL a queue of outcomes, then a default one.
class FakeTransport : public IFirmwareTransport {
public:
    struct Outcome {
        int result = 0;
        // With result 0 the body is written as a complete image file.
        QByteArray body;
        // Hold the transfer until the item is cancelled (-6) or loses its space flag (-9).
        bool holdUntilStopped = false;
        int delayMs = 0;  // real time the transfer takes
        // Real time a held transfer takes to end once it is stopped.
        int windDownMs = 0;
        // A stalled server: the held transfer does not notice a cancel and ends only when the
        // test releases it (as a stalled transfer that runs into its time-out).
        bool ignoreCancel = false;
        // The digest the transfer reports for what it wrote (empty: none, verified from disk).
        QString receivedMd5{};
    };

    void SetCatalogue(int result, const QString& text);
    void Script(const QString& url, std::deque<Outcome> outcomes);
    void SetDefault(const QString& url, Outcome outcome);
    int FetchCatalogue(const QString& url, QString& text) override;
    int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                   int32_t jobBytes) override;

    QStringList Attempts() const;
    // "url laterBytes jobBytes" per attempt.
    QStringList AttemptSizes() const;
    int HeldNow() const { return held_; }
    int MaxHeld() const { return maxHeld_; }
    // The largest number of transfers that were under way at the same time.
    int MaxConcurrent() const { return maxConcurrent_; }
    // Lets every held transfer, and every later one, end as if the server had finished it.
    void ReleaseHeld();
    // Holds later transfers again.
    void ResetHeld();

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    int catalogueResult_ = -8;
    QString catalogueText_;
    std::map<QString, std::deque<Outcome>> scripts_;
    std::map<QString, Outcome> defaults_;
    std::vector<QString> attempts_;
    std::vector<QString> attemptSizes_;
    std::atomic<int> held_{0};
    std::atomic<int> maxHeld_{0};
    std::atomic<int> concurrent_{0};
    std::atomic<int> maxConcurrent_{0};
    bool released_ = false;
};

class FakeConnectivity : public IConnectivity {
public:
    explicit FakeConnectivity(bool connected) : connected(connected) {}
    bool IsConnected() override { return connected; }
    std::atomic<bool> connected;
};

class FakeDiskSpace : public IDiskSpace {
public:
    std::optional<uint64_t> FreeBytes(const QString& folder) override;
    void Set(std::optional<uint64_t> bytes);
    QStringList Queried() const;

private:
    mutable std::mutex lock_;
    std::optional<uint64_t> bytes_ = uint64_t(1) << 40;
    std::vector<QString> queried_;
};

// Waits of the download manager block on a gate that the test opens (then every wait passes at
// once), so that a test can change the server between a failed attempt and its retry.
class GateClock : public IClock {
public:
    uint64_t TickMs() override { return SystemClock().TickMs(); }
    void SleepMs(uint32_t ms) override;
    QDateTime LocalNow() override { return QDateTime::currentDateTime(); }
    // True once a wait is blocked on the closed gate.
    bool WaitForSleeper(std::chrono::milliseconds timeout = std::chrono::seconds(20));
    void Open();

private:
    std::mutex lock_;
    std::condition_variable changed_;
    bool open_ = false;
    int sleepers_ = 0;
};

// An image file as the file sink writes it: 4-byte little-endian length, then the bytes.
QByteArray ImageFile(const QByteArray& body);
QString Md5Hex(const QByteArray& body);
bool WriteFile(const QString& path, const QByteArray& bytes);
QByteArray ReadFile(const QString& path);

// Readable QString values in test failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}
