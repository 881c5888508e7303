#pragma once

#include <QMap>
#include <QString>

// Passwords for cameras, never from the command line: a password file (one password for every
// camera, or lines "MAC password" for single cameras, optionally with one line that is only a
// password for the rest), the environment variable FWUP_PASSWORD, or a prompt without echo.
class PasswordSource {
public:
    // Reads a password file. False with a message when it cannot be read or used.
    bool LoadFile(const QString& path, QString& error);
    // FWUP_PASSWORD, when set and not empty.
    void LoadEnvironment();
    // Parses the text of a password file (tests use it directly).
    bool Parse(const QString& text, QString& error);

    bool HasPassword() const { return !common_.isEmpty() || !perCamera_.isEmpty(); }
    // The password for a camera (MAC in NormalizeMac form); empty when there is none.
    QString PasswordFor(const QString& normalizedMac) const;
    void SetCommon(const QString& password) { common_ = password; }
    // Every password held, to keep them out of logs.
    QStringList All() const;

private:
    QString common_;
    QMap<QString, QString> perCamera_;
};

// Asks for a password on the terminal without echo; empty when interrupted or nothing was typed.
QString PromptPassword(const QString& prompt);
