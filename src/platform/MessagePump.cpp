/*
 * Waits 500 ms, through the hook when one is set, otherwise by sleeping.
 */
#include "platform/MessagePump.h"

#include <chrono>
#include <thread>

void PumpMessages(const MessagePumpHook& hook) {
    if (hook)
        hook(500);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}
