#pragma once

#include <functional>

// Runs `onTerminate` on the GUI thread when the process receives SIGTERM (a log-out, a service
// manager), so that the program can end in order instead of losing its unsaved library.
void OnTerminationSignal(std::function<void()> onTerminate);
