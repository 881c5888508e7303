/*
 * Reads and edits hand-written INI text line by line. SplitLines cuts the text into lines and
 * drops carriage returns. Classify marks each line as a header or a name=value pair and notes
 * whether it lies in the settings' section. Find and Set work on that classification, and Set
 * rejoins every line it does not touch unchanged.
 */
#include "platform/SettingsFile.h"

#include <QRegularExpression>
#include <QStringList>

namespace SettingsFile {
namespace {

struct Line {
    bool topLevel = false;  // in the settings' own section
    bool header = false;
    QString name;  // empty: no value on this line
    QString value;
};

QStringList SplitLines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    // Drops the empty piece left by a final newline, so the newline Set appends does not add a
    // blank line on every write.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

std::vector<Line> Classify(const QStringList& lines) {
    std::vector<Line> classified;
    bool topLevel = true;
    for (const QString& raw : lines) {
        Line line;
        const QString trimmed = raw.trimmed();
        // Any bracketed line starts a section, and only [General] continues the settings' section;
        // after "[Other]", no line counts until a [General] appears.
        if (trimmed.startsWith(QLatin1Char('[')) && trimmed.endsWith(QLatin1Char(']'))) {
            topLevel = trimmed == QStringLiteral("[General]");
            line.header = true;
        } else if (!trimmed.startsWith(QLatin1Char(';')) && !trimmed.startsWith(QLatin1Char('#'))) {
            // Splits at the first '=': "url=a=b" gives the name url and the value a=b, and a line
            // that starts with '=' has no name.
            const qsizetype equals = raw.indexOf(QLatin1Char('='));
            if (equals > 0) {
                line.name = raw.left(equals).trimmed();
                line.value = raw.mid(equals + 1);
            }
        }
        line.topLevel = topLevel;
        classified.push_back(line);
    }
    return classified;
}

bool IsTypedForm(const QString& value) {
    // Matches QSettings' typed forms such as "@Variant(", meaning an @, letters and an opening
    // parenthesis at the very start.
    static const QRegularExpression typed(QStringLiteral("^@[A-Za-z]+\\("));
    return typed.match(value).hasMatch();
}

}  // namespace

std::optional<QString> Find(const QString& text, const QString& name) {
    std::optional<QString> found;
    for (const Line& line : Classify(SplitLines(text)))
        if (line.topLevel && !line.name.isEmpty() && line.name == name) found = line.value;
    // Only the last line naming the value counts, so a typed last value hides earlier plain ones.
    if (found && IsTypedForm(*found)) return std::nullopt;
    return found;
}

std::optional<QString> Set(const QString& text, const QString& name, const QString& value) {
    // A line break would split the value across lines, and reading it back would go wrong.
    if (value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))) return std::nullopt;
    QStringList lines = SplitLines(text);
    const std::vector<Line> classified = Classify(lines);
    const QString written = name + QLatin1Char('=') + value;
    qsizetype named = -1;
    qsizetype lastTopLevel = -1;  // last line of the settings' section
    for (size_t i = 0; i < classified.size(); ++i) {
        const Line& line = classified[i];
        if (!line.topLevel) continue;
        // Headers count, so a value can follow a bare [General]. Comments and blank lines do not
        // count, so a new value goes after the last value, ahead of any trailing comments.
        if (!line.name.isEmpty() || line.header) lastTopLevel = static_cast<qsizetype>(i);
        // The last line naming the value is replaced, matching Find; earlier duplicates stay as
        // they are.
        if (line.name == name) named = static_cast<qsizetype>(i);
    }
    if (named >= 0) {
        lines[named] = written;
    } else if (lastTopLevel >= 0) {
        lines.insert(lastTopLevel + 1, written);
    } else {
        // A new file, or one with other sections only: the settings get their own section.
        lines.append(QStringLiteral("[General]"));
        lines.append(written);
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

}  // namespace SettingsFile
