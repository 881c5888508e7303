/*
 * Parses FWUP_TIME_SCALE once and caches the result. Only a factor other than 1 swaps the real
 * clock for one shared scaled clock.
 */
#include "app/FrontEndClock.h"

#include "platform/Clock.h"

double FrontEndTimeScale() {
    // Initialised once per process. A value that does not parse, or is zero or negative, gives 1,
    // so "abc" or "-2" keeps the real clock.
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("FWUP_TIME_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    return factor;
}

IClock& FrontEndClock() {
    if (FrontEndTimeScale() == 1.0) return SystemClock();
    static ScaledClock scaled(FrontEndTimeScale());
    return scaled;
}
