#pragma once

namespace camsim {

// With --verbose, one line on stderr per event the simulator saw (an HTTP request, a discovery
// datagram, an answer sent late or not at all), stamped with the milliseconds since the start:
// a test prints this log when it fails, to tell a slow or silent simulator from a faulty client.
void EnableEventLog();
void LogEvent(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace camsim
