#include "firmware/StorageNames.h"

bool IsQuotableName(const QString& name) {
    for (const QChar c : name)
        if (c == QLatin1Char('"') || c.unicode() < 0x20 || c.unicode() == 0x7F) return false;
    return true;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    // The program's own files in the storage folder are never image names.
    if (name.compare(QStringLiteral("firmware.xml"), Qt::CaseInsensitive) == 0 ||
        name.compare(QStringLiteral("trace.log"), Qt::CaseInsensitive) == 0)
        return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
    return IsQuotableName(name);
}

QString StorageFilePath(const QString& folder, const QString& name) {
    if (!IsPlainFileName(name)) return QString();
    return folder + QLatin1Char('/') + name;
}
