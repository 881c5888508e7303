/*
 * Searches a given list of camera addresses by probing each address directly: either the whole
 * list (Start) or one camera at the address where it was last found (Poll). Probes run on a small
 * pool of threads inside a run started through the base search. Each probe stores its outcome
 * under the address text and remembers where each MAC address was found. It flags a conflict when
 * a polled address answers with another MAC address, and it notifies listeners of every camera.
 * lock_ guards the address list, outcomes, found addresses, polls under way and conflicts, all of
 * which the probe threads and callers share.
 */
#include "discovery/AddressSearch.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>
#include <vector>

#include "discovery/BudgetedCameraRequests.h"
#include "discovery/CameraRecord.h"
#include "discovery/DefaultLogin.h"
#include "net/CertificatePinning.h"
#include "net/HttpTransport.h"

AddressSearch::AddressSearch(IClock& clock) : CSearch(QStringLiteral("Address"), clock) {}

AddressSearch::~AddressSearch() { ShutDown(); }

// Duplicates are dropped and the list stops at MAX_ADDRESSES distinct entries; the first
// occurrence of an address keeps its place.
void AddressSearch::SetAddresses(const QList<CameraAddress>& addresses) {
    QList<CameraAddress> distinct;
    for (const CameraAddress& address : addresses) {
        if (distinct.size() >= MAX_ADDRESSES) break;
        if (!distinct.contains(address)) distinct.append(address);
    }
    std::lock_guard guard(lock_);
    addresses_ = distinct;
    // What an address that is listed no more answered says nothing about it once listed again.
    for (auto it = outcomes_.begin(); it != outcomes_.end();) {
        const bool listed = std::any_of(distinct.begin(), distinct.end(), [&](const CameraAddress& a) {
            return a.Text() == it->first;
        });
        it = listed ? std::next(it) : outcomes_.erase(it);
    }
}

QList<CameraAddress> AddressSearch::Addresses() const {
    std::lock_guard guard(lock_);
    return addresses_;
}

bool AddressSearch::Start() {
    // The list is copied when Start is called, so a later SetAddresses does not change a run
    // already under way.
    return StartRun([this, addresses = Addresses()] { return RunProbes(addresses, QString()); });
}

// Returns false only for a key never found at an address; it returns true when a poll of that
// address is already running, and also when the run could not start.
bool AddressSearch::Poll(const QString& key) {
    CameraAddress address;
    {
        std::lock_guard guard(lock_);
        auto found = foundAt_.find(key);
        if (found == foundAt_.end()) return false;
        address = found->second;
        // polling_ holds the address text while its probe runs, so two polls of one address never
        // overlap.
        if (!polling_.insert(address.Text()).second) return true;
    }
    const bool started = StartRun([this, address, key] {
        const int result = RunProbes({address}, key);
        std::lock_guard guard(lock_);
        polling_.erase(address.Text());
        return result;
    });
    // If the run did not start, its own erase never happens, so the entry is removed here.
    if (!started) {
        std::lock_guard guard(lock_);
        polling_.erase(address.Text());
    }
    return true;
}

bool AddressSearch::TakeConflict(const QString& key) {
    std::lock_guard guard(lock_);
    return conflicts_.erase(key) > 0;
}

std::map<QString, AddressProbeOutcome> AddressSearch::Outcomes() const {
    std::lock_guard guard(lock_);
    return outcomes_;
}

int AddressSearch::RunProbes(const QList<CameraAddress>& addresses, const QString& expectedKey) {
    // The workers share one atomic index and each takes the next address until the list ends or a
    // stop is asked for; e.g. with 3 addresses and a larger PROBES_AT_ONCE, 2 threads are added
    // and this thread is the third.
    std::atomic<qsizetype> next{0};
    const auto work = [&] {
        // Stop ends the probes under way at once, not after their time-outs.
        RequestStopScope stopScope(StopFlag());
        for (qsizetype index = next++; index < addresses.size() && !StopRequested();
             index = next++)
            Probe(addresses[index], expectedKey);
    };
    std::vector<std::thread> workers;
    const qsizetype count = std::min<qsizetype>(PROBES_AT_ONCE, addresses.size());
    for (qsizetype i = 1; i < count; ++i) {
        try {
            workers.emplace_back(work);
        } catch (const std::system_error&) {
            break;  // fewer at once; this thread works through the list as well
        }
    }
    work();
    for (std::thread& worker : workers) worker.join();
    // Returns 1 in every case; the results travel through outcomes_ and the listeners.
    return 1;
}

void AddressSearch::Probe(const CameraAddress& address, const QString& expectedKey) {
    CameraRecord record;
    const auto logIn = [this](CameraRecord& found) {
        // The polls during reboot waits only count sightings.
        if (!MayLogIn(found.macAddress)) {
            found.sightingOnly = true;
            return;
        }
        // Both scopes are built from the found MAC address and last only for the login call.
        BudgetedCameraRequests requests(Requests(), Budget(), found.macAddress);
        const CertificatePinScope pinScope(Pins(), found.macAddress);
        LogInWithDefaults(requests, found, DefaultCredentials());
    };
    const AddressProbeOutcome outcome = ProbeCameraAddress(
        FetchDescription, address,
        [this](const QString& manufacturer) { return MatchesFilter(manufacturer); }, logIn, record);
    // After a stop, a probe that found no camera is dropped, so a cut-off request is not stored as
    // that address's outcome; a camera that was found is still kept.
    if (StopRequested() && outcome != AddressProbeOutcome::Camera) return;
    {
        std::lock_guard guard(lock_);
        outcomes_[address.Text()] = outcome;
        if (outcome == AddressProbeOutcome::Camera) {
            foundAt_[record.macAddress] = address;
            // A conflict is recorded only for polls: the address polled for one key answered with
            // another MAC address, and the camera is filed under the MAC address it gave.
            if (!expectedKey.isEmpty() && record.macAddress != expectedKey)
                conflicts_.insert(expectedKey);
        }
    }
    // Listeners are called after the lock is released.
    if (outcome == AddressProbeOutcome::Camera) NotifyListeners(record);
}
