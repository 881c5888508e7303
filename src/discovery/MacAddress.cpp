/*
 * Checks that text is a MAC address and rewrites it in one canonical spelling, which SameMac then
 * compares.
 */
#include "discovery/MacAddress.h"

#include <QRegularExpression>

QString NormalizeMac(const QString& text) {
    // The back-reference makes the other five separators repeat the first: " aa-bb-cc-dd-ee-ff "
    // becomes "AA:BB:CC:DD:EE:FF", while "aa:bb-cc-dd-ee-ff" is refused.
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-]?)[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    const QString trimmed = text.trimmed();
    if (!pattern.match(trimmed).hasMatch()) return QString();
    QString digits = trimmed;
    digits.remove(u':');
    digits.remove(u'-');
    digits = digits.toUpper();
    QString mac;
    for (int pair = 0; pair < 6; ++pair) {
        if (pair > 0) mac.append(u':');
        mac.append(QStringView(digits).mid(pair * 2, 2));
    }
    return mac;
}

bool SameMac(const QString& a, const QString& b) {
    const QString normalized = NormalizeMac(a);
    return !normalized.isEmpty() && normalized == NormalizeMac(b);
}
