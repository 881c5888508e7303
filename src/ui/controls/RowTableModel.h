#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>

#include "app/RowModel.h"

// A page list's rows (the core's row model) as a Qt table model. One per list, on the GUI
// thread. Texts, check boxes, the highlight and the in-place editors' values come from the row
// model; every change of the row model is announced as the view needs it.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Background of a highlighted (up-to-date) row.
    static constexpr QRgb HIGHLIGHT = 0xFFD9A600;  // RGB(217, 166, 0)

    explicit RowTableModel(RowModel& rows, QObject* parent = nullptr);
    ~RowTableModel() override;

    RowModel& Rows() { return rows_; }
    const RowModel& Rows() const { return rows_; }
    // Column headers, in column order (read by the page from its layout texts).
    void SetHeaderTexts(const QStringList& texts);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A tick sets the row's check cell ("1" or "0") and tells checkChanged; an editor's text is
    // stored in its cell and told by cellEdited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Through the row model's comparison.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // The check box of a row changed (the list's notice 555 with the row index).
    void checkChanged(int row);
    void cellEdited(int row, int column);

private:
    void OnRowChange(const RowChange& change);
    bool IsCell(const QModelIndex& index) const;
    bool IsCheckColumn(const QModelIndex& index) const;

    RowModel& rows_;
    QStringList headers_;
};
