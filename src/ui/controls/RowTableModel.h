#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QStringList>
#include <functional>

#include "app/RowModel.h"

// A page list's rows (the core's row model) as a Qt table model. One per list, on the GUI
// thread. Texts, check boxes, the highlight and the in-place editors' values come from the row
// model; every change of the row model is announced as the view needs it.
class RowTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    // Background of a highlighted (up-to-date) row.
    static constexpr QRgb HIGHLIGHT = 0xFFD9A600;  // RGB(217, 166, 0)

    // The rows must outlive the model.
    explicit RowTableModel(RowModel& rows, QObject* parent = nullptr);
    ~RowTableModel() override;

    RowModel& Rows() { return rows_; }
    const RowModel& Rows() const { return rows_; }
    // Column headers, in column order (read by the page from its layout texts).
    void SetHeaderTexts(const QStringList& texts);
    // What a screen reader calls a row's cells: the tick cell "Select <name>" (`selectText` with
    // its "%s"), an editor cell the row's name with the editor's prompt as description.
    void SetAccessibleTexts(const QString& selectText, CellKind nameKind, const QString& prompt);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Where the user's edits go: a page hands them to its page state, which decides and writes
    // the rows back. Without handlers a tick sets the row's check cell and a typed text its cell.
    using CheckHandler = std::function<void(int row, bool checked)>;
    using TextHandler = std::function<void(int row, CellKind kind, const QString& text)>;
    void SetEditHandlers(CheckHandler onCheck, TextHandler onText);

    // A tick goes to the check handler and is told by checkChanged; an editor's text goes to the
    // text handler and is told by cellEdited.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    // Through the row model's comparison.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

Q_SIGNALS:
    // The check box of a row changed (the list's notice 555 with the row index).
    void checkChanged(int row);
    void cellEdited(int row, int column);

private:
    void OnRowChange(const RowChange& change);
    void MoveIndexesAfterSort();
    bool IsCell(const QModelIndex& index) const;
    bool IsCheckColumn(const QModelIndex& index) const;

    RowModel& rows_;
    QStringList headers_;
    QString selectText_;
    CellKind nameKind_ = CellKind::NONE;
    QString prompt_;
    CheckHandler onCheck_;
    TextHandler onText_;
};
