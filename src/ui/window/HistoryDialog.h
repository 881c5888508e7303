#pragma once

#include <QDialog>
#include <vector>

#include "app/UpgradeHistoryQuery.h"

class QPushButton;
class QTableWidget;

// The tray's "Upgrade history": the newest runs of both front ends (date, cameras, succeeded,
// failed), read-only; the selected run's report can be saved as CSV.
class HistoryDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int MAX_RUNS = 50;

    HistoryDialog(QWidget* parent, const QString& storageFolder, int languageId);

    QTableWidget* Runs() const { return table_; }
    QPushButton* SaveButton() const { return save_; }
    // The report of the run in `row` into `path`.
    bool SaveRunReport(int row, const QString& path);

private:
    void Fill();

    const int languageId_;
    std::vector<HistoryRunSummary> runs_;
    QTableWidget* table_;
    QPushButton* save_;
};
