#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <memory>
#include <utility>

class QAbstractItemView;
class QAbstractItemModel;

// A page list as assistive technology reads it: a table named by its accessible name, with the
// children Qt's views count on in their focus and selection events (the corner, the column
// headers, then per row its row header and its cells) and the open editors as their cells'
// children. Cells are made when first asked for and kept by place; a row change moves or drops
// only the kept ones, so an untouched list of any length costs nothing per row.
class ListAccessible : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit ListAccessible(QAbstractItemView* view);
    ~ListAccessible() override;

    // The child index of a place of the grid (ListCellAccessible::HEADER for a header's).
    static int ChildIndex(int row, int column, int columns);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    // The current cell, or the editor (or other part of the list) that has the keyboard focus.
    QAccessibleInterface* focusChild() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override;
    int selectedCellCount() const override;
    QList<QAccessibleInterface*> selectedCells() const override;
    QString columnDescription(int column) const override;
    QString rowDescription(int row) const override;
    int selectedColumnCount() const override;
    int selectedRowCount() const override;
    int columnCount() const override;
    int rowCount() const override;
    QList<int> selectedColumns() const override;
    QList<int> selectedRows() const override;
    bool isColumnSelected(int column) const override;
    bool isRowSelected(int row) const override;
    bool selectRow(int row) override;
    bool selectColumn(int column) override;
    bool unselectRow(int row) override;
    bool unselectColumn(int column) override;
    // Qt hands this only while assistive technology is active; the kept places follow the
    // model's own signals instead, whether or not one listens.
    void modelChange(QAccessibleTableModelChangeEvent*) override {}

private:
    using Place = std::pair<int, int>;  // row, column

    QAbstractItemView* View() const;
    QAbstractItemModel* Model() const;
    QAccessibleInterface* PlaceAt(int row, int column) const;
    void FollowModel() const;
    void MoveRows(int from, int by);
    void ForgetPlaces();

    mutable QHash<Place, QAccessible::Id> places_;
    mutable int lastKeptRow_ = -1;  // the header row: none kept
    mutable QPointer<QAbstractItemModel> followed_;
    // Receiver of the model's signals: gone with this interface.
    mutable std::unique_ptr<QObject> follower_;
};
