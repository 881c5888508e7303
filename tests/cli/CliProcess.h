#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// What one run of firmware-upgrade-cli left behind.
struct CliResult {
    int exitCode = -1;
    bool finished = false;  // false: it did not end in time and was killed
    QString out;
    QString err;
};

// Runs firmware-upgrade-cli as a child process: stdin is an empty pipe (not a terminal), the
// environment is this process's without the variables the program reads (FWUP_PASSWORD,
// FWUP_TIME_SCALE, the session bus, logging rules) plus `environment`.
class CliProcess {
public:
    CliProcess() = default;
    ~CliProcess();
    CliProcess(const CliProcess&) = delete;
    CliProcess& operator=(const CliProcess&) = delete;

    void Start(const QStringList& arguments, const QMap<QString, QString>& environment = {});
    // Before Start: the program runs as this user and group, without supplementary groups
    // (needs root). A switch that fails ends the child with status 126.
    void RunAs(unsigned userId, unsigned groupId);
    // Waits until stderr contains `text`; false after `timeoutMs` or when the program ended.
    bool WaitForStderr(const QString& text, int timeoutMs);
    // Ctrl-C.
    void Interrupt();
    // kill -9: the program gets no chance to end anything.
    void Kill();
    CliResult Finish(int timeoutMs = 180000);
    QString ErrSoFar();

private:
    QProcess process_;
    QString err_;
};

// Start and Finish in one.
CliResult RunCli(const QStringList& arguments, const QMap<QString, QString>& environment = {},
                 int timeoutMs = 180000);

// For gtest messages.
std::string Describe(const CliResult& result);

// The whole file; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// A JSON object printed by the program; a parse error fails the test.
QJsonObject ParseObject(const QString& text);
