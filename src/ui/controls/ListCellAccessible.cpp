/*
 * Answers accessibility queries for one place of a list view's grid by reading the view, its model
 * and its headers afresh on every call, so a kept place needs only its row and column to stay
 * correct. Cells resolve to a model index under the view's root index, while headers and the
 * corner resolve to the table view's header widgets and the model's header data. Parent and table
 * both come from the view's own accessible interface, and header links go through
 * ListAccessible::ChildIndex, so they land on the same kept children that the list hands out.
 */
#include "ui/controls/ListCellAccessible.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QTableView>

#include "ui/controls/ListAccessible.h"

ListCellAccessible::ListCellAccessible(QAbstractItemView* view, int row, int column)
    : view_(view), row_(row), column_(column) {}

// Only upper bounds are checked: HEADER (-1) is below any count, so headers and the corner stay
// valid as long as a model is set. With 3 columns, column_ 3 fails and column_ -1 passes.
bool ListCellAccessible::isValid() const {
    const QAbstractItemModel* model = view_ ? view_->model() : nullptr;
    return model && row_ < model->rowCount(view_->rootIndex()) &&
           column_ < model->columnCount(view_->rootIndex());
}

QWindow* ListCellAccessible::window() const {
    return view_ ? view_->window()->windowHandle() : nullptr;
}

QAccessibleInterface* ListCellAccessible::parent() const { return table(); }

QAccessibleInterface* ListCellAccessible::table() const {
    return QAccessible::queryAccessibleInterface(view_.data());
}

// Headers and the corner get an invalid index, which turns Editor, isSelected and the cell parts
// of state into no-ops for them.
QModelIndex ListCellAccessible::Index() const {
    if (!IsCell() || !view_ || !view_->model()) return QModelIndex();
    return view_->model()->index(row_, column_, view_->rootIndex());
}

// The view keeps its open editors (persistent or index widgets) by index: one hash look-up.
QWidget* ListCellAccessible::Editor() const {
    const QModelIndex index = Index();
    return index.isValid() ? view_->indexWidget(index) : nullptr;
}

// Only a QTableView has headers. A place whose column is HEADER (a row header, or the corner) uses
// the vertical header; a column header uses the horizontal one.
QHeaderView* ListCellAccessible::Header() const {
    const auto* table = qobject_cast<const QTableView*>(view_.data());
    if (!table) return nullptr;
    return column_ == HEADER ? table->verticalHeader() : table->horizontalHeader();
}

// The one child appears and disappears with the open editor, so the count is recomputed on each
// call rather than stored.
int ListCellAccessible::childCount() const { return Editor() ? 1 : 0; }

QAccessibleInterface* ListCellAccessible::child(int index) const {
    QWidget* editor = index == 0 ? Editor() : nullptr;
    return editor ? QAccessible::queryAccessibleInterface(editor) : nullptr;
}

int ListCellAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const QWidget* editor = Editor();
    return editor && child && child->object() == editor ? 0 : -1;
}

QAccessibleInterface* ListCellAccessible::childAt(int x, int y) const {
    QAccessibleInterface* editor = child(0);
    return editor && editor->rect().contains(x, y) ? editor : nullptr;
}

// Name falls back to the display data when the accessible text role is empty, while Description
// has no fallback. For a header the section is the other coordinate: place (HEADER, 2) reads
// headerData(2, Horizontal).
QString ListCellAccessible::text(QAccessible::Text t) const {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Description)) return QString();
    const QAbstractItemModel* model = view_->model();
    const int textRole =
        t == QAccessible::Name ? Qt::AccessibleTextRole : Qt::AccessibleDescriptionRole;
    QString value;
    if (IsCell()) {
        value = Index().data(textRole).toString();
        if (value.isEmpty() && t == QAccessible::Name) value = Index().data().toString();
    } else if (row_ != column_) {  // a header; the corner has no text
        const Qt::Orientation orientation = row_ == HEADER ? Qt::Horizontal : Qt::Vertical;
        const int section = row_ == HEADER ? column_ : row_;
        value = model->headerData(section, orientation, textRole).toString();
        if (value.isEmpty() && t == QAccessible::Name)
            value = model->headerData(section, orientation).toString();
    }
    return value;
}

// visualRect is in viewport coordinates, so it is shifted by the viewport's screen origin. A null
// rect is returned untranslated so that it stays recognisably null.
QRect ListCellAccessible::rect() const {
    if (!isValid()) return QRect();
    if (IsCell()) {
        const QRect cell = view_->visualRect(Index());
        if (cell.isNull()) return cell;
        return cell.translated(view_->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    const QHeaderView* header = Header();
    if (!header || row_ == column_) return QRect();
    const int section = row_ == HEADER ? column_ : row_;
    // Header sections are placed along the header's screen origin. A column header at viewport
    // position 120 with size 80, on a header at (300,200) that is 24 high, gives
    // QRect(420,200,80,24).
    const QPoint origin = header->mapToGlobal(QPoint(0, 0));
    const int position = header->sectionViewportPosition(section);
    const int size = header->sectionSize(section);
    return row_ == HEADER ? QRect(origin.x() + position, origin.y(), size, header->height())
                          : QRect(origin.x(), origin.y() + position, header->width(), size);
}

QAccessible::Role ListCellAccessible::role() const {
    if (IsCell()) return QAccessible::Cell;
    if (row_ == column_) return QAccessible::Pane;  // the corner
    return row_ == HEADER ? QAccessible::ColumnHeader : QAccessible::RowHeader;
}

// A cell scrolled out of the view's screen rectangle reports invisible even while the view is
// shown. "Focused" means the current index, not keyboard focus. Selectable and focusable are set
// only for items flagged selectable.
QAccessible::State ListCellAccessible::state() const {
    QAccessible::State state;
    if (!isValid()) return state;
    if (!IsCell()) {
        const QHeaderView* header = Header();
        state.invisible = !header || !header->isVisible();
        state.disabled = header && !header->isEnabled();
        return state;
    }
    const QModelIndex index = Index();
    const QItemSelectionModel* selection = view_->selectionModel();
    const QRect shown(view_->mapToGlobal(QPoint(0, 0)), view_->size());
    state.invisible = !view_->isVisible() || !shown.intersects(rect());
    state.selected = selection && selection->isSelected(index);
    state.focused = selection && selection->currentIndex() == index;
    const Qt::ItemFlags flags = index.flags();
    state.checkable = flags.testFlag(Qt::ItemIsUserCheckable);
    state.checked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
    if (flags.testFlag(Qt::ItemIsSelectable)) {
        state.selectable = true;
        state.focusable = true;
        state.multiSelectable = view_->selectionMode() == QAbstractItemView::MultiSelection;
        state.extSelectable = view_->selectionMode() == QAbstractItemView::ExtendedSelection;
    }
    return state;
}

// Only real cells expose the table-cell and action interfaces; headers and the corner answer as
// plain elements.
void* ListCellAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (!IsCell()) return nullptr;
    if (type == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return nullptr;
}

bool ListCellAccessible::isSelected() const {
    const QItemSelectionModel* selection = view_ ? view_->selectionModel() : nullptr;
    return selection && selection->isSelected(Index());
}

QList<QAccessibleInterface*> ListCellAccessible::columnHeaderCells() const {
    QAccessibleInterface* list = table();
    if (!list || !isValid()) return {};
    const int columns = view_->model()->columnCount(view_->rootIndex());
    // The header is fetched through the list rather than built here, so a screen reader sees the
    // same object it gets from the list's children.
    return {list->child(ListAccessible::ChildIndex(HEADER, column_, columns))};
}

QList<QAccessibleInterface*> ListCellAccessible::rowHeaderCells() const {
    QAccessibleInterface* list = table();
    if (!list || !isValid()) return {};
    const int columns = view_->model()->columnCount(view_->rootIndex());
    return {list->child(ListAccessible::ChildIndex(row_, HEADER, columns))};
}

QStringList ListCellAccessible::actionNames() const { return {toggleAction()}; }

void ListCellAccessible::doAction(const QString& action) {
    QAccessibleInterface* list = table();
    QAccessibleTableInterface* cells = list ? list->tableInterface() : nullptr;
    if (action != toggleAction() || !cells || !isValid()) return;
    // The action follows the view's selection behaviour. It toggles the whole row or column
    // through the list's table interface, or just this index when items are selected singly and
    // selection is on.
    switch (view_->selectionBehavior()) {
        case QAbstractItemView::SelectRows:
            isSelected() ? cells->unselectRow(row_) : cells->selectRow(row_);
            return;
        case QAbstractItemView::SelectColumns:
            isSelected() ? cells->unselectColumn(column_) : cells->selectColumn(column_);
            return;
        case QAbstractItemView::SelectItems:
            if (view_->selectionMode() != QAbstractItemView::NoSelection)
                view_->selectionModel()->select(Index(), QItemSelectionModel::Toggle);
            return;
    }
}
