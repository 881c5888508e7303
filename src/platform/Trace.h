#pragma once

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcTrace)

// Diagnostic trace lines ("RUVOzeverIriv - ..."). They go to the logging category and, once a
// file is set, are appended to it. Registered secrets are masked before anything is written.
void TraceLine(const QString& line);
void SetTraceFile(const QString& path);
// A password that must never reach a log: every occurrence is written as "****".
void RegisterTraceSecret(const QString& secret);

// Builds a line from the documented format with QString::asprintf and writes it.
template <typename... Args>
void Trace(const char* format, Args... args) {
    TraceLine(QString::asprintf(format, args...));
}
