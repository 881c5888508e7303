#include "ui/controls/ListItemDelegate.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>

#include "app/RowModel.h"
#include "ui/Artwork.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/RowTableModel.h"

namespace {

constexpr int CHECK_SIZE = 13;
constexpr int CHECK_INDENT = 6;

CellKind KindOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const RowTableModel*>(index.model());
    return model ? model->Rows().ColumnKind(index.column()) : CellKind::NONE;
}

QString PromptOf(CellKind kind) {
    switch (kind) {
        case CellKind::PASSWORD:
        case CellKind::PASSWORD_EDITOR:
            return PASSWORD_PROMPT;
        case CellKind::USER_NAME:
            return USER_NAME_PROMPT;
        default:
            return QString();
    }
}

bool IsChecked(const QModelIndex& index) {
    return index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
}

}  // namespace

QRect ListItemDelegate::CheckRect(const QRect& cell) {
    return QRect(cell.left() + CHECK_INDENT, cell.center().y() - CHECK_SIZE / 2, CHECK_SIZE,
                 CHECK_SIZE);
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const bool checkable = item.features & QStyleOptionViewItem::HasCheckIndicator;
    item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    if (checkable) {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(CheckRect(option.rect).topLeft(),
                            ArtworkPixmap(IsChecked(index) ? artwork::CHECK_ON : artwork::CHECK_OFF,
                                          ratio));
    }
}

bool ListItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (!(index.flags() & Qt::ItemIsUserCheckable))
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    bool toggle = false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            // Taken, so that a press on the box does not also start other actions.
            const auto* mouse = static_cast<QMouseEvent*>(event);
            return CheckRect(option.rect).contains(mouse->position().toPoint());
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            toggle = mouse->button() == Qt::LeftButton &&
                     CheckRect(option.rect).contains(mouse->position().toPoint());
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            break;
    }
    if (!toggle) return false;
    return model->setData(index, IsChecked(index) ? Qt::Unchecked : Qt::Checked,
                          Qt::CheckStateRole);
}

QWidget* ListItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                        const QModelIndex& index) const {
    const CellKind kind = KindOf(index);
    auto* edit = new CPromptEdit(parent);
    edit->SetPrompt(PromptOf(kind), !PromptOf(kind).isEmpty(), CPromptEdit::GREY_TEXT);
    if (kind == CellKind::PASSWORD || kind == CellKind::PASSWORD_EDITOR)
        edit->setEchoMode(QLineEdit::Password);  // never a password in clear on screen
    if (kind == CellKind::NUMERIC_EDITOR)
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), edit));
    if (kind == CellKind::ADDRESS_EDITOR)
        edit->setInputMask(QStringLiteral("000.000.000.000;_"));
    edit->setFrame(true);
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        Q_EMIT const_cast<ListItemDelegate*>(this)->commitData(edit);
    });
    editors_.insert(QPersistentModelIndex(index), edit);
    return edit;
}

void ListItemDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    editors_.remove(QPersistentModelIndex(index));
    QStyledItemDelegate::destroyEditor(editor, index);
}

void ListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = static_cast<CPromptEdit*>(editor);
    const QString value = index.data(Qt::EditRole).toString();
    if (edit->text() != value) edit->setText(value);  // not while it is typed: keeps the cursor
}

void ListItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    model->setData(index, static_cast<CPromptEdit*>(editor)->text(), Qt::EditRole);
}

void ListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    editor->setGeometry(option.rect.adjusted(1, 1, -1, -1));
}

CPromptEdit* ListItemDelegate::Editor(const QModelIndex& index) const {
    return editors_.value(QPersistentModelIndex(index));
}

bool ListItemDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) {
            Q_EMIT tabPressed(static_cast<QWidget*>(object), key == Qt::Key_Tab);
            return true;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
