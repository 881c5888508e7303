#pragma once

#include <sys/types.h>

#include <QString>
#include <QStringList>

// A child program for a test (a simulator, a third-party device). Started with fork and exec,
// which ThreadSanitizer follows (QProcess's own spawning confuses it). Its output goes to a file.
// The child gets SIGTERM, then SIGKILL, when it is stopped or the object ends.
class ChildProcess {
public:
    ChildProcess() = default;
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool Start(const QString& program, const QStringList& arguments, const QString& outputFile);
    bool Running();
    void Stop();
    QString Output() const;

private:
    pid_t pid_ = -1;
    QString outputFile_;
};
