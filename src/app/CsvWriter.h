#pragma once

#include <QString>
#include <QStringList>

// Every CSV file the tool writes goes through here, because cells come from the network (camera
// names, versions) and the files are opened in spreadsheets:
// - a text cell that begins with "=", "+", "-" or "@" gets a leading apostrophe, so that no
//   spreadsheet runs it as a formula (a plain number such as -503 stays a number);
// - control characters other than the line break are written as "\xNN", never raw;
// - a cell with a comma, a quote or a line break is quoted, its quotes doubled (RFC 4180).
QString CsvCell(const QString& text);
// The cells joined by commas, ended by CR LF.
QString CsvLine(const QStringList& cells);
