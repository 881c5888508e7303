// The no-echo password prompt on the terminal.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "cli/Console.h"
#include "cli/Interrupt.h"
#include "cli/PasswordSource.h"

// Returns empty before printing anything when the terminal attributes of stdin cannot be read, as
// when stdin is not a terminal.
QString PromptPassword(const QString& prompt) {
    termios saved{};
    if (tcgetattr(STDIN_FILENO, &saved) != 0) return QString();
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // Echo is off, but ECHONL still echoes the Enter, so the cursor leaves the prompt line.
    quiet.c_lflag |= ECHONL;
    PrintErr(prompt);
    // TCSAFLUSH also drops input typed before the prompt appeared.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);

    // Polled, so that Ctrl-C (taken by the interrupt watcher) ends the prompt too.
    const int interruptsBefore = InterruptCount();
    QByteArray line;
    bool ended = false;
    while (!ended && InterruptCount() == interruptsBefore) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        // Each poll waits at most 100 ms, so the interrupt count is checked that often; timeouts
        // and poll errors just loop.
        if (poll(&input, 1, 100) <= 0) continue;
        char c = 0;
        // A failed read or end of input ends the line like Enter, and the text typed so far is
        // returned.
        if (read(STDIN_FILENO, &c, 1) != 1 || c == '\n') {
            ended = true;
            continue;
        }
        line.append(c);
    }
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
    // Interrupted: no Enter was echoed, so a newline is printed to leave the prompt line.
    if (!ended) {
        PrintErr(QStringLiteral("\n"));
        return QString();
    }
    return QString::fromUtf8(line);
}
