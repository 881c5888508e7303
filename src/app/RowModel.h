#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "app/RowKeyIndex.h"

// The table behind a page's list: rows of typed cells, found, updated and sorted by cell kind
// rather than by column number. Plain data, no widget: the terminal reads it directly and the
// window wraps it in a table model.
//
// Contract for a wrapping table model:
// - One thread. The model, its page state and its wrapper live on the same thread; reports from
//   the managers reach the page state on that thread first.
// - Shape: the columns are fixed at construction (their kinds, in order). Every row has one cell
//   per column and may carry hidden cells after them (a key, a finished flag), never shown.
// - Display: ColumnText(row, column). A check cell shows no text; its state is IsChecked(row)
//   (only when HasCheckColumn()). A password cell shows "****" when the row's password is fixed,
//   otherwise it is edited in place (IsEditable) and its value is CellText(row, PASSWORD); a
//   row's PasswordNote, when set, is shown instead and not edited.
//   IsHighlighted(row) marks an up-to-date row (drawn with the highlight background).
// - Edits by the user go to the page state, not here: the state decides what a tick, a typed
//   password or a header click means and writes the model back (DownloadPageState::SetChecked,
//   SortByColumn; UpgradePageState::SetCameraChecked, SetCameraPassword, SortCameraList,
//   SortProgressList).
// - Changes: SetChangeListener receives every change, bracketed the way a table model must
//   announce it: AboutToInsert/Inserted (rows first..last), AboutToRemove/Removed, Changed (one
//   row; `column` is the changed column, or -1 for the whole row: hidden cells, highlight, fixed
//   password), AboutToReorder/Reordered (sort; LastSortOrder() maps the new rows to the old),
//   AboutToReset/Reset (every row cleared).
// - Sort(column, ascending) orders the rows by that column's cell as the list controls did: a
//   number column leaves the order as it is, addresses compare as dotted decimal numbers, every
//   other text by UTF-16 code units (letter case significant). Equal rows keep their order.

// Cell kinds; the numbers are the lists' own codes.
enum class CellKind : int {
    NONE = 0,
    NUMBER = 1,
    CAMERA_NAME = 2,
    ADDRESS = 3,  // an IPv4 address as text; sorted as dotted numbers
    CAMERA_KEY = 4,
    USER_NAME = 5,
    PASSWORD = 6,
    CURRENT_FIRMWARE = 7,
    LATEST_FIRMWARE = 9,
    MODEL = 10,
    DOWNLOAD_STATUS = 12,
    UPGRADE_STATUS = 13,
    CHECK_STATE = 14,  // "1" checked, "0" not
    SERIES_NAME = 15,
    FINISHED = 16,  // "1" once the camera's upgrade has ended
    ADDRESS_EDITOR = 17,
    NUMERIC_EDITOR = 18,
    TEXT_EDITOR = 19,
    PASSWORD_EDITOR = 20,
};

struct Cell {
    CellKind kind = CellKind::NONE;
    QString text;
};

struct RowChange {
    enum class Type {
        ABOUT_TO_INSERT,
        INSERTED,
        ABOUT_TO_REMOVE,
        REMOVED,
        CHANGED,
        ABOUT_TO_REORDER,
        REORDERED,
        ABOUT_TO_RESET,
        RESET,
    };
    Type type;
    int first = -1;
    int last = -1;
    int column = -1;
};

// The prompts an empty in-place editor shows; read back as an empty value.
inline const QString PASSWORD_PROMPT = QStringLiteral("<Enter password>");
inline const QString USER_NAME_PROMPT = QStringLiteral("<Enter username>");

class RowModel {
public:
    explicit RowModel(std::vector<CellKind> columns);

    int RowCount() const { return static_cast<int>(rows_.size()); }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    CellKind ColumnKind(int column) const;
    // The column of a kind, or -1 when the kind is not a column.
    int ColumnOf(CellKind kind) const;
    bool HasCheckColumn() const { return ColumnOf(CellKind::CHECK_STATE) >= 0; }

    // Appends a row: cells of a column kind fill that column (the others stay empty), any other
    // kind becomes a hidden cell (the first of each kind counts). Returns the row's index.
    int AppendRow(const std::vector<Cell>& cells);
    void RemoveRow(int row);
    void ClearRows();
    // False when the row already has a cell of that kind.
    bool AddHiddenCell(int row, CellKind kind, const QString& text);

    // Stores the text in the row's cell of that kind; nothing when the row has none.
    void SetCell(int row, CellKind kind, const QString& text);
    // The stored text of the row's cell of that kind; empty for a missing row or kind. An
    // editor's prompt reads as empty.
    QString CellText(int row, CellKind kind) const;
    bool HasCell(int row, CellKind kind) const;
    // What the column shows.
    QString ColumnText(int row, int column) const;
    bool IsEditable(int row, int column) const;

    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);
    bool IsHighlighted(int row) const;
    void SetHighlighted(int row, bool highlighted);
    // A fixed password shows "****" and is not edited (the camera logged in without one).
    bool IsPasswordFixed(int row) const;
    void SetPasswordFixed(int row, bool fixed);
    // A password cell given a note (an error that keeps every credential from the camera) shows
    // the note instead, fixed or not, and is not edited. An empty note removes it.
    QString PasswordNote(int row) const;
    void SetPasswordNote(int row, const QString& note);

    // The first row with a cell of that kind holding exactly the text; -1 when none. Found by
    // key: the first search for a kind indexes it, and the index follows appended rows.
    int FindRow(CellKind kind, const QString& text) const;

    // Negative, zero or positive as row `a` sorts before, with or after row `b` by the column.
    int CompareRows(int a, int b, int column) const;
    void Sort(int column, bool ascending);
    // After a sort: for each row, the index it had before (for moving selections along).
    const std::vector<int>& LastSortOrder() const { return lastSortOrder_; }
    // Number cells 1, 2, 3 ... from the top.
    void Renumber();

    void SetChangeListener(std::function<void(const RowChange&)> listener) {
        listener_ = std::move(listener);
    }

private:
    struct Row {
        std::vector<Cell> cells;  // the columns in order, then the hidden cells
        bool highlighted = false;
        bool passwordFixed = false;
        QString passwordNote;
    };

    const Cell* Find(int row, CellKind kind) const;
    Cell* Find(int row, CellKind kind);
    bool Valid(int row) const { return row >= 0 && row < RowCount(); }
    void Notify(RowChange::Type type, int first, int last, int column = -1);
    // Indexes the appended last row under each indexed kind.
    void IndexLastRow();
    void ForgetIndexes() { indexes_.clear(); }

    const std::vector<CellKind> columns_;
    // A deque: a vector of 150,000 rows, grown, moved them all into fresh memory within one row's
    // insertion (20 ms and more on the GUI thread).
    std::deque<Row> rows_;
    // Per kind searched so far: text to the first row holding it. Dropped by whatever moves rows
    // or changes an indexed cell, rebuilt by the next search.
    mutable std::map<CellKind, RowKeyIndex> indexes_;
    std::vector<int> lastSortOrder_;
    std::function<void(const RowChange&)> listener_;
};
