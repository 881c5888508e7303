/*
 * Adapts the core's row model to Qt's table-model interface. Reads go straight to the referenced
 * row model, and the view's edits go to the page's handlers or else to the row model. The row
 * model's change notices become Qt's begin/end, dataChanged and layout signals. Each ABOUT_TO_
 * notice is expected before its matching notice.
 */
#include "ui/controls/RowTableModel.h"

#include <QColor>

#include "app/LayoutTexts.h"

RowTableModel::RowTableModel(RowModel& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
    // The listener captures `this`, so the destructor clears it again before the model goes away.
    rows_.SetChangeListener([this](const RowChange& change) { OnRowChange(change); });
}

RowTableModel::~RowTableModel() { rows_.SetChangeListener(nullptr); }

void RowTableModel::SetEditHandlers(CheckHandler onCheck, TextHandler onText) {
    onCheck_ = std::move(onCheck);
    onText_ = std::move(onText);
}

void RowTableModel::SetHeaderTexts(const QStringList& texts) {
    headers_ = texts;
    // With no columns the range would end at -1, so no signal is sent. Headers past the list's end
    // read as empty text in headerData.
    if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void RowTableModel::SetAccessibleTexts(const QString& selectText, CellKind nameKind,
                                       const QString& prompt) {
    selectText_ = selectText;
    nameKind_ = nameKind;
    prompt_ = prompt;
    // Open editors take the new names and prompt (a language change).
    if (rowCount() > 0 && columnCount() > 0)
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.RowCount();
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.ColumnCount();
}

// Rejects indexes of another model and indexes past the current size, which a view may still hold
// after rows were removed.
bool RowTableModel::IsCell(const QModelIndex& index) const {
    return index.isValid() && index.model() == this && index.row() < rowCount() &&
           index.column() < columnCount();
}

bool RowTableModel::IsCheckColumn(const QModelIndex& index) const {
    return rows_.ColumnKind(index.column()) == CellKind::CHECK_STATE;
}

QVariant RowTableModel::data(const QModelIndex& index, int role) const {
    if (!IsCell(index)) return QVariant();
    const int row = index.row(), column = index.column();
    switch (role) {
        case Qt::DisplayRole:
            // An in-place editor shows the value; the cell beneath stays empty.
            return rows_.IsEditable(row, column) ? QString() : rows_.ColumnText(row, column);
        case Qt::EditRole:
            return rows_.CellText(row, rows_.ColumnKind(column));
        case Qt::CheckStateRole:
            if (IsCheckColumn(index)) return rows_.IsChecked(row) ? Qt::Checked : Qt::Unchecked;
            return QVariant();
        case Qt::AccessibleTextRole: {
            const QString name = rows_.CellText(row, nameKind_);
            // Example: with selectText "Select %s" and the name "A", the tick cell reads "Select
            // A". With an empty selectText a tick cell is treated like any other cell.
            if (IsCheckColumn(index) && !selectText_.isEmpty())
                return FillPlaceholder(selectText_, u"%s", name);
            if (rows_.IsEditable(row, column)) return name;
            return QVariant();
        }
        case Qt::AccessibleDescriptionRole:
            if (rows_.IsEditable(row, column)) return prompt_;
            return QVariant();
        case Qt::BackgroundRole:
            if (rows_.IsHighlighted(row)) return QColor::fromRgb(HIGHLIGHT);
            return QVariant();
        default:
            return QVariant();
    }
}

QVariant RowTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QVariant();
    return section >= 0 && section < headers_.size() ? headers_[section] : QString();
}

Qt::ItemFlags RowTableModel::flags(const QModelIndex& index) const {
    if (!IsCell(index)) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (IsCheckColumn(index)) flags |= Qt::ItemIsUserCheckable;
    if (rows_.IsEditable(index.row(), index.column())) flags |= Qt::ItemIsEditable;
    return flags;
}

bool RowTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!IsCell(index)) return false;
    const int row = index.row();
    // The tick is reported by checkChanged whether the handler or the row model took it, and true
    // is returned either way. No dataChanged is sent here, so the cell repaints only when the row
    // model reports a change.
    if (role == Qt::CheckStateRole && IsCheckColumn(index)) {
        const bool checked = value.value<Qt::CheckState>() == Qt::Checked;
        if (onCheck_)
            onCheck_(row, checked);
        else
            rows_.SetChecked(row, checked);
        Q_EMIT checkChanged(row);
        return true;
    }
    // Only cells the row model calls editable accept text. Any other role or cell returns false
    // and changes nothing.
    if (role == Qt::EditRole && rows_.IsEditable(row, index.column())) {
        const CellKind kind = rows_.ColumnKind(index.column());
        if (onText_)
            onText_(row, kind, value.toString());
        else
            rows_.SetCell(row, kind, value.toString());
        Q_EMIT cellEdited(row, index.column());
        return true;
    }
    return false;
}

void RowTableModel::sort(int column, Qt::SortOrder order) {
    // An out-of-range column is ignored. The order reaches the row model as a bool, true for
    // ascending.
    if (column >= 0 && column < columnCount()) rows_.Sort(column, order == Qt::AscendingOrder);
}

void RowTableModel::OnRowChange(const RowChange& change) {
    using Type = RowChange::Type;
    switch (change.type) {
        case Type::ABOUT_TO_INSERT:
            beginInsertRows(QModelIndex(), change.first, change.last);
            break;
        case Type::INSERTED:
            endInsertRows();
            break;
        case Type::ABOUT_TO_REMOVE:
            beginRemoveRows(QModelIndex(), change.first, change.last);
            break;
        case Type::REMOVED:
            endRemoveRows();
            break;
        case Type::CHANGED:
            // A column below zero marks whole rows: rows 2 to 4 of a five-column list send
            // dataChanged from (2,0) to (4,4).
            if (change.column >= 0)
                Q_EMIT dataChanged(index(change.first, change.column),
                                   index(change.last, change.column));
            else if (columnCount() > 0)
                Q_EMIT dataChanged(index(change.first, 0), index(change.last, columnCount() - 1));
            break;
        case Type::ABOUT_TO_REORDER:
            Q_EMIT layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
            break;
        case Type::REORDERED:
            // Persistent indexes are moved before layoutChanged, so the view finds selections and
            // editors on their new rows when it lays itself out again.
            MoveIndexesAfterSort();
            Q_EMIT layoutChanged({}, QAbstractItemModel::VerticalSortHint);
            break;
        case Type::ABOUT_TO_RESET:
            beginResetModel();
            break;
        case Type::RESET:
            endResetModel();
            break;
    }
}

// Selections and open editors move with their rows.
void RowTableModel::MoveIndexesAfterSort() {
    // before[row] is read as the old row now standing at `row`, and `now` inverts it. For example,
    // before {2,0,1} gives now {1,2,0}, so an index on old row 0 moves to row 1.
    const std::vector<int>& before = rows_.LastSortOrder();
    std::vector<int> now(before.size());
    for (size_t row = 0; row < before.size(); ++row) now[before[row]] = static_cast<int>(row);
    const QModelIndexList old = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(old.size());
    for (const QModelIndex& index : old) {
        // An index whose row falls outside the recorded order is replaced by an invalid index,
        // which drops it.
        const bool known = index.row() >= 0 && static_cast<size_t>(index.row()) < now.size();
        moved.append(known ? this->index(now[index.row()], index.column()) : QModelIndex());
    }
    changePersistentIndexList(old, moved);
}
