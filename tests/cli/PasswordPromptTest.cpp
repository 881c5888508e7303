// The password prompt on a real pseudo-terminal: what is typed never comes back on the
// terminal, and the terminal echoes again afterwards.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "cli/PasswordSource.h"

namespace {

// A pseudo-terminal whose slave side stands in as standard input while the object lives.
class TerminalAsStdin {
public:
    TerminalAsStdin() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
        savedStdin_ = dup(STDIN_FILENO);
        if (slave_ >= 0 && savedStdin_ >= 0) dup2(slave_, STDIN_FILENO);
    }
    ~TerminalAsStdin() {
        if (savedStdin_ >= 0) {
            dup2(savedStdin_, STDIN_FILENO);
            close(savedStdin_);
        }
        if (slave_ >= 0) close(slave_);
        if (master_ >= 0) close(master_);
    }
    bool Ready() const { return master_ >= 0 && slave_ >= 0 && savedStdin_ >= 0; }
    bool Echoes() const {
        termios mode{};
        return tcgetattr(slave_, &mode) == 0 && (mode.c_lflag & ECHO) != 0;
    }
    // What a user types.
    void Type(const QByteArray& keys) const {
        ASSERT_EQ(write(master_, keys.constData(), static_cast<size_t>(keys.size())), keys.size());
    }
    // What the terminal showed so far.
    QByteArray Shown() const {
        fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
        QByteArray shown;
        char buffer[256];
        ssize_t n = 0;
        while ((n = read(master_, buffer, sizeof buffer)) > 0) shown.append(buffer, n);
        return shown;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    int savedStdin_ = -1;
};

TEST(PasswordPrompt, ReadsALineWithoutEchoOnATerminal) {
    TerminalAsStdin terminal;
    ASSERT_TRUE(terminal.Ready()) << "no pseudo-terminal";
    ASSERT_TRUE(terminal.Echoes());

    QString password;
    std::thread prompt([&] { password = PromptPassword(QStringLiteral("Password: ")); });
    // Typed only once the prompt has switched the echo off, as a user would after the prompt.
    bool quiet = false;
    for (int i = 0; i < 5000 && !quiet; ++i) {
        quiet = !terminal.Echoes();
        if (!quiet) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(quiet) << "the prompt left the echo on";
    terminal.Type("s3cr et\xc3\xa9\n");
    prompt.join();

    EXPECT_EQ(password, QStringLiteral("s3cr et\u00e9"));
    EXPECT_EQ(terminal.Shown(), QByteArray("\r\n"));  // only the line end is shown
    EXPECT_TRUE(terminal.Echoes());
}

}  // namespace
