/*
 * Keeps cameras by key in store_, while order_ lists, and ordered_ indexes, the keys sighted in
 * the current round. AddOrUpdate merges a report into the stored record but keeps what a report
 * must not overwrite. ResetSightings and RemoveCamera take keys out of the order yet keep their
 * records, so credentials and selection are still there at the next sighting. FindCamera and
 * UpdateCamera act only on keys in the order. Every public method holds lock_.
 */
#include "discovery/CameraList.h"

void CameraList::AddOrUpdate(const QString& key, const CameraRecord& record) {
    std::lock_guard guard(lock_);
    // Read once, so the new and the merged branches stamp the same time.
    const QDateTime now = QDateTime::currentDateTime();
    auto found = store_.find(key);
    if (found == store_.end()) {
        CameraRecord& stored = store_.emplace(key, record).first->second;
        stored.sightings = 1;
        stored.lastSeen = now;
    } else {
        CameraRecord& stored = found->second;
        // Copies taken before MergeRecord so the steps after it can restore these fields, whatever
        // the merge wrote.
        const QString userName = stored.userName;
        const QString password = stored.password;
        const int sightings = stored.sightings;
        const bool cgiReachable = stored.cgiReachable;
        const QString firmwareVersion = stored.firmwareVersion;
        const CameraRecord before = stored;
        const bool conflict =
            stored.addressConflict || (sightings > 0 && !record.host.isEmpty() &&
                                       !stored.host.isEmpty() && record.host != stored.host);
        MergeRecord(stored, record);
        stored.addressConflict = conflict;
        // A report that could not read the version (a dome with a password of its own) does
        // not make a known one unknown.
        if (stored.firmwareVersion.isEmpty()) stored.firmwareVersion = firmwareVersion;
        // A sighting without a login knows less than the probes did: what they read stays.
        if (record.sightingOnly) {
            stored.model = before.model;
            stored.announcedModel = before.announcedModel;
            stored.manufacturer = before.manufacturer;
            stored.sightingOnly = before.sightingOnly;
        }
        // Sightings are counted here. cgiReachable changes only through WriteProbeResults. Stored
        // credentials win over the report's unless they are empty.
        stored.sightings = sightings + 1;
        stored.cgiReachable = cgiReachable;
        if (!userName.isEmpty()) stored.userName = userName;
        if (!password.isEmpty()) stored.password = password;
        stored.lastSeen = now;
    }
    // A key is appended once per round, so order_ keeps first-sighting order.
    if (!ordered_.contains(key)) {
        ordered_.insert(key);
        order_.append(key);
    }
}

// Expects lock_ held by the caller.
bool CameraList::InOrder(const QString& key) const { return ordered_.contains(key); }

// A record kept from an earlier round but not sighted since is reported as not found.
bool CameraList::FindCamera(const QString& key, CameraRecord* copy) const {
    std::lock_guard guard(lock_);
    if (!InOrder(key)) return false;
    auto found = store_.find(key);
    if (found == store_.end()) return false;
    if (copy) *copy = found->second;
    return true;
}

bool CameraList::UpdateCamera(const QString& key,
                              const std::function<void(CameraRecord&)>& change) {
    std::lock_guard guard(lock_);
    if (!InOrder(key)) return false;
    auto found = store_.find(key);
    if (found == store_.end()) return false;
    change(found->second);
    return true;
}

// Copies only what the probes learn; the other fields keep what the merges set. False when the key
// is not in the current order.
bool CameraList::WriteProbeResults(const QString& key, const CameraRecord& probed) {
    return UpdateCamera(key, [&probed](CameraRecord& stored) {
        stored.model = probed.model;
        stored.userName = probed.userName;
        stored.password = probed.password;
        stored.firmwareVersion = probed.firmwareVersion;
        stored.cgiReachable = probed.cgiReachable;
    });
}

// Starts a new round. Records stay with their credentials and selection, and sightings drop to 0
// so the next report neither counts as a conflict nor adds to an old count.
void CameraList::ResetSightings() {
    std::lock_guard guard(lock_);
    order_.clear();
    ordered_.clear();
    for (auto& [key, record] : store_) {
        record.sightings = 0;
        record.addressConflict = false;
    }
}

void CameraList::RemoveCamera(const QString& key) {
    std::lock_guard guard(lock_);
    // removeAll walks all of order_.
    if (ordered_.remove(key)) order_.removeAll(key);
    auto found = store_.find(key);
    if (found == store_.end()) return;
    found->second.sightings = 0;
    // Clearing the version means a later report that cannot read it shows it as unknown, because
    // AddOrUpdate has no old value to restore.
    found->second.firmwareVersion.clear();
    found->second.addressConflict = false;
}

// Unlike FindCamera, this and SetCredentials act on any stored key, sighted this round or not. For
// an unknown key SetCredentials does nothing.
bool CameraList::IsSelected(const QString& key) const {
    std::lock_guard guard(lock_);
    auto found = store_.find(key);
    return found != store_.end() && found->second.selected;
}

void CameraList::SetCredentials(const QString& key, const QString& userName,
                                const QString& password, bool selected) {
    std::lock_guard guard(lock_);
    auto found = store_.find(key);
    if (found == store_.end()) return;
    found->second.userName = userName;
    found->second.password = password;
    found->second.selected = selected;
}

// Walks order_, so a selected camera not sighted this round is not counted.
int CameraList::CountSelected() const {
    std::lock_guard guard(lock_);
    int count = 0;
    for (const QString& key : order_) {
        auto found = store_.find(key);
        if (found != store_.end() && found->second.selected) ++count;
    }
    return count;
}

QList<std::pair<QString, CameraRecord>> CameraList::SelectedRecords() const {
    std::lock_guard guard(lock_);
    QList<std::pair<QString, CameraRecord>> selected;
    for (const QString& key : order_) {
        auto found = store_.find(key);
        if (found != store_.end() && found->second.selected)
            selected.append({key, found->second});
    }
    return selected;
}

int CameraList::OrderCount() const {
    std::lock_guard guard(lock_);
    return static_cast<int>(order_.size());
}

// An out-of-range index gives an empty string.
QString CameraList::OrderKeyAt(int index) const {
    std::lock_guard guard(lock_);
    return index >= 0 && index < order_.size() ? order_[index] : QString();
}

QList<QString> CameraList::OrderKeys() const {
    std::lock_guard guard(lock_);
    return order_;
}
