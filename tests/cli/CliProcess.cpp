/*
 * Runs the command-line program at FUT_CLI_PATH as a child process, so tests can check its exit
 * code, stdout and stderr. The child inherits a cleaned environment, gets immediate end of input
 * on stdin, and can be dropped to another user if RunAs is called before Start. Once Start has
 * run, a test can wait for stderr text, interrupt or kill the child, and then Finish. Stderr is
 * collected in err_ as it is read, so the text WaitForStderr consumed still appears in the result.
 */
#include "CliProcess.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QProcessEnvironment>

CliProcess::~CliProcess() {
    // A child still running when the object is destroyed is killed and waited for, so a failing
    // test does not leave the program behind.
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void CliProcess::Start(const QStringList& arguments, const QMap<QString, QString>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name :
         {"FWUP_PASSWORD", "FWUP_TIME_SCALE", "DBUS_SESSION_BUS_ADDRESS", "QT_LOGGING_RULES"})
        env.remove(QLatin1String(name));
    // The caller's values are inserted after the removals, so they take effect even for the
    // removed names.
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process_.setProcessEnvironment(env);
    process_.start(QStringLiteral(FUT_CLI_PATH), arguments);
    process_.waitForStarted(10000);
    // Closing the write channel gives the child end-of-file on stdin at once.
    process_.closeWriteChannel();
}

void CliProcess::RunAs(unsigned userId, unsigned groupId) {
    process_.setChildProcessModifier([userId, groupId] {
        // This runs in the child before exec. Supplementary groups and the group must be dropped
        // before the user changes, because afterwards the right to change them is gone.
        if (setgroups(0, nullptr) != 0 || setgid(groupId) != 0 || setuid(userId) != 0) _exit(126);
    });
}

QString CliProcess::ErrSoFar() {
    // Reading drains QProcess's buffer, so earlier text survives only in err_; all stderr reads
    // must go through here.
    err_ += QString::fromUtf8(process_.readAllStandardError());
    return err_;
}

bool CliProcess::WaitForStderr(const QString& text, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < timeoutMs) {
        // Text is checked before the process state, so output printed just before the program
        // ended still counts.
        if (ErrSoFar().contains(text)) return true;
        if (process_.state() == QProcess::NotRunning) return false;
        process_.waitForReadyRead(100);
    }
    return ErrSoFar().contains(text);
}

void CliProcess::Interrupt() { ::kill(static_cast<pid_t>(process_.processId()), SIGINT); }

void CliProcess::Kill() { ::kill(static_cast<pid_t>(process_.processId()), SIGKILL); }

CliResult CliProcess::Finish(int timeoutMs) {
    CliResult result;
    result.finished = process_.waitForFinished(timeoutMs);
    if (!result.finished) {
        process_.kill();
        process_.waitForFinished(5000);
    }
    // A program ended by a signal or a crash reports -1 instead of an exit code.
    result.exitCode = process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    result.out = QString::fromUtf8(process_.readAllStandardOutput());
    result.err = ErrSoFar();
    return result;
}

CliResult RunCli(const QStringList& arguments, const QMap<QString, QString>& environment,
                 int timeoutMs) {
    CliProcess process;
    process.Start(arguments, environment);
    return process.Finish(timeoutMs);
}

std::string Describe(const CliResult& result) {
    // For example, exit 2 that ended in time gives "exit 2" followed by the stdout and stderr
    // sections.
    return QStringLiteral("exit %1%2\n--- stdout:\n%3\n--- stderr:\n%4")
        .arg(result.exitCode)
        .arg(result.finished ? QString() : QStringLiteral(" (killed: did not end in time)"))
        .arg(result.out, result.err)
        .toStdString();
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject ParseObject(const QString& text) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    // EXPECT rather than ASSERT lets the test go on; after a parse error the returned object is
    // empty.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text.toStdString();
    return document.object();
}
