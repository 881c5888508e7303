#pragma once

#include <QDate>
#include <QString>
#include <functional>

class QWidget;

// Asks where to save an upgrade report, with the window's file dialog opened without blocking
// (no nested event loop); `chosen` runs with the path once the user accepted. The dialog proposes
// "upgrade-report-<date>.csv" in the home folder.
void AskReportPath(QWidget* parent, int languageId, const QDate& date,
                   std::function<void(const QString& path)> chosen);
// Writes the CSV text; on failure tells the user with the layout file's message.
bool WriteReportFile(QWidget* parent, int languageId, const QString& path, const QString& csv);
// A text of the [HistoryDialog] section in the layout file of the language.
QString HistoryText(int languageId, const char* key);
