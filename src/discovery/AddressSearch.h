#pragma once

#include <QList>
#include <QString>
#include <map>
#include <mutex>
#include <set>

#include "discovery/AddressProbe.h"
#include "discovery/CSearch.h"
#include "discovery/CameraAddress.h"
#include "platform/Clock.h"

// The cameras the user named by address: no datagram crosses a router, so each address is asked
// directly over HTTP, as the UPnP search asks the devices that answered it. Found cameras go to
// the listeners like the other searches' reports.
class AddressSearch : public CSearch {
public:
    // Probes of different addresses under way at once.
    static constexpr int PROBES_AT_ONCE = 32;
    // Addresses one search holds.
    static constexpr int MAX_ADDRESSES = 1024;

    explicit AddressSearch(IClock& clock = SystemClock());
    ~AddressSearch() override;

    // Keeps the first MAX_ADDRESSES distinct addresses.
    void SetAddresses(const QList<CameraAddress>& addresses);
    QList<CameraAddress> Addresses() const;

    // One run probes every address, PROBES_AT_ONCE at a time, and ends after the last probe.
    bool Start() override;
    // Nothing arrives by datagram.
    void HandleReply(const ReplyBuffer&) override {}

    // While camera `key` reboots: probes once more the address it was found on, unless a probe
    // of that address is under way. False when no probe of this search found that camera.
    bool Poll(const QString& key);
    // True once after a poll found another camera (another MAC address) answering on the
    // address of `key`.
    bool TakeConflict(const QString& key);
    // How each listed address answered at its last probe, by CameraAddress::Text.
    std::map<QString, AddressProbeOutcome> Outcomes() const;

private:
    // `expectedKey`: the camera a poll looks for; empty for a run over the whole list.
    int RunProbes(const QList<CameraAddress>& addresses, const QString& expectedKey);
    void Probe(const CameraAddress& address, const QString& expectedKey);

    mutable std::mutex lock_;
    QList<CameraAddress> addresses_;
    std::map<QString, CameraAddress> foundAt_;  // camera key: the address it answered on
    std::set<QString> polling_;                 // addresses (Text) with a poll under way
    std::set<QString> conflicts_;
    std::map<QString, AddressProbeOutcome> outcomes_;
};
