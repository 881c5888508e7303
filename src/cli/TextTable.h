#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "app/VisibleText.h"

// Rows of text in aligned columns, for the results printed on stdout. Cells are escaped.
class TextTable {
public:
    explicit TextTable(const QStringList& headers) : headers_(headers) {}
    void AddRow(const QStringList& cells);
    QString Text() const;

private:
    QStringList headers_;
    std::vector<QStringList> rows_;
};

// "12.3 MiB" and the like.
QString ByteSizeText(qint64 bytes);
