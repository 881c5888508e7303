/*
 * Lists the newest upgrade runs, up to MAX_RUNS, read once from the history file when the dialog
 * is built, as a read-only table whose row index is the index into runs_. Selecting a row enables
 * Save, which asks for a path and writes that run's outcomes as a CSV report.
 */
#include "ui/window/HistoryDialog.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ui/window/ReportFile.h"
#include "upgrade/UpgradeHistoryFile.h"

HistoryDialog::HistoryDialog(QWidget* parent, const QString& storageFolder, int languageId)
    : QDialog(parent),
      languageId_(languageId),
      runs_(RecentRuns(UpgradeHistoryFile(storageFolder), MAX_RUNS)),
      table_(new QTableWidget(this)),
      save_(new QPushButton(HistoryText(languageId, "SaveReportButton"), this)) {
    setWindowTitle(HistoryText(languageId, "Caption"));
    // The dialog deletes itself when closed, so the caller keeps no pointer to it.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(560, 380);

    table_->setColumnCount(4);
    table_->setHorizontalHeaderLabels(
        {HistoryText(languageId, "DateField"), HistoryText(languageId, "CamerasField"),
         HistoryText(languageId, "SucceededField"), HistoryText(languageId, "FailedField")});
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    table_->setAccessibleName(HistoryText(languageId, "Caption"));
    Fill();

    auto* close = new QPushButton(HistoryText(languageId, "CloseButton"), this);
    save_->setAccessibleName(save_->text());
    close->setAccessibleName(close->text());
    // Disabled until a row is selected; with no runs it stays disabled.
    save_->setEnabled(false);
    connect(table_, &QTableWidget::itemSelectionChanged, this,
            [this] { save_->setEnabled(table_->currentRow() >= 0); });
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(save_, &QPushButton::clicked, this, [this] {
        const int row = table_->currentRow();
        // The current row is read at the click and checked against runs_, since the two share
        // indices.
        if (row < 0 || row >= static_cast<int>(runs_.size())) return;
        // The run's local start date is handed to AskReportPath, and the chosen path is written by
        // SaveRunReport for the same row.
        AskReportPath(this, languageId_,
                      runs_[static_cast<size_t>(row)].started.toLocalTime().date(),
                      [this, row](const QString& path) { SaveRunReport(row, path); });
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(save_);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(buttons);
}

void HistoryDialog::Fill() {
    table_->setRowCount(static_cast<int>(runs_.size()));
    for (int row = 0; row < static_cast<int>(runs_.size()); ++row) {
        const HistoryRunSummary& run = runs_[static_cast<size_t>(row)];
        // Date and time in the locale's short format, local time; the cameras column is the number
        // of outcomes recorded for the run.
        const QStringList cells{QLocale().toString(run.started.toLocalTime(), QLocale::ShortFormat),
                                QString::number(run.outcomes.size()),
                                QString::number(run.succeeded), QString::number(run.failed)};
        for (int column = 0; column < cells.size(); ++column) {
            auto* item = new QTableWidgetItem(cells[column]);
            // Counts are right-aligned; the date column keeps the default alignment.
            if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            table_->setItem(row, column, item);
        }
    }
}

bool HistoryDialog::SaveRunReport(int row, const QString& path) {
    // An out-of-range row writes nothing and returns false.
    if (row < 0 || row >= static_cast<int>(runs_.size())) return false;
    return WriteReportFile(this, languageId_, path,
                           HistoryCsv(runs_[static_cast<size_t>(row)].outcomes));
}
