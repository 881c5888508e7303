#include "ui/controls/RowTableModel.h"

#include <QColor>

RowTableModel::RowTableModel(RowModel& rows, QObject* parent)
    : QAbstractTableModel(parent), rows_(rows) {
    rows_.SetChangeListener([this](const RowChange& change) { OnRowChange(change); });
}

RowTableModel::~RowTableModel() { rows_.SetChangeListener(nullptr); }

void RowTableModel::SetHeaderTexts(const QStringList& texts) {
    headers_ = texts;
    if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int RowTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.RowCount();
}

int RowTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : rows_.ColumnCount();
}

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
    if (role == Qt::CheckStateRole && IsCheckColumn(index)) {
        rows_.SetChecked(row, value.value<Qt::CheckState>() == Qt::Checked);
        Q_EMIT checkChanged(row);
        return true;
    }
    if (role == Qt::EditRole && rows_.IsEditable(row, index.column())) {
        rows_.SetCell(row, rows_.ColumnKind(index.column()), value.toString());
        Q_EMIT cellEdited(row, index.column());
        return true;
    }
    return false;
}

void RowTableModel::sort(int column, Qt::SortOrder order) {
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
            if (change.column >= 0)
                Q_EMIT dataChanged(index(change.first, change.column),
                                   index(change.last, change.column));
            else if (columnCount() > 0)
                Q_EMIT dataChanged(index(change.first, 0), index(change.last, columnCount() - 1));
            break;
        // A sort moves rows without telling where: the view starts afresh, as after a clear.
        case Type::ABOUT_TO_REORDER:
        case Type::ABOUT_TO_RESET:
            beginResetModel();
            break;
        case Type::REORDERED:
        case Type::RESET:
            endResetModel();
            break;
    }
}
