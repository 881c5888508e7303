#pragma once

#include <QByteArray>
#include <QString>

// Results go to stdout, messages and progress to stderr, both as UTF-8.
void PrintOut(const QString& text);
// Text that is UTF-8 already.
void PrintOutUtf8(const QByteArray& bytes);
void PrintErr(const QString& text);
// "firmware-upgrade-cli: <message>" on stderr.
void PrintError(const QString& message);

bool StdinIsTerminal();
bool StderrIsTerminal();
// Width of the terminal on stderr; 0 when unknown.
int TerminalColumns();

constexpr const char* PROGRAM_NAME = "firmware-upgrade-cli";
