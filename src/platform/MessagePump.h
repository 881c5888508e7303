#pragma once

#include <functional>

// Waits on the window thread keep the window responsive by dispatching its events. Without a
// window the hook only sleeps for the given time.
using MessagePumpHook = std::function<void(int milliseconds)>;
// Dispatches pending events through `hook` for 500 ms (or sleeps when there is no hook).
void PumpMessages(const MessagePumpHook& hook);
