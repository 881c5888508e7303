/*
 * Lays rows out as left-justified columns and hands the text out in chunks. Stored rows (AddRow,
 * then Text or Print) and rows made on demand (PrintRows) both go through the static ForEachChunk,
 * which makes two passes: one over headers and rows to measure each column, one to write the
 * lines. Every row cell goes through EscapeControls: on AddRow for stored rows, each time a row is
 * made for PrintRows.
 */
#include "cli/TextTable.h"

#include <QLocale>
#include <algorithm>

#include "cli/Console.h"

namespace {

QStringList Escaped(const QStringList& cells) {
    QStringList escaped;
    for (const QString& cell : cells) escaped.append(EscapeControls(cell));
    return escaped;
}

}  // namespace

void TextTable::AddRow(const QStringList& cells) { rows_.push_back(Escaped(cells)); }

QString TextTable::Text() const {
    QString text;
    ForEachChunk([&](const QString& chunk) { text += chunk; });
    return text;
}

void TextTable::Print() const {
    ForEachChunk([](const QString& chunk) { PrintOut(chunk); });
}

void TextTable::PrintRows(const QStringList& headers, size_t count, const RowSource& row) {
    ForEachChunk(
        headers, count, [&](size_t index) { return Escaped(row(index)); },
        [](const QString& chunk) { PrintOut(chunk); });
}

void TextTable::ForEachChunk(const std::function<void(const QString&)>& out) const {
    ForEachChunk(
        headers_, rows_.size(), [this](size_t index) { return rows_[index]; }, out);
}

void TextTable::ForEachChunk(const QStringList& headers, size_t count, const RowSource& row,
                             const std::function<void(const QString&)>& out) {
    constexpr int LINES_PER_CHUNK = 4096;
    // The headers fix the column count: extra cells are ignored and missing ones print empty
    // through value(i).
    std::vector<qsizetype> widths(static_cast<size_t>(headers.size()), 0);
    const auto measure = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size() && i < headers.size(); ++i)
            widths[static_cast<size_t>(i)] =
                std::max(widths[static_cast<size_t>(i)], cells[i].size());
    };
    measure(headers);
    // The first pass; `row` is called again for every index in the second.
    for (size_t index = 0; index < count; ++index) measure(row(index));

    QString text;
    int lines = 0;
    const auto line = [&](const QStringList& cells) {
        QString joined;
        for (qsizetype i = 0; i < headers.size(); ++i) {
            const QString cell = cells.value(i);
            const bool last = i + 1 == headers.size();
            // Columns are two spaces apart: with a width of 4, "ab" becomes "ab" plus four spaces.
            // The last column is not padded.
            joined += last ? cell : cell.leftJustified(widths[static_cast<size_t>(i)] + 2);
        }
        while (joined.endsWith(u' ')) joined.chop(1);
        text += joined + QLatin1Char('\n');
        // `out` gets the text every 4096 lines, header included, and whatever is left at the end.
        if (++lines % LINES_PER_CHUNK == 0) {
            out(text);
            text.clear();
        }
    };
    line(headers);
    for (size_t index = 0; index < count; ++index) line(row(index));
    if (!text.isEmpty()) out(text);
}

QString ByteSizeText(qint64 bytes) {
    // C locale and IEC units with one decimal place.
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}
