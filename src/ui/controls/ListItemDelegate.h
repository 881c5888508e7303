#pragma once

#include <QHash>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>
#include <vector>

class CPromptEdit;

// Draws a list's cells with the check-box artwork and runs its in-place editors: prompt edits
// laid over their cells (1 pixel in from each side), password editors masked. An editor's text
// goes to the model as it is typed. Tab in an editor is handed to the list.
class ListItemDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void destroyEditor(QWidget* editor, const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

    // A cell whose text is cut shows the whole text as its tooltip.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The open editor of a cell, or null.
    CPromptEdit* Editor(const QModelIndex& index) const;
    // The cells with an open editor, in row then column order.
    std::vector<QModelIndex> EditorCells() const;
    // The area of the check box in a cell.
    static QRect CheckRect(const QRect& cell);

Q_SIGNALS:
    void tabPressed(QWidget* editor, bool forward);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool eventFilter(QObject* object, QEvent* event) override;

private:
    mutable QHash<QPersistentModelIndex, QPointer<CPromptEdit>> editors_;
};
