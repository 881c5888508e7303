#pragma once

#include <QString>
#include <functional>

class StorageFolderLock;

// Runs `start` once the window holds the storage folder's writer lock: at once when no other
// program writes the library, otherwise after a notice ("in use by another program (pid N);
// waiting…") that stays until the lock is free. The window's thread never blocks: the lock is
// tried again on a timer. Closing the notice ends the program. `notice` gives the text for a
// holder's process id.
void StartWhenLibraryFree(StorageFolderLock& lock, std::function<QString(long long pid)> notice,
                          std::function<void()> start);
