/*
 * Reads layout texts and styles straight from a profile file on every call. The file is opened,
 * decoded according to its byte-order mark and scanned line by line for the first matching key
 * inside the named section, with no cache, so each read sees the file as it is now. A style read
 * parses the same kind of value into seven comma-separated fields. FillPlaceholder replaces one
 * placeholder with plain text.
 */
#include "app/LayoutTexts.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <climits>

#include "platform/DecimalText.h"
#include "platform/Paths.h"

namespace {

constexpr int STYLE_FIELDS = 7;

// The mark's bytes are skipped before decoding, so they never reach the first section name.
// Without a mark, the bytes are taken as UTF-8.
QString DecodeProfile(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringConverter::Utf16LE).decode(bytes.mid(2));
    if (bytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16BE).decode(bytes.mid(2));
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    return QString::fromUtf8(bytes);
}

// Only one matching pair is stripped: 'abc' gives abc, but 'abc" or a lone quote stays as written.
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

QString LayoutFilePathIn(int languageId, const QStringList& folders) {
    const QString name = LayoutFileName(languageId);
    for (const QString& folder : folders)
        if (QFileInfo::exists(folder + name)) return folder + name;
    // With an empty folder list, the bare file name comes back, relative to the working directory.
    return folders.isEmpty() ? name : folders.front() + name;
}

QString LayoutFilePath(int languageId) {
    return LayoutFilePathIn(languageId, {ExeDirectory(), InstalledDataDirectory()});
}

QString ReadProfileText(const QString& filePath, const QString& section, const QString& key,
                        const QString& defaultText) {
    QFile file(filePath);
    if (!file.open(QIODevice::ReadOnly)) return defaultText.left(LAYOUT_TEXT_MAX_CHARS);
    const QString text = DecodeProfile(file.readAll());

    bool inSection = false;
    for (const QStringView rawLine : QStringTokenizer(text, u'\n')) {
        const QString line = rawLine.toString().trimmed();  // also drops a CR of CR LF
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            // With no closing bracket the rest of the line is the name, so "[Main" still opens
            // section Main.
            const QString name = line.mid(1, close < 0 ? -1 : close - 1).trimmed();
            // Every header line resets inSection, so a key counts only inside a matching section.
            // A section that appears again is searched again, and the first matching line in the
            // whole file wins.
            inSection = name.compare(section, Qt::CaseInsensitive) == 0;
            continue;
        }
        if (!inSection) continue;
        // Lines without "=" are skipped. The key is everything before the first "=", so a value
        // may itself contain "=".
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0) continue;
        if (line.left(equals).trimmed().compare(key, Qt::CaseInsensitive) != 0) continue;
        return WithoutEnclosingQuotes(line.mid(equals + 1).trimmed()).left(LAYOUT_TEXT_MAX_CHARS);
    }
    return defaultText.left(LAYOUT_TEXT_MAX_CHARS);
}

QString LayoutText(int languageId, const QString& section, const QString& key,
                   const QString& defaultText) {
    return ReadProfileText(LayoutFilePath(languageId), section, key, defaultText);
}

LayoutStyle ParseLayoutStyle(QStringView value) {
    QList<QStringView> fields;
    // Qt::SkipEmptyParts makes ",," count as one separator. For example, "10,,20,30,40,1,9,Arial"
    // gives left 10, top 20, width 30, height 40, bold, size 9 and face Arial.
    for (const QStringView token : QStringTokenizer(value, u',', Qt::SkipEmptyParts)) {
        fields.append(token);
        if (fields.size() == STYLE_FIELDS) break;
    }
    // Pads with empty views so that a short value such as "5,6" still has seven fields to read.
    fields.resize(STYLE_FIELDS);
    LayoutStyle style;
    style.left = LeadingDecimal(fields[0]);
    style.top = LeadingDecimal(fields[1]);
    style.width = LeadingDecimal(fields[2]);
    style.height = LeadingDecimal(fields[3]);
    style.bold = LeadingDecimal(fields[4]) > 0;
    style.fontSize = static_cast<qint16>(LeadingDecimal(fields[5]));
    style.fontFace = fields[6].toString();
    return style;
}

// "Main.Style" gives "Main", and a name without a dot comes back whole.
QString TextSectionOf(const QString& styleSection) {
    return styleSection.section(u'.', 0, 0);
}

StyledText ReadLayoutStyle(const QString& filePath, const QString& styleSection,
                           const QString& key, const QString& defaultText) {
    StyledText entry;
    // Both reads get the same default, so a missing style entry is parsed from the default text.
    entry.style = ParseLayoutStyle(ReadProfileText(filePath, styleSection, key, defaultText));
    entry.text = ReadProfileText(filePath, TextSectionOf(styleSection), key, defaultText);
    return entry;
}

// Only the first occurrence is replaced, and the inserted value is not scanned again. A text
// without the placeholder comes back unchanged.
QString FillPlaceholder(QString text, QStringView placeholder, const QString& value) {
    const qsizetype at = text.indexOf(placeholder);
    if (at >= 0) text.replace(at, placeholder.size(), value);
    return text;
}
