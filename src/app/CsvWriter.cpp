/*
 * Turns arbitrary text into CSV cells and lines. Each cell has its line breaks unified and its
 * control characters escaped, gets an apostrophe if it looks like a formula, and is quoted when
 * needed; CsvLine does this to each cell and ends the line with CR LF.
 */
#include "app/CsvWriter.h"

#include <QRegularExpression>

#include "app/VisibleText.h"

namespace {

bool IsPlainNumber(const QString& text) {
    // "-503" and "-1.5" match and stay numbers; "-1e3", "+5" or "-" do not, so they get the
    // apostrophe.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return number.match(text).hasMatch();
}

}  // namespace

QString CsvCell(const QString& text) {
    // One kind of line break inside a cell; a lone CR would be a raw control character.
    QString cell = text;
    // CR LF is replaced first, so it becomes one line break rather than two.
    cell.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    cell.replace(u'\r', u'\n');
    cell = EscapeControls(cell, /*keepLineBreaks=*/true);
    static const QString formulaStarts = QStringLiteral("=+-@");
    if (!cell.isEmpty() && formulaStarts.contains(cell.front()) && !IsPlainNumber(cell))
        cell.prepend(u'\'');
    if (cell.contains(u',') || cell.contains(u'"') || cell.contains(u'\n')) {
        cell.replace(QStringLiteral("\""), QStringLiteral("\"\""));
        cell = u'"' + cell + u'"';
    }
    return cell;
}

QString CsvLine(const QStringList& cells) {
    QStringList written;
    written.reserve(cells.size());
    for (const QString& cell : cells) written.append(CsvCell(cell));
    return written.join(u',') + QStringLiteral("\r\n");
}
