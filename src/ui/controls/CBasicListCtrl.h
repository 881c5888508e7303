#pragma once

#include <QTableView>

#include "app/RowModel.h"

class ColumnWidths;
class CHeaderCtrlEx;
class CPromptEdit;
class ListItemDelegate;
class RowTableModel;

// A page's list: rows with a check box, texts, a highlight, and in-place editors that stay open
// in their cells. Tab moves from control to control, never from cell to cell: from the list into
// its editors one row after another, and from the last editor on to the next control. The arrows
// move inside the list and Space ticks the current row.
class CBasicListCtrl : public QTableView {
    Q_OBJECT

public:
    explicit CBasicListCtrl(QWidget* parent = nullptr);

    // Shows the rows of a table model (kept by the caller) and opens their editors.
    void SetRowModel(RowTableModel* model);
    RowTableModel* RowModelOf() const { return model_; }
    CHeaderCtrlEx* Header() const { return header_; }
    // The columns' widths, fitted to their texts (null until SetColumns).
    void SetColumns(ColumnWidths* widths) { widths_ = widths; }
    ColumnWidths* Columns() const { return widths_; }
    // Arial of that size in points for the rows (the pages use 14).
    void SetListFont(int points);

    // The open editor of a row's cell of that kind, or null.
    CPromptEdit* Editor(int row, CellKind kind) const;
    // What an editor holds: empty while it shows only its prompt; the stored text without one.
    QString EditorText(int row, CellKind kind) const;

Q_SIGNALS:
    // A row's check box changed (notice 555 with the row index).
    void checkChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void OpenEditors(int firstRow, int lastRow);
    void RefreshEditors(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    std::vector<QModelIndex> EditableCells() const;
    // Tab from an editor: the next row's editor, after the last one the next control; Shift+Tab
    // back to the previous editor, before the first one the list.
    void MoveToEditor(QWidget* from, bool forward);
    void LeaveForward();
    void OrderEditorsForTab();

    CHeaderCtrlEx* header_;
    ListItemDelegate* delegate_;
    RowTableModel* model_ = nullptr;
    ColumnWidths* widths_ = nullptr;
};
