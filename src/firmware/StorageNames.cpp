#include "firmware/StorageNames.h"

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':') ||
            c == QChar(0))
            return false;
    return true;
}

QString StorageFilePath(const QString& folder, const QString& name) {
    if (!IsPlainFileName(name)) return QString();
    return folder + QLatin1Char('/') + name;
}
