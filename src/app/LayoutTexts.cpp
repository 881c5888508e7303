#include "app/LayoutTexts.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringList>

#include "platform/Paths.h"

namespace {

QString DecodeProfile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

QString WithoutEnclosingQuotes(const QString& value) {
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
        return value.mid(1, value.size() - 2);
    return value;
}

}  // namespace

QString LayoutFileName(int languageId) {
    switch (languageId) {
        case 1028:
            return QStringLiteral("Layout_CH.ini");
        case 2052:
            return QStringLiteral("Layout_CN.ini");
        default:
            return QStringLiteral("Layout_EN.ini");
    }
}

QString LayoutFilePath(int languageId) { return ExeDirectory() + LayoutFileName(languageId); }

QString ReadProfileText(const QString& filePath, const QString& section, const QString& key,
                        const QString& defaultText) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return defaultText;
    const QString text = DecodeProfile(file.readAll());

    bool inSection = false;
    for (const QStringView rawLine : QStringTokenizer(text, u'\n')) {
        const QString line = rawLine.toString().trimmed();  // also drops a CR of CR LF
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        return WithoutEnclosingQuotes(line.mid(equals + 1).trimmed()).left(LAYOUT_TEXT_MAX_CHARS);
    }
    return defaultText;
}

QString LayoutText(int languageId, const QString& section, const QString& key,
                   const QString& defaultText) {
    return ReadProfileText(LayoutFilePath(languageId), section, key, defaultText);
}
