#pragma once

#include <QList>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <map>
#include <mutex>
#include <optional>

#include "discovery/ISearch.h"
#include "discovery/SearchTypes.h"
#include "platform/ListenerList.h"

#include "discovery/CameraCredentials.h"
#include "discovery/CameraRecord.h"
#include "discovery/LoginBudget.h"
#include "discovery/ReplyHandlerPool.h"

class CameraRequests;
class CertificatePinStore;
class IClock;
class UdpSocket;
struct CameraRecord;

// Dotted text of an IPv4 address in host byte order.
QString Ipv4Text(uint32_t address);

// The data and machinery both searches share: listeners, filter, adapters, the stop flag, the
// counted worker runs, the receive phase and the pool of reply handler threads.
class CSearch : public ISearch {
public:
    // Accepted replies waiting for or running a handler beyond this are dropped: a flood of
    // datagrams must not fill the handler queue without end.
    static constexpr int MAX_PENDING_HANDLERS = 1024;
    static constexpr int RECEIVE_BUFFER_BYTES = 4096;
    static constexpr int REQUEST_BUFFER_BYTES = 1024;
    // Replies arrive in a burst (every camera answers at once); the default queue of the socket
    // overflows at a few hundred cameras and silently loses them.
    static constexpr int SOCKET_RECEIVE_QUEUE_BYTES = 1 << 20;
    // Distinct answers one run does HTTP work for; a flood of spoofed answers ends there.
    static constexpr size_t MAX_ANSWERS_PER_RUN = 1024;
    // Distinct answers one run does HTTP work for from one address: a device has one description
    // (a few for a device of several parts), so a flood from one address ends here, long before
    // MAX_ANSWERS_PER_RUN of its handlers, which run one after the other.
    static constexpr int MAX_ANSWERS_PER_ADDRESS = 16;
    // Replies of different addresses handled at once. Handling is waiting on cameras, not
    // computing: in bench/discovery 250 cameras were all found after 5.1 s with 8 threads,
    // 2.7 s with 16, 1.6 s with 32 and 1.4 s with 64.
    static constexpr int HANDLER_THREADS = 32;
    // New answers a search still handles after its runs have ended (two rounds of the pool): a
    // camera whose answer came late in a run is not lost, while a flood of answers from many
    // addresses cannot hold the search much past its runs.
    static constexpr int MAX_ANSWERS_AFTER_RUNS = 2 * HANDLER_THREADS;

    CSearch(const QString& name, IClock& clock);
    ~CSearch() override;

    void Stop() override;
    void AddTag(uint32_t tag) override;
    void AddListener(ICameraFoundListener* listener) override;
    QString GetName() const override;
    int GetRunningCount() const override;
    void SetFilter(const QStringList& words) override;

    // True when `text` contains a filter word, letter case ignored; empty texts and words never
    // match.
    bool MatchesFilter(const QString& text) const;
    // The "Adapters" setting: interface names or IPv4 addresses, comma-separated; empty means all.
    void SetAdapterLimit(const QString& adapters);
    // The account tried on the cameras the search finds; the factory one until set.
    void SetDefaultCredentials(const CameraCredentials& credentials);
    CameraCredentials DefaultCredentials() const;
    // The requests the probes of found cameras go through; HTTP until set.
    void SetCameraRequests(CameraRequests& requests);
    CameraRequests& Requests() const;
    // The refused logins shared with the identification; one of the search's own until set.
    void SetLoginBudget(LoginBudget& budget);
    LoginBudget& Budget() const;
    // Which cameras (by MAC address) the probes may log in to; every camera until set. The
    // others are reported as sightings only, without any request that carries credentials.
    void SetLoginScope(std::function<bool(const QString& mac)> scope);
    bool MayLogIn(const QString& mac) const;
    // Where the probes hold cameras to the certificate of their first login; none until set.
    void SetCertificatePins(CertificatePinStore* pins);
    CertificatePinStore* Pins() const;
    // Up, not loopback, first IPv4 address, not 0.0.0.0, and within the adapter limit.
    QList<LocalAdapter> EnumerateAdapters();
    void SetTiming(const SearchTiming& timing);
    SearchTiming Timing() const;
    SearchStats Stats() const;
    // How many replies of different addresses are handled at once (1: one after the other).
    void SetHandlerThreads(int count) { handlerPool_.SetSize(count); }
    bool StopRequested() const { return stopFlag_.load(); }

    virtual int GetPassCount() const { return 2; }
    std::unique_ptr<ReplyBuffer> AllocReplyBuffer() { return std::make_unique<ReplyBuffer>(); }
    void FreeReplyBuffer(std::unique_ptr<ReplyBuffer> buffer) { buffer.reset(); }

protected:
    using DatagramCheck = std::function<bool(const char* data, int length, ReplyBuffer& reply)>;

    // Clears the stop flag, counts the run and starts `run` on its own thread; the run's result
    // (1 or 0) is recorded when it ends.
    bool StartRun(std::function<int()> run);
    // Listens until no datagram came for the quiet time, or until Stop.
    void ReceivePhase(UdpSocket& socket, const DatagramCheck& check);
    // Sleeps in steps of at most 100 ms; false when Stop came first.
    bool SleepUnlessStopped(int ms);
    void CountRequestSent();
    // Runs `handler` on a thread of the handler pool, after the handlers of earlier replies from
    // the same `source` address. Handlers of different addresses run side by side. The handler
    // learns whether the reply came during a run that has ended by the time its turn came.
    void StartHandler(uint32_t source, std::function<HandlerOutcome(bool runEnded)> handler);
    // One record at a time: the listeners (the camera list's merge) see the reports of one search
    // one after the other, as if the handlers ran one at a time.
    void NotifyListeners(const CameraRecord& record);
    // Runs `handle` for the first answer of a run from `address` with this `answer` (what
    // identifies it); on Reported the record it filled goes to the listeners. A repeat within the
    // run does no work again, yet its remembered record is reported once more: every answer is a
    // sighting. Past MAX_ANSWERS_PER_RUN, or MAX_ANSWERS_PER_ADDRESS from that address, new
    // answers are dropped. New answers whose run has ended (`runEnded`) are refused past
    // MAX_ANSWERS_AFTER_RUNS; the camera answers again at the next search.
    HandlerOutcome HandleOnce(const QString& address, const QString& answer, bool runEnded,
                              const std::function<HandlerOutcome(CameraRecord&)>& handle);
    // Called first by the most-derived destructor: stops every run and waits for the workers and
    // the handlers. Handlers still queued then end without work.
    void ShutDown();
    bool ShuttingDown() const { return shuttingDown_.load(); }
    // For RequestStopScope on threads of the search's own.
    const std::atomic<bool>& StopFlag() const { return stopFlag_; }
    IClock& Clock() const { return clock_; }

private:
    void RunEnded(int result);
    void HandlerEnded(HandlerOutcome outcome);

    const QString name_;
    IClock& clock_;
    mutable std::mutex configLock_;  // tags, filter, adapters, limit, timing, account, requests
    QList<uint32_t> tagList_;
    ListenerList<ICameraFoundListener> listenerList_;
    std::mutex notifyLock_;  // held through each round of listener calls
    QStringList filterList_;
    QList<LocalAdapter> adapterList_;
    QStringList adapterLimit_;
    CameraCredentials defaultCredentials_ = FactoryCameraCredentials();
    CameraRequests* requests_;
    LoginBudget ownBudget_;
    LoginBudget* loginBudget_ = &ownBudget_;
    std::function<bool(const QString& mac)> loginScope_;
    CertificatePinStore* pins_ = nullptr;
    SearchTiming timing_;

    std::atomic<bool> stopFlag_{false};
    std::atomic<bool> shuttingDown_{false};
    std::atomic<int> runningCount_{0};

    std::mutex answersLock_;
    std::map<QString, std::optional<CameraRecord>> answers_;  // of the current run
    std::map<QString, int> answersPerAddress_;                // of the current run
    int answersAfterRuns_ = 0;                                 // of the current run

    mutable std::mutex threadsLock_;  // pending handlers and stats; signals every thread end
    std::condition_variable threadEnded_;
    int pendingHandlers_ = 0;
    SearchStats stats_;
    // Last: destroyed first, after it waited for its threads.
    ReplyHandlerPool handlerPool_{HANDLER_THREADS};
};
