#include "cli/TextTable.h"

#include <QLocale>
#include <algorithm>

#include "cli/Console.h"

void TextTable::AddRow(const QStringList& cells) {
    QStringList escaped;
    for (const QString& cell : cells) escaped.append(EscapeControls(cell));
    rows_.push_back(escaped);
}

QString TextTable::Text() const {
    QString text;
    ForEachChunk([&](const QString& chunk) { text += chunk; });
    return text;
}

void TextTable::Print() const {
    ForEachChunk([](const QString& chunk) { PrintOut(chunk); });
}

void TextTable::ForEachChunk(const std::function<void(const QString&)>& out) const {
    constexpr int LINES_PER_CHUNK = 4096;
    std::vector<qsizetype> widths(static_cast<size_t>(headers_.size()), 0);
    const auto measure = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size() && i < headers_.size(); ++i)
            widths[static_cast<size_t>(i)] =
                std::max(widths[static_cast<size_t>(i)], cells[i].size());
    };
    measure(headers_);
    for (const QStringList& row : rows_) measure(row);

    QString text;
    int lines = 0;
    const auto line = [&](const QStringList& cells) {
        QString joined;
        for (qsizetype i = 0; i < headers_.size(); ++i) {
            const QString cell = cells.value(i);
            const bool last = i + 1 == headers_.size();
            joined += last ? cell : cell.leftJustified(widths[static_cast<size_t>(i)] + 2);
        }
        while (joined.endsWith(u' ')) joined.chop(1);
        text += joined + QLatin1Char('\n');
        if (++lines % LINES_PER_CHUNK == 0) {
            out(text);
            text.clear();
        }
    };
    line(headers_);
    for (const QStringList& row : rows_) line(row);
    if (!text.isEmpty()) out(text);
}

QString ByteSizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}
