#include "firmware/StorageNames.h"

#include <QUrl>

#include "firmware/FirmwareManager.h"

namespace {

// The store file, the temporary files its atomic save leaves beside it, and the trace log;
// compared without letter case, as on the file systems of the other platforms.
bool IsProgramFile(const QString& name) {
    const QLatin1StringView store(FirmwareManager::STORE_FILE_NAME);
    return name.compare(store, Qt::CaseInsensitive) == 0 ||
           name.startsWith(store + QLatin1Char('.'), Qt::CaseInsensitive) ||
           name.compare(QLatin1StringView(TRACE_LOG_NAME), Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsQuotableName(const QString& name) {
    for (const QChar c : name)
        if (c == QLatin1Char('"') || c.category() == QChar::Other_Control) return false;
    return true;
}

bool IsPlainFileName(const QString& name) {
    if (name.isEmpty() || name == QStringLiteral(".") || name == QStringLiteral("..")) return false;
    for (const QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')) return false;
    return IsQuotableName(name) && !IsProgramFile(name);
}

QString StorageFilePath(const QString& folder, const QString& name) {
    if (!IsPlainFileName(name)) return QString();
    return folder + QLatin1Char('/') + name;
}

QString ImageUrl(const QString& serverUrl, const QString& fileName) {
    return serverUrl + QLatin1Char('/') +
           QString::fromLatin1(QUrl::toPercentEncoding(fileName, "!$&'()*+,;=@"));
}
