/*
 * Keeps a page's rows in a deque, each row holding one cell per column in column order and then
 * any hidden cells, and finds a cell by its kind with a linear search. Every change to the rows is
 * wrapped in listener notifications, with an announcement before the change and a report after it.
 * FindRow builds one RowKeyIndex per searched kind on first use, and IndexLastRow extends it for
 * each appended row. Removing, clearing and sorting drop every index, and changing a cell drops
 * the index of that cell's kind. Sort sorts row indices rather than rows, then moves the rows
 * once, and keeps the index order for LastSortOrder.
 */
#include "app/RowModel.h"

#include <QStringList>
#include <algorithm>
#include <cstdint>

#include "platform/DecimalText.h"

namespace {

bool IsPasswordKind(CellKind kind) {
    return kind == CellKind::PASSWORD || kind == CellKind::PASSWORD_EDITOR;
}

// IsEditable can report an editable cell only for these kinds, so check, status and name cells are
// never edited in place.
bool IsEditorKind(CellKind kind) {
    switch (kind) {
        case CellKind::USER_NAME:
        case CellKind::PASSWORD:
        case CellKind::ADDRESS_EDITOR:
        case CellKind::NUMERIC_EDITOR:
        case CellKind::TEXT_EDITOR:
        case CellKind::PASSWORD_EDITOR:
            return true;
        default:
            return false;
    }
}

// An in-place editor that shows only its prompt holds nothing.
QString EditorValue(CellKind kind, const QString& text) {
    // Only an exact match with the prompt reads as empty, and only for these two kinds. A
    // PASSWORD_EDITOR cell is returned as stored.
    if (kind == CellKind::PASSWORD && text == PASSWORD_PROMPT) return QString();
    if (kind == CellKind::USER_NAME && text == USER_NAME_PROMPT) return QString();
    return text;
}

// Reduces a difference to -1, 0 or 1. Callers subtract in long long, so neither two ints nor two
// 32-bit address values can wrap around.
int Sign(long long difference) { return difference < 0 ? -1 : (difference > 0 ? 1 : 0); }

// Dotted decimal parts from left to right; a text with fewer parts sorts first on a tie.
int CompareDotted(const QString& a, const QString& b) {
    const QStringList left = a.split(u'.');
    const QStringList right = b.split(u'.');
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        const int order =
            Sign(static_cast<long long>(DecimalTextToInt(left[i])) - DecimalTextToInt(right[i]));
        if (order != 0) return order;
    }
    return Sign(static_cast<long long>(left.size()) - right.size());
}

uint32_t AddressValue(const QString& text) {
    uint32_t value = 0;
    const QStringList parts = text.split(u'.');
    for (int i = 0; i < 4; ++i)
        value =
            (value << 8) | static_cast<uint8_t>(i < parts.size() ? DecimalTextToInt(parts[i]) : 0);
    return value;
}

// ADDRESS cells compare by their dotted parts whatever their count, ADDRESS_EDITOR cells by the
// packed four-part value, and NUMERIC_EDITOR cells as integers. Every other kind compares with
// QString::compare after EditorValue, so a cell still showing its prompt sorts like an empty one.
int CompareCells(CellKind kind, const QString& a, const QString& b) {
    switch (kind) {
        case CellKind::ADDRESS:
            return CompareDotted(a, b);
        case CellKind::ADDRESS_EDITOR:
            return Sign(static_cast<long long>(AddressValue(a)) - AddressValue(b));
        case CellKind::NUMERIC_EDITOR:
            return Sign(static_cast<long long>(DecimalTextToInt(a)) - DecimalTextToInt(b));
        default:
            return Sign(QString::compare(EditorValue(kind, a), EditorValue(kind, b)));
    }
}

}  // namespace

RowModel::RowModel(std::vector<CellKind> columns) : columns_(std::move(columns)) {}

CellKind RowModel::ColumnKind(int column) const {
    // An out-of-range column reads as NONE, which ColumnText shows as empty and IsEditable
    // refuses.
    return column >= 0 && column < ColumnCount() ? columns_[column] : CellKind::NONE;
}

int RowModel::ColumnOf(CellKind kind) const {
    const auto it = std::find(columns_.begin(), columns_.end(), kind);
    // When a kind appears in more than one column, the first of those columns is returned.
    return it == columns_.end() ? -1 : static_cast<int>(it - columns_.begin());
}

void RowModel::Notify(RowChange::Type type, int first, int last, int column) {
    // Without a listener, changes happen silently.
    if (listener_) listener_(RowChange{type, first, last, column});
}

// Column cells come before hidden cells in each row, so a kind that is a column is always found in
// its column.
const Cell* RowModel::Find(int row, CellKind kind) const {
    if (!Valid(row)) return nullptr;
    const auto& cells = rows_[row].cells;
    const auto it = std::find_if(cells.begin(), cells.end(),
                                 [&](const Cell& cell) { return cell.kind == kind; });
    return it == cells.end() ? nullptr : &*it;
}

Cell* RowModel::Find(int row, CellKind kind) {
    // Shares the const search and casts the constness off the result, which points into this
    // non-const model.
    return const_cast<Cell*>(static_cast<const RowModel*>(this)->Find(row, kind));
}

int RowModel::AppendRow(const std::vector<Cell>& cells) {
    Row row;
    // Every column gets its cell first, so a cell's index in the row equals its column number,
    // which the column assignment below and CompareRows rely on.
    for (CellKind kind : columns_) row.cells.push_back(Cell{kind, QString()});
    // For a column kind given twice, the later text overwrites the earlier one. For a hidden kind,
    // the first cell is kept and later ones are ignored.
    for (const Cell& cell : cells) {
        const int column = ColumnOf(cell.kind);
        if (column >= 0)
            row.cells[column].text = cell.text;
        else if (std::none_of(row.cells.begin(), row.cells.end(),
                              [&](const Cell& held) { return held.kind == cell.kind; }))
            row.cells.push_back(cell);
    }
    // The index is taken before the push, so ABOUT_TO_INSERT names the position the row is about
    // to take.
    const int index = RowCount();
    Notify(RowChange::Type::ABOUT_TO_INSERT, index, index);
    rows_.push_back(std::move(row));
    // Runs before INSERTED, so a listener that calls FindRow already finds the new row in any
    // existing index.
    IndexLastRow();
    Notify(RowChange::Type::INSERTED, index, index);
    return index;
}

void RowModel::IndexLastRow() {
    const int row = RowCount() - 1;
    // Only kinds that have already been searched are extended. InsertIfAbsent leaves a text with
    // its earlier row, which keeps the first-row rule of FindRow.
    for (auto& [kind, index] : indexes_)
        if (const Cell* cell = Find(row, kind)) index.InsertIfAbsent(cell->text, row);
}

void RowModel::RemoveRow(int row) {
    if (!Valid(row)) return;
    Notify(RowChange::Type::ABOUT_TO_REMOVE, row, row);
    // Erasing shifts every later row up by one, which makes every stored row number after it
    // stale. The indexes are therefore dropped rather than adjusted.
    rows_.erase(rows_.begin() + row);
    ForgetIndexes();
    Notify(RowChange::Type::REMOVED, row, row);
}

void RowModel::ClearRows() {
    // A reset covers no row range, so first and last are -1.
    Notify(RowChange::Type::ABOUT_TO_RESET, -1, -1);
    rows_.clear();
    ForgetIndexes();
    Notify(RowChange::Type::RESET, -1, -1);
}

bool RowModel::AddHiddenCell(int row, CellKind kind, const QString& text) {
    // Refused when the kind already exists in the row, including when it is a column, which keeps
    // each kind to a single cell. The kind's index is dropped because the new cell may hold a text
    // at a row earlier than the one indexed.
    if (!Valid(row) || Find(row, kind)) return false;
    rows_[row].cells.push_back(Cell{kind, text});
    indexes_.erase(kind);
    Notify(RowChange::Type::CHANGED, row, row);
    return true;
}

void RowModel::SetCell(int row, CellKind kind, const QString& text) {
    Cell* cell = Find(row, kind);
    // Returns without notifying when the text is unchanged, which also keeps the kind's index.
    if (!cell || cell->text == text) return;
    cell->text = text;
    indexes_.erase(kind);
    // A hidden kind has no column, so ColumnOf gives -1 and the whole row is reported as changed.
    Notify(RowChange::Type::CHANGED, row, row, ColumnOf(kind));
}

QString RowModel::CellText(int row, CellKind kind) const {
    const Cell* cell = Find(row, kind);
    return cell ? EditorValue(kind, cell->text) : QString();
}

bool RowModel::HasCell(int row, CellKind kind) const { return Find(row, kind) != nullptr; }

QString RowModel::ColumnText(int row, int column) const {
    const CellKind kind = ColumnKind(column);
    // A check column shows no text. Its state is read through IsChecked.
    if (!Valid(row) || kind == CellKind::NONE || kind == CellKind::CHECK_STATE) return QString();
    // Precedence is the note, then "****" for a fixed password, then the cell text. A fixed row
    // that also has a note therefore shows the note.
    if (kind == CellKind::PASSWORD && !rows_[row].passwordNote.isEmpty())
        return rows_[row].passwordNote;
    if (kind == CellKind::PASSWORD && rows_[row].passwordFixed) return QStringLiteral("****");
    return CellText(row, kind);
}

bool RowModel::IsEditable(int row, int column) const {
    const CellKind kind = ColumnKind(column);
    if (!Valid(row) || !IsEditorKind(kind)) return false;
    // Only the password column can be locked, by a fixed password or a note. The other editor
    // kinds stay editable on any valid row.
    return !(kind == CellKind::PASSWORD &&
             (rows_[row].passwordFixed || !rows_[row].passwordNote.isEmpty()));
}

bool RowModel::IsChecked(int row) const {
    const Cell* cell = Find(row, CellKind::CHECK_STATE);
    // Only the exact text "1" counts. "0", any other text or a missing cell all read as unchecked.
    return cell && cell->text == QLatin1String("1");
}

void RowModel::SetChecked(int row, bool checked) {
    // Goes through SetCell, so nothing happens when the row has no check cell or the state is
    // already the same.
    SetCell(row, CellKind::CHECK_STATE, checked ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RowModel::IsHighlighted(int row) const { return Valid(row) && rows_[row].highlighted; }

void RowModel::SetHighlighted(int row, bool highlighted) {
    // Like the other flag setters, returns when unchanged and reports the whole row (column -1)
    // otherwise.
    if (!Valid(row) || rows_[row].highlighted == highlighted) return;
    rows_[row].highlighted = highlighted;
    Notify(RowChange::Type::CHANGED, row, row);
}

bool RowModel::IsPasswordFixed(int row) const { return Valid(row) && rows_[row].passwordFixed; }

void RowModel::SetPasswordFixed(int row, bool fixed) {
    if (!Valid(row) || rows_[row].passwordFixed == fixed) return;
    rows_[row].passwordFixed = fixed;
    Notify(RowChange::Type::CHANGED, row, row);
}

QString RowModel::PasswordNote(int row) const {
    return Valid(row) ? rows_[row].passwordNote : QString();
}

void RowModel::SetPasswordNote(int row, const QString& note) {
    if (!Valid(row) || rows_[row].passwordNote == note) return;
    rows_[row].passwordNote = note;
    Notify(RowChange::Type::CHANGED, row, row);
}

int RowModel::FindRow(CellKind kind, const QString& text) const {
    // try_emplace adds an empty index on the first search for a kind, which the mutable map allows
    // in a const method. Only that first search fills it.
    auto [it, absent] = indexes_.try_emplace(kind);
    RowKeyIndex& index = it->second;
    if (absent) {
        // Spreads capacity for every row over the shards, so the loop below causes no rehash.
        index.Reserve(RowCount());
        // Rows are scanned from the top and InsertIfAbsent keeps the first holder. Stored texts
        // are indexed as they are, so a cell showing its prompt is found by the prompt text, not
        // by an empty one.
        for (int row = 0; row < RowCount(); ++row)
            if (const Cell* cell = Find(row, kind)) index.InsertIfAbsent(cell->text, row);
    }
    return index.RowOf(text);
}

int RowModel::CompareRows(int a, int b, int column) const {
    // Invalid rows and columns compare as equal, so the stable sort leaves those rows in their
    // relative order.
    if (!Valid(a) || !Valid(b)) return 0;
    const auto& left = rows_[a].cells;
    const auto& right = rows_[b].cells;
    if (column < 0 || static_cast<size_t>(column) >= left.size() ||
        static_cast<size_t>(column) >= right.size())
        return 0;
    const CellKind kind = left[column].kind;
    // Number cells compare as equal, so sorting by the number column keeps the current order.
    if (kind == CellKind::NONE || kind == CellKind::NUMBER) return 0;
    return CompareCells(kind, left[column].text, right[column].text);
}

void RowModel::Sort(int column, bool ascending) {
    // Sorting indices leaves rows_ untouched while the comparator reads it, and the result doubles
    // as the map from new to old positions.
    std::vector<int> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Descending swaps the arguments instead of negating the result. Equal rows then give
        // false both ways, and stable_sort keeps their original order in either direction.
        return ascending ? CompareRows(a, b, column) < 0 : CompareRows(b, a, column) < 0;
    });
    Notify(RowChange::Type::ABOUT_TO_REORDER, -1, -1);
    std::deque<Row> sorted;
    // order[i] is the old index of new row i, so each row is moved once into its new place.
    for (int index : order) sorted.push_back(std::move(rows_[index]));
    rows_ = std::move(sorted);
    // Every row may have moved, so the stored row numbers no longer hold.
    ForgetIndexes();
    lastSortOrder_ = std::move(order);
    Notify(RowChange::Type::REORDERED, -1, -1);
}

void RowModel::Renumber() {
    // Goes through SetCell, so rows already holding their number send no change. Row 0 gets "1",
    // row 1 gets "2", and so on. A model without a NUMBER column changes nothing.
    for (int row = 0; row < RowCount(); ++row)
        SetCell(row, CellKind::NUMBER, QString::number(row + 1));
}
