#pragma once

#include <functional>

// Waits on the window thread keep the window responsive by dispatching its events. Without a
// window the hook only sleeps for the given time.
using MessagePumpHook = std::function<void(int milliseconds)>;
void SetMessagePump(MessagePumpHook hook);
// Dispatches pending events for 500 ms (or sleeps when no window is installed).
void PumpMessages();
