/*
 * Exposes an item view to assistive technology as a table. Each cell is an accessible interface
 * registered with Qt and kept in places_ by row and column. PlaceAt makes or reuses these cells,
 * while FollowModel watches the view's model so that row insertions and removals renumber or drop
 * kept cells, and other shape changes drop them all. Selection queries read the view's selection
 * model, and row or column selection goes through SelectLine, which refuses what the view's
 * behaviour and mode forbid.
 */
#include "ui/controls/ListAccessible.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QItemSelectionModel>
#include <algorithm>

#include "ui/controls/ListCellAccessible.h"

namespace {

constexpr int HEADER = ListCellAccessible::HEADER;

// Selects or unselects whole rows (or columns) from `first`, as the view's selection rules allow:
// a row-selecting view never selects a column and the other way round, and a single-selection
// view neither selects two nor leaves none.
bool SelectLine(QAbstractItemView& view, const QModelIndex& first, bool rows, bool select) {
    QItemSelectionModel* selection = view.selectionModel();
    const auto mode = view.selectionMode();
    // `across` is the behaviour that rules this line kind out: a row request fails in a
    // column-selecting view.
    const auto across = rows ? QAbstractItemView::SelectColumns : QAbstractItemView::SelectRows;
    const bool single = mode == QAbstractItemView::SingleSelection;
    // Single selection refuses an unselect, which would leave nothing selected, and refuses
    // item-wise views, where a whole line would select several cells.
    if (!selection || !first.isValid() || mode == QAbstractItemView::NoSelection ||
        view.selectionBehavior() == across ||
        (single && (!select || view.selectionBehavior() == QAbstractItemView::SelectItems)))
        return false;
    const auto line = rows ? QItemSelectionModel::Rows : QItemSelectionModel::Columns;
    // Single selection replaces the old choice rather than adding a second one.
    const auto command = !select  ? QItemSelectionModel::Deselect
                         : single ? QItemSelectionModel::ClearAndSelect
                                  : QItemSelectionModel::Select;
    selection->select(first, command | line);
    return true;
}

}  // namespace

ListAccessible::ListAccessible(QAbstractItemView* view)
    : QAccessibleWidget(view, QAccessible::Table) {}

// The kept cells are registered with Qt, so the table deletes them itself.
ListAccessible::~ListAccessible() { ForgetPlaces(); }

int ListAccessible::ChildIndex(int row, int column, int columns) {
    // One extra row and column come first and are passed to PlaceAt as -1: with 3 columns, cell
    // (0, 0) is child 5, and child 0 is row -1, column -1.
    return (row + 1) * (columns + 1) + column + 1;
}

QAbstractItemView* ListAccessible::View() const {
    return static_cast<QAbstractItemView*>(widget());
}

QAbstractItemModel* ListAccessible::Model() const { return View()->model(); }

int ListAccessible::rowCount() const {
    return Model() ? Model()->rowCount(View()->rootIndex()) : 0;
}

int ListAccessible::columnCount() const {
    return Model() ? Model()->columnCount(View()->rootIndex()) : 0;
}

int ListAccessible::childCount() const {
    // The extra row and column always count, so a model with no rows still has columns + 1
    // children.
    return Model() ? (rowCount() + 1) * (columnCount() + 1) : 0;
}

QAccessibleInterface* ListAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    const int width = columnCount() + 1;
    // This inverts ChildIndex: child 5 with 3 columns gives row 5 / 4 - 1 = 0 and column 5 % 4 - 1
    // = 0.
    return PlaceAt(index / width - 1, index % width - 1);
}

int ListAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto* place = dynamic_cast<const ListCellAccessible*>(child);
    // A cell from another table, or one that is no longer valid, is not a child.
    if (!place || !place->isValid() || place->table() != this) return -1;
    return ChildIndex(place->Row(), place->Column(), columnCount());
}

QAccessibleInterface* ListAccessible::childAt(int x, int y) const {
    // Screen coordinates are mapped into the viewport, where the view's item geometry lives.
    const QModelIndex index = View()->indexAt(View()->viewport()->mapFromGlobal(QPoint(x, y)));
    return index.isValid() ? PlaceAt(index.row(), index.column()) : nullptr;
}

QAccessibleInterface* ListAccessible::focusChild() const {
    QWidget* focused = QApplication::focusWidget();
    // A widget focused inside the view, such as an open editor, is reported before the current
    // cell.
    if (focused && focused != View() && View()->isAncestorOf(focused))
        return QAccessible::queryAccessibleInterface(focused);
    const QModelIndex current = View()->currentIndex();
    return current.isValid() ? PlaceAt(current.row(), current.column()) : nullptr;
}

void* ListAccessible::interface_cast(QAccessible::InterfaceType type) {
    // Only the table interface is added here; every other type goes to the widget's own handling.
    if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessibleInterface* ListAccessible::cellAt(int row, int column) const {
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount()) return nullptr;
    return PlaceAt(row, column);
}

// Registered with Qt when made, deleted through Qt when the row goes or the model changes shape:
// an interface handed out stays valid for exactly as long as its place exists.
QAccessibleInterface* ListAccessible::PlaceAt(int row, int column) const {
    // The model is checked on each lookup, so a view that got a new model drops the old cells
    // first.
    FollowModel();
    const auto kept = places_.constFind({row, column});
    // A kept cell is looked up by its id, so the same row and column return the same interface
    // until it is dropped.
    if (kept != places_.constEnd()) return QAccessible::accessibleInterface(kept.value());
    auto* place = new ListCellAccessible(View(), row, column);
    places_.insert({row, column}, QAccessible::registerAccessibleInterface(place));
    // lastKeptRow_ lets MoveRows skip changes that start past every kept cell.
    lastKeptRow_ = std::max(lastKeptRow_, row);
    return place;
}

void ListAccessible::FollowModel() const {
    QAbstractItemModel* model = Model();
    if (follower_ && model == followed_) return;
    // Following the model changes kept state, so constness is dropped, and the lambdas capture the
    // same non-const pointer.
    auto* self = const_cast<ListAccessible*>(this);
    self->ForgetPlaces();
    // Replacing follower_ destroys the old receiver, which disconnects every lambda from the
    // previous model.
    follower_ = std::make_unique<QObject>();
    followed_ = model;
    if (!model) return;
    QObject* receiver = follower_.get();
    QObject::connect(model, &QAbstractItemModel::rowsInserted, receiver,
                     [self](const QModelIndex& parent, int first, int last) {
                         // Only rows directly under the view's root shift the cells; changes under
                         // other parents are ignored.
                         if (parent == self->View()->rootIndex())
                             self->MoveRows(first, last - first + 1);
                     });
    QObject::connect(model, &QAbstractItemModel::rowsRemoved, receiver,
                     [self](const QModelIndex& parent, int first, int last) {
                         // Removal passes a negative count: removing rows 3 to 4 gives by = 3 - 4
                         // - 1 = -2.
                         if (parent == self->View()->rootIndex())
                             self->MoveRows(first, first - last - 1);
                     });
    // Rarer changes of shape or order drop every kept place.
    const auto forget = [self] { self->ForgetPlaces(); };
    QObject::connect(model, &QAbstractItemModel::modelReset, receiver, forget);
    QObject::connect(model, &QAbstractItemModel::layoutChanged, receiver, forget);
    QObject::connect(model, &QAbstractItemModel::rowsMoved, receiver, forget);
    QObject::connect(model, &QAbstractItemModel::columnsInserted, receiver, forget);
    QObject::connect(model, &QAbstractItemModel::columnsRemoved, receiver, forget);
    QObject::connect(model, &QAbstractItemModel::columnsMoved, receiver, forget);
}

// Rows from `from` on move by `by`; a removal (negative `by`) first drops the removed rows' places.
// Only kept places are visited, never the rows, and none for rows appended or removed after the
// last kept one (rows arrive at the end).
void ListAccessible::MoveRows(int from, int by) {
    // A change that starts after the last kept row moves nothing.
    if (from > lastKeptRow_) return;
    // The mark is rebuilt from the cells that survive.
    lastKeptRow_ = HEADER;
    QHash<Place, QAccessible::Id> moved;
    moved.reserve(places_.size());
    for (auto kept = places_.cbegin(); kept != places_.cend(); ++kept) {
        const auto [row, column] = kept.key();
        auto* place =
            static_cast<ListCellAccessible*>(QAccessible::accessibleInterface(kept.value()));
        // Ids whose interface is no longer registered are dropped from the map.
        if (!place) continue;
        // With from = 3 and by = -2, the cells of rows 3 and 4 are deleted and row 7 becomes row
        // 5.
        if (by < 0 && row >= from && row < from - by) {
            QAccessible::deleteAccessibleInterface(kept.value());
            continue;
        }
        const int now = row < from ? row : row + by;
        place->MoveToRow(now);
        moved.insert({now, column}, kept.value());
        lastKeptRow_ = std::max(lastKeptRow_, now);
    }
    // The renumbered map replaces the old one in one step, so keys never clash while cells move.
    places_.swap(moved);
}

void ListAccessible::ForgetPlaces() {
    for (const QAccessible::Id id : std::as_const(places_))
        QAccessible::deleteAccessibleInterface(id);
    places_.clear();
    lastKeptRow_ = HEADER;
}

int ListAccessible::selectedCellCount() const {
    const QItemSelectionModel* selection = View()->selectionModel();
    // This counts selected cells, not rows.
    return selection ? static_cast<int>(selection->selectedIndexes().size()) : 0;
}

QList<QAccessibleInterface*> ListAccessible::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    // Each selected cell gets its kept interface, which is made on demand.
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedIndexes())
            cells.append(PlaceAt(index.row(), index.column()));
    return cells;
}

QString ListAccessible::columnDescription(int column) const {
    return Model() ? Model()->headerData(column, Qt::Horizontal).toString() : QString();
}

QString ListAccessible::rowDescription(int row) const {
    return Model() ? Model()->headerData(row, Qt::Vertical).toString() : QString();
}

int ListAccessible::selectedColumnCount() const {
    return static_cast<int>(selectedColumns().size());
}

int ListAccessible::selectedRowCount() const { return static_cast<int>(selectedRows().size()); }

QList<int> ListAccessible::selectedColumns() const {
    QList<int> columns;
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedColumns())
            columns.append(index.column());
    return columns;
}

QList<int> ListAccessible::selectedRows() const {
    QList<int> rows;
    if (const QItemSelectionModel* selection = View()->selectionModel())
        for (const QModelIndex& index : selection->selectedRows()) rows.append(index.row());
    return rows;
}

bool ListAccessible::isColumnSelected(int column) const {
    const QItemSelectionModel* selection = View()->selectionModel();
    return selection && selection->isColumnSelected(column, View()->rootIndex());
}

bool ListAccessible::isRowSelected(int row) const {
    const QItemSelectionModel* selection = View()->selectionModel();
    return selection && selection->isRowSelected(row, View()->rootIndex());
}

bool ListAccessible::selectRow(int row) {
    // A row is selected through its first cell with the Rows flag, which extends the selection to
    // the whole row.
    return Model() && SelectLine(*View(), Model()->index(row, 0, View()->rootIndex()), true, true);
}

bool ListAccessible::unselectRow(int row) {
    return Model() && SelectLine(*View(), Model()->index(row, 0, View()->rootIndex()), true, false);
}

bool ListAccessible::selectColumn(int column) {
    // A column is selected through its cell in row 0 with the Columns flag.
    return Model() &&
           SelectLine(*View(), Model()->index(0, column, View()->rootIndex()), false, true);
}

bool ListAccessible::unselectColumn(int column) {
    return Model() &&
           SelectLine(*View(), Model()->index(0, column, View()->rootIndex()), false, false);
}
