/*
 * Writes one timestamped line per event to stderr, but only after EnableEventLog has been called;
 * until then LogEvent returns at once.
 */
#include "EventLog.h"

#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>

namespace camsim {
namespace {

std::atomic<bool> enabled{false};
// Set during static initialisation, so stamps count from program start.
const auto started = std::chrono::steady_clock::now();

}  // namespace

void EnableEventLog() { enabled = true; }

void LogEvent(const char* format, ...) {
    if (!enabled) return;
    char text[512];
    va_list arguments;
    va_start(arguments, format);
    // Messages longer than 511 characters are cut off.
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    // One call per line: lines of several threads do not mix.
    std::fprintf(stderr, "camsim %7lld ms: %s\n", static_cast<long long>(ms), text);
}

}  // namespace camsim
