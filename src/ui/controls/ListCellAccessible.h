#pragma once

#include <QAccessible>
#include <QPointer>

class QAbstractItemView;
class QHeaderView;

// One place of a list's accessible grid: a cell, a column header (row HEADER), a row header
// (column HEADER) or the corner (both HEADER). A cell whose in-place editor is open has that
// editor as its one child, so that a screen reader walking the table reaches it. Made and kept by
// the list's accessible (ListAccessible), which moves a place's row when rows arrive or go.
class ListCellAccessible : public QAccessibleInterface,
                           public QAccessibleTableCellInterface,
                           public QAccessibleActionInterface {
public:
    static constexpr int HEADER = -1;

    ListCellAccessible(QAbstractItemView* view, int row, int column);

    int Row() const { return row_; }
    int Column() const { return column_; }
    void MoveToRow(int row) { row_ = row; }

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    bool isSelected() const override;
    QList<QAccessibleInterface*> columnHeaderCells() const override;
    QList<QAccessibleInterface*> rowHeaderCells() const override;
    int columnIndex() const override { return column_; }
    int rowIndex() const override { return row_; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override;

    // Toggle selects or unselects the cell's row, as in any Qt table.
    QStringList actionNames() const override;
    void doAction(const QString& action) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    bool IsCell() const { return row_ != HEADER && column_ != HEADER; }
    QModelIndex Index() const;
    QWidget* Editor() const;
    QHeaderView* Header() const;

    QPointer<QAbstractItemView> view_;
    int row_;
    int column_;
};
