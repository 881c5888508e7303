/*
 * Writes text to stdout or stderr as UTF-8, flushing after each write so results and progress
 * appear at once. Answers whether stdin or stderr is a terminal through isatty, and reads stderr's
 * width with ioctl.
 */
#include "cli/Console.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>

namespace {

void Write(FILE* stream, const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

}  // namespace

void PrintOut(const QString& text) { Write(stdout, text.toUtf8()); }

void PrintOutUtf8(const QByteArray& bytes) { Write(stdout, bytes); }

void PrintErr(const QString& text) { Write(stderr, text.toUtf8()); }

void PrintError(const QString& message) {
    PrintErr(QLatin1String(PROGRAM_NAME) + QStringLiteral(": ") + message + QLatin1Char('\n'));
}

bool StdinIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) == 1; }

int TerminalColumns() {
    winsize size{};
    // The ioctl fails when stderr is not a terminal, for example when it is redirected, and the
    // width is then 0.
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) != 0) return 0;
    return size.ws_col;
}
