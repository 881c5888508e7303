/*
 * Starts a program with fork and execvp, sending its standard output and error into a file, and
 * tracks it by pid. Running reaps the child without blocking. Stop sends SIGTERM, polls Running
 * for up to 5 s, then SIGKILL.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <chrono>
#include <thread>
#include <vector>

ChildProcess::~ChildProcess() { Stop(); }

bool ChildProcess::Start(const QString& program, const QStringList& arguments,
                         const QString& outputFile) {
    // Stopping first keeps a second Start from leaving an earlier child running unreaped.
    Stop();
    outputFile_ = outputFile;
    // Everything the child needs is prepared before fork: after it only exec and plain calls.
    std::vector<QByteArray> storage{program.toLocal8Bit()};
    for (const QString& argument : arguments) storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& item : storage) argv.push_back(item.data());
    argv.push_back(nullptr);
    // O_CLOEXEC keeps this descriptor out of the new program, while the dup2 copies onto stdout
    // and stderr stay open.
    const int output = ::open(outputFile.toLocal8Bit().constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (output < 0) return false;
    const pid_t pid = ::fork();
    // If execvp returns, the child ends with _exit(127), which skips the parent's exit handlers.
    if (pid == 0) {
        ::dup2(output, STDOUT_FILENO);
        ::dup2(output, STDERR_FILENO);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(output);
    if (pid < 0) return false;
    pid_ = pid;
    return true;
}

bool ChildProcess::Running() {
    if (pid_ <= 0) return false;
    int status = 0;
    // Setting pid_ to -1 stops later calls from waiting on a pid that is already reaped.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

void ChildProcess::Stop() {
    if (!Running()) return;
    ::kill(pid_, SIGTERM);
    for (int step = 0; step < 500 && Running(); ++step)  // 5 s at most
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The blocking waitpid reaps the killed child.
    if (Running()) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
}

QString ChildProcess::Output() const {
    QFile file(outputFile_);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}
