#include "cli/TextTable.h"

#include <QLocale>
#include <algorithm>

void TextTable::AddRow(const QStringList& cells) {
    QStringList escaped;
    for (const QString& cell : cells) escaped.append(EscapeControls(cell));
    rows_.push_back(escaped);
}

QString TextTable::Text() const {
    std::vector<qsizetype> widths(static_cast<size_t>(headers_.size()), 0);
    const auto measure = [&](const QStringList& cells) {
        for (qsizetype i = 0; i < cells.size() && i < headers_.size(); ++i)
            widths[static_cast<size_t>(i)] =
                std::max(widths[static_cast<size_t>(i)], cells[i].size());
    };
    measure(headers_);
    for (const QStringList& row : rows_) measure(row);

    QString text;
    const auto line = [&](const QStringList& cells) {
        QString out;
        for (qsizetype i = 0; i < headers_.size(); ++i) {
            const QString cell = cells.value(i);
            const bool last = i + 1 == headers_.size();
            out += last ? cell : cell.leftJustified(widths[static_cast<size_t>(i)] + 2);
        }
        while (out.endsWith(u' ')) out.chop(1);
        text += out + QLatin1Char('\n');
    };
    line(headers_);
    for (const QStringList& row : rows_) line(row);
    return text;
}

QString ByteSizeText(qint64 bytes) {
    return QLocale::c().formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}
