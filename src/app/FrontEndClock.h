#pragma once

class IClock;

// The clock of every wait of the managers and searches, for either front end. A testing aid: the
// environment variable FWUP_TIME_SCALE (a number above 0) makes all of them run that many times
// faster, so that tests against simulated cameras need seconds instead of minutes. Unset, the real
// clock applies.
IClock& FrontEndClock();
// The factor in effect (1 for the real clock).
double FrontEndTimeScale();
