/*
 * Collects camera passwords from a password file or the FWUP_PASSWORD environment variable into
 * one common password and a map from normalized MAC address to password. Parse does the work for
 * files: LoadFile reads the file as UTF-8 and puts the path in front of Parse's error. PasswordFor
 * falls back to the common password for a MAC without an entry, and All lists every held password
 * so callers can keep them out of logs.
 */
#include "cli/PasswordSource.h"

#include <QFile>
#include <QRegularExpression>

#include "discovery/MacAddress.h"

bool PasswordSource::LoadFile(const QString& path, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error =
            QStringLiteral("cannot read the password file %1: %2").arg(path, file.errorString());
        return false;
    }
    if (!Parse(QString::fromUtf8(file.readAll()), error)) {
        error = QStringLiteral("password file %1: %2").arg(path, error);
        return false;
    }
    return true;
}

void PasswordSource::LoadEnvironment() {
    const QString password = qEnvironmentVariable("FWUP_PASSWORD");
    // An unset or empty variable leaves the common password as it was.
    if (!password.isEmpty()) common_ = password;
}

bool PasswordSource::Parse(const QString& text, QString& error) {
    // Splits a line into its first non-blank token and the rest, as in "00:11:22:33:44:55 secret";
    // a line of a single word does not match and is taken whole as the common password.
    static const QRegularExpression cameraLine(QStringLiteral("^(\\S+)\\s+(.+)$"));
    // Hexadecimal groups joined by ":" or "-", five or more of them: meant as a MAC address.
    static const QRegularExpression macAttempt(
        QStringLiteral("^[0-9A-Fa-f]+([:-][0-9A-Za-z]+){4,}$"));
    common_.clear();
    perCamera_.clear();
    bool commonSeen = false;
    int number = 0;
    // Blank lines are counted too, so error messages give the line number an editor shows.
    for (QString line : text.split(u'\n')) {
        ++number;
        // Accepts files with CRLF line ends.
        if (line.endsWith(u'\r')) line.chop(1);
        if (line.isEmpty()) continue;
        const QRegularExpressionMatch match = cameraLine.match(line);
        const QString mac = match.hasMatch() ? NormalizeMac(match.captured(1)) : QString();
        if (!mac.isEmpty()) {
            // Entries are compared in NormalizeMac form, so one camera written in two spellings
            // that normalize alike is still a duplicate.
            if (perCamera_.contains(mac)) {
                error = QStringLiteral("line %1 names %2 a second time")
                            .arg(number)
                            .arg(match.captured(1));
                return false;
            }
            perCamera_.insert(mac, match.captured(2));
            continue;
        }
        // A MAC-like token that NormalizeMac rejects is an error, rather than the whole line
        // silently becoming the common password.
        if (match.hasMatch() && macAttempt.match(match.captured(1)).hasMatch()) {
            error = QStringLiteral("line %1: \"%2\" is not a MAC address (like 00:11:22:33:44:55)")
                        .arg(number)
                        .arg(match.captured(1));
            return false;
        }
        // A password of its own, blanks included.
        if (commonSeen) {
            error =
                QStringLiteral("line %1 is a second password without a MAC address").arg(number);
            return false;
        }
        commonSeen = true;
        common_ = line;
    }
    // A file of only blank lines holds no password and is refused.
    if (!HasPassword()) {
        error = QStringLiteral("it holds no password");
        return false;
    }
    return true;
}

QString PasswordSource::PasswordFor(const QString& normalizedMac) const {
    // Without an entry this is common_, which may itself be empty.
    return perCamera_.value(normalizedMac, common_);
}

QStringList PasswordSource::All() const {
    QStringList all = perCamera_.values();
    if (!common_.isEmpty()) all.append(common_);
    return all;
}
