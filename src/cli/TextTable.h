#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// Text for the terminal: control characters (C0, DEL, C1), which a device could send in its name
// to forge lines or drive the terminal, are shown as "\xNN".
QString EscapeControls(const QString& text);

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
