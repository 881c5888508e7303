#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <vector>

#include "app/VisibleText.h"

// Rows of text in aligned columns, for the results printed on stdout. Cells are escaped.
class TextTable {
public:
    // Row `index` of a table whose rows are made on demand.
    using RowSource = std::function<QStringList(size_t index)>;

    explicit TextTable(const QStringList& headers) : headers_(headers) {}
    void AddRow(const QStringList& cells);
    QString Text() const;
    // The text to standard output a few thousand lines at a time: a table of 200,000 series
    // never exists as one string (nor as its UTF-8 copy).
    void Print() const;
    // Prints `count` rows made by `row` without keeping them: each row is made twice, once to
    // measure the columns and once to be printed. For reports of 200,000 rows, whose kept cells
    // would take tens of megabytes.
    static void PrintRows(const QStringList& headers, size_t count, const RowSource& row);

private:
    // The aligned lines of `count` escaped rows, handed to `out` a chunk at a time.
    static void ForEachChunk(const QStringList& headers, size_t count, const RowSource& row,
                             const std::function<void(const QString&)>& out);
    void ForEachChunk(const std::function<void(const QString&)>& out) const;

    QStringList headers_;
    std::vector<QStringList> rows_;
};

// "12.3 MiB" and the like.
QString ByteSizeText(qint64 bytes);
