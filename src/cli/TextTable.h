#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

#include "app/VisibleText.h"

// Rows of text in aligned columns, for the results printed on stdout. Cells are escaped.
class TextTable {
public:
    explicit TextTable(const QStringList& headers) : headers_(headers) {}
    void AddRow(const QStringList& cells);
    QString Text() const;
    // The text to standard output a few thousand lines at a time: a table of 200,000 series
    // never exists as one string (nor as its UTF-8 copy).
    void Print() const;

private:
    // The aligned lines, handed to `out` a chunk at a time.
    void ForEachChunk(const std::function<void(const QString&)>& out) const;

    QStringList headers_;
    std::vector<QStringList> rows_;
};

// "12.3 MiB" and the like.
QString ByteSizeText(qint64 bytes);
