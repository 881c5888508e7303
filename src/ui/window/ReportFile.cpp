/*
 * Offers a save dialog for an upgrade report and writes the chosen file. Both take their texts
 * from the HistoryDialog section of the layout file. AskReportPath only opens the dialog and
 * returns at once, and the path reaches the caller's callback later. UpgradePage's callback passes
 * that path on to WriteReportFile, which reports a failure in a modal box.
 */
#include "ui/window/ReportFile.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"

QString HistoryText(int languageId, const char* key) {
    const QString section = QStringLiteral("HistoryDialog");
    const QString name = QLatin1String(key);
    return LayoutText(languageId, section, name, LayoutDefault(section, name, LayoutRead::First));
}

void AskReportPath(QWidget* parent, int languageId, const QDate& date,
                   std::function<void(const QString& path)> chosen) {
    // The ISO date puts the year first in the name, so saved reports sort by date in a folder
    // listing.
    const QString name = QStringLiteral("upgrade-report-%1.csv").arg(date.toString(Qt::ISODate));
    auto* dialog = new QFileDialog(parent, HistoryText(languageId, "SaveReportTitle"),
                                   QDir::home().filePath(name), QStringLiteral("CSV (*.csv)"));
    dialog->setObjectName(QStringLiteral("reportPathDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("csv"));
    // open() returns before the user answers, so nothing here can delete the dialog;
    // WA_DeleteOnClose frees it when it closes.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The parent is the connection's context: if the parent is destroyed first, the connection
    // goes with it and chosen never runs. A cancelled dialog emits no fileSelected and calls
    // nothing.
    QObject::connect(dialog, &QFileDialog::fileSelected, parent,
                     [chosen = std::move(chosen)](const QString& path) { chosen(path); });
    dialog->open();
}

bool WriteReportFile(QWidget* parent, int languageId, const QString& path, const QString& csv) {
    QFile file(path);
    // A byte-order mark: spreadsheets then read the names in Chinese and other scripts right.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write("\xEF\xBB\xBF" + csv.toUtf8()) > 0 && file.flush();
    if (!written) {
        // The box is titled with the parent's top-level window and blocks in exec until OK.
        QMessageBox box(QMessageBox::Warning, parent->window()->windowTitle(),
                        HistoryText(languageId, "ReportWriteError"), QMessageBox::Ok, parent);
        box.exec();
    }
    return written;
}
