#include "platform/MessagePump.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace {
std::mutex hookLock;
MessagePumpHook& Hook() {
    static MessagePumpHook hook;
    return hook;
}
}  // namespace

void SetMessagePump(MessagePumpHook hook) {
    std::lock_guard guard(hookLock);
    Hook() = std::move(hook);
}

void PumpMessages() {
    MessagePumpHook hook;
    {
        std::lock_guard guard(hookLock);
        hook = Hook();
    }
    if (hook)
        hook(500);
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
}
