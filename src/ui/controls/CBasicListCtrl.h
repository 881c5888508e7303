#pragma once

#include <QPointer>
#include <QTableView>

#include "app/RowModel.h"
#include "ui/controls/RowTableModel.h"

class ColumnWidths;
class CHeaderCtrlEx;
class CPromptEdit;
class ListItemDelegate;

// A page's list: rows with a check box, texts, a highlight, and in-place editors that stay open
// in the cells of the rows in view (a fleet of thousands gets no widget per row; what is typed
// goes to the model as it is typed, so an editor closed out of view loses nothing). Tab moves
// from control to control, never from cell to cell: from the list into its editors one row after
// another, and from the last editor on to the next control. The arrows move inside the list and
// Space ticks the current row.
class CBasicListCtrl : public QTableView {
    Q_OBJECT

public:
    explicit CBasicListCtrl(QWidget* parent = nullptr);

    // Shows the rows of a table model (kept by the caller) and opens the editors in view.
    void SetRowModel(RowTableModel* model);
    RowTableModel* RowModelOf() const { return model_; }
    CHeaderCtrlEx* Header() const { return header_; }
    // The columns' widths, fitted to their texts (null until SetColumns).
    void SetColumns(ColumnWidths* widths) { widths_ = widths; }
    ColumnWidths* Columns() const { return widths_; }
    // Arial of that size in points for the rows (the pages use 14).
    void SetListFont(int points);

    // The open editor of a row's cell of that kind, or null (also for a row out of view, and
    // until the event loop has run after the row was added).
    CPromptEdit* Editor(int row, CellKind kind) const;
    // What an editor holds: empty while it shows only its prompt; the stored text without one.
    QString EditorText(int row, CellKind kind) const;

Q_SIGNALS:
    // A row's check box changed (notice 555 with the row index).
    void checkChanged(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void updateGeometries() override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // Opens the editors of the editable cells in view and closes the others, except the one
    // holding the focus.
    void SyncEditors();
    void SyncEditorsSoon();
    // First and last row in the viewport; last < first when no row is in view.
    std::pair<int, int> RowsInView() const;
    // The editable cell after (or before) `from` in row then column order; from the first (or
    // last) cell when `from` is invalid. Invalid when there is none.
    QModelIndex NextEditableCell(const QModelIndex& from, bool forward) const;
    // Tab from an editor: the next row's editor, after the last one the next control; Shift+Tab
    // back to the previous editor, before the first one the list. Rows out of view are scrolled
    // to.
    void MoveToEditor(QWidget* from, bool forward);
    void LeaveForward();
    void OrderEditorsForTab();

    CHeaderCtrlEx* header_;
    ListItemDelegate* delegate_;
    QPointer<RowTableModel> model_;  // a model may go before its list
    ColumnWidths* widths_ = nullptr;
    bool editorsDue_ = false;
};
