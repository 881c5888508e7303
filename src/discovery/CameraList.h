#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <map>
#include <mutex>

#include "discovery/CameraRecord.h"

// Every camera reported during the program's run, keyed by its MAC address text (exact,
// case-sensitive), plus the order of the keys reported since the last search start. Records are
// never erased. Every operation holds the list's lock for its whole duration.
class CameraList {
public:
    void AddOrUpdate(const QString& key, const CameraRecord& record);
    // True only for keys reported since the last ResetSightings; `copy` receives the stored record.
    bool FindCamera(const QString& key, CameraRecord* copy = nullptr) const;
    // Runs `change` on the stored record of a key of the order list, with the lock held. The
    // identification probes write their results back this way. False when FindCamera would fail.
    bool UpdateCamera(const QString& key, const std::function<void(CameraRecord&)>& change);
    // Writes what the identification probes establish (model, userName, password,
    // firmwareVersion, cgiReachable) from a probed copy back into the stored record.
    bool WriteProbeResults(const QString& key, const CameraRecord& probed);
    void ResetSightings();
    // Also forgets the firmware version and an address conflict: the camera must tell them again
    // when it is found again.
    void RemoveCamera(const QString& key);
    bool IsSelected(const QString& key) const;
    void SetCredentials(const QString& key, const QString& userName, const QString& password,
                        bool selected);
    int CountSelected() const;
    // Copies of the selected records of the order list, in order, taken under one lock.
    QList<std::pair<QString, CameraRecord>> SelectedRecords() const;

    // The order list: its size is read again before each step by callers that walk it.
    int OrderCount() const;
    QString OrderKeyAt(int index) const;  // empty when index is out of range
    QList<QString> OrderKeys() const;

private:
    bool InOrder(const QString& key) const;

    mutable std::mutex lock_;
    QList<QString> order_;
    QSet<QString> ordered_;  // the keys of order_: a fleet's lookups must not walk the list
    std::map<QString, CameraRecord> store_;  // map nodes keep their address while others are added
};
