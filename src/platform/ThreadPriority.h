#pragma once

// Lowers the calling thread's scheduling priority; the threads it starts afterwards inherit it.
// For bursts of network workers the window's thread must not wait behind: on a machine with two
// cores, a hundred runnable threads of equal priority hold it off the CPU for tens of
// milliseconds. False where the system refuses or cannot lower one thread alone.
bool LowerThisThreadsPriority();
