#pragma once

#include <QDateTime>
#include <cstdint>

// Every wait of seconds or minutes goes through a clock so that tests can run them scaled.
class IClock {
public:
    virtual ~IClock() = default;
    // Monotonic milliseconds, the tick count of the waits and throttles.
    virtual uint64_t TickMs() = 0;
    virtual void SleepMs(uint32_t ms) = 0;
    // Local wall-clock time, for the daily check.
    virtual QDateTime LocalNow() = 0;
};

// The real clock with the documented constants unchanged.
IClock& SystemClock();

// A clock whose time runs `factor` times faster than real time (factor 100: a 5 s wait takes 50 ms).
class ScaledClock : public IClock {
public:
    explicit ScaledClock(double factor);
    uint64_t TickMs() override;
    void SleepMs(uint32_t ms) override;
    QDateTime LocalNow() override;
    double Factor() const { return factor_; }

private:
    double factor_;
    uint64_t startRealMs_;
    QDateTime startWall_;
};
