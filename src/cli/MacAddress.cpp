/*
 * Turns user-typed MAC addresses into one canonical form of 12 capital hex digits, collects the
 * --mac values in that form, and compares a camera's key against an address by normalizing the key
 * the same way.
 */
#include "cli/MacAddress.h"

#include <QRegularExpression>

#include "cli/CommandLine.h"

QString NormalizeMac(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-]?)[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    if (!pattern.match(text.trimmed()).hasMatch()) return QString();
    QString digits = text.trimmed();
    digits.remove(u':');
    digits.remove(u'-');
    // For example, " aa-bb-cc-dd-ee-ff " is trimmed and becomes "AABBCCDDEEFF".
    return digits.toUpper();
}

bool ReadMacOption(CommandParser& command, QStringList& macs, int& status) {
    for (const QString& value : command.Parser().values(QStringLiteral("mac"))) {
        // Empty parts are skipped, so "a,,b" or a trailing comma adds nothing and gives no error.
        for (const QString& text : value.split(u',', Qt::SkipEmptyParts)) {
            const QString mac = NormalizeMac(text);
            if (mac.isEmpty()) {
                status = command.UsageError(
                    QStringLiteral("\"%1\" is not a MAC address (like 00:11:22:33:44:55)")
                        .arg(text));
                return false;
            }
            // Equal addresses written differently are kept once, in the order first seen.
            if (!macs.contains(mac)) macs.append(mac);
        }
    }
    return true;
}

bool SameMac(const QString& cameraKey, const QString& normalizedMac) {
    // An empty address never matches, even though an invalid key also normalizes to empty.
    return !normalizedMac.isEmpty() && NormalizeMac(cameraKey) == normalizedMac;
}
