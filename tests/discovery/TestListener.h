#pragma once

#include <QList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "discovery/CameraFoundListener.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"

// Records every camera a search reports, stores it in a camera list as the camera control does,
// and notes calls that overlap (the handlers of one search must not) or come after `Close`.
class TestListener final : public ICameraFoundListener {
public:
    // Reports go into `sharedList` when given (two searches feeding one list), else into its own.
    explicit TestListener(CameraList* sharedList = nullptr)
        : list_(sharedList != nullptr ? *sharedList : ownList_) {}

    void OnCameraFound(const CameraRecord& record) override {
        if (closed_) ++callsAfterClose_;
        if (++inside_ > 1) ++overlaps_;
        list_.AddOrUpdate(record.macAddress, record);
        if (holdMs_ > 0) std::this_thread::sleep_for(std::chrono::milliseconds(holdMs_.load()));
        {
            std::lock_guard guard(lock_);
            records_.append(record);
        }
        --inside_;
    }

    QList<CameraRecord> Records() const {
        std::lock_guard guard(lock_);
        return records_;
    }
    // The last report of a key, or an empty record.
    CameraRecord Last(const QString& mac) const {
        std::lock_guard guard(lock_);
        for (auto it = records_.crbegin(); it != records_.crend(); ++it)
            if (it->macAddress == mac) return *it;
        return {};
    }
    int Count(const QString& mac) const {
        std::lock_guard guard(lock_);
        int n = 0;
        for (const CameraRecord& record : records_) n += record.macAddress == mac;
        return n;
    }
    CameraList& List() { return list_; }
    // Stays this long inside each call, so that calls which may overlap do.
    void HoldEachCall(int ms) { holdMs_ = ms; }
    void Close() { closed_ = true; }
    int Overlaps() const { return overlaps_; }
    int CallsAfterClose() const { return callsAfterClose_; }

private:
    mutable std::mutex lock_;
    QList<CameraRecord> records_;
    CameraList ownList_;
    CameraList& list_;
    std::atomic<int> holdMs_{0};
    std::atomic<int> inside_{0};
    std::atomic<int> overlaps_{0};
    std::atomic<bool> closed_{false};
    std::atomic<int> callsAfterClose_{0};
};
