/*
 * Picks the clock for the command line: the system clock, or a clock scaled by FWUP_TIME_SCALE
 * when that variable is a positive number other than 1.
 */
#include "cli/CliClock.h"

#include "platform/Clock.h"

double CliTimeScale() {
    static const double factor = [] {
        bool ok = false;
        const double value = qEnvironmentVariable("FWUP_TIME_SCALE").toDouble(&ok);
        return ok && value > 0 ? value : 1.0;
    }();
    return factor;
}

IClock& CliClock() {
    if (CliTimeScale() == 1.0) return SystemClock();
    static ScaledClock scaled(CliTimeScale());
    return scaled;
}
