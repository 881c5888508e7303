/*
 * Provides one real clock for the whole process and a test clock that scales time. The scaled
 * clock takes the real monotonic time elapsed since it was built and multiplies it by the factor.
 * It divides each sleep by the factor, and it derives wall time from the wall time captured at
 * construction.
 */
#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace {

uint64_t RealTickMs() {
    using namespace std::chrono;
    return static_cast<uint64_t>(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

class RealClock : public IClock {
public:
    uint64_t TickMs() override { return RealTickMs(); }
    void SleepMs(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    QDateTime LocalNow() override { return QDateTime::currentDateTime(); }
};

}  // namespace

IClock& SystemClock() {
    static RealClock clock;
    return clock;
}

ScaledClock::ScaledClock(double factor)
    : factor_(factor > 0 ? factor : 1.0),
      startRealMs_(RealTickMs()),
      startWall_(QDateTime::currentDateTime()) {}

uint64_t ScaledClock::TickMs() {
    return static_cast<uint64_t>(static_cast<double>(RealTickMs() - startRealMs_) * factor_);
}

void ScaledClock::SleepMs(uint32_t ms) {
    // Microseconds keep the fraction: with factor 100, a 5 ms sleep becomes 50 µs, which a
    // millisecond duration would round to zero.
    std::this_thread::sleep_for(std::chrono::microseconds(
        static_cast<int64_t>(static_cast<double>(ms) * 1000.0 / factor_)));
}

QDateTime ScaledClock::LocalNow() {
    return startWall_.addMSecs(static_cast<qint64>(TickMs()));
}
