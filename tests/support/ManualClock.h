#pragma once

#include <QDateTime>
#include <atomic>
#include <cstdint>

#include "platform/Clock.h"

// A clock that moves only when the test says so: SleepMs and Advance add to its tick count at
// once. For throttles and waits whose timing a test must control exactly.
class ManualClock : public IClock {
public:
    explicit ManualClock(uint64_t startMs = 0) : nowMs_(startMs) {}

    uint64_t TickMs() override { return nowMs_.load(); }
    void SleepMs(uint32_t ms) override { nowMs_ += ms; }
    QDateTime LocalNow() override {
        return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addMSecs(static_cast<qint64>(TickMs()));
    }

    void Advance(uint64_t ms) { nowMs_ += ms; }
    void Set(uint64_t ms) { nowMs_ = ms; }

private:
    std::atomic<uint64_t> nowMs_;
};
