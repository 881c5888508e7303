#include "cli/MacAddress.h"

#include <QRegularExpression>

QString NormalizeMac(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral("^[0-9A-Fa-f]{2}([:-]?)[0-9A-Fa-f]{2}(\\1[0-9A-Fa-f]{2}){4}$"));
    if (!pattern.match(text.trimmed()).hasMatch()) return QString();
    QString digits = text.trimmed();
    digits.remove(u':');
    digits.remove(u'-');
    return digits.toUpper();
}

bool SameMac(const QString& cameraKey, const QString& normalizedMac) {
    return !normalizedMac.isEmpty() && NormalizeMac(cameraKey) == normalizedMac;
}
