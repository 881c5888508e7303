#pragma once

// Gives memory freed after a large piece of work (the merge of a catalogue of 200,000 series)
// back to the system. The C library keeps what a worker thread freed for that thread's later
// use, so the process would go on holding it while other threads allocate anew.
void ReturnFreedMemory();
