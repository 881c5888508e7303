/*
 * Paints, edits and explains the cells of a RowTableModel list. Painting lets the style draw each
 * item without its check indicator and focus rectangle, then adds a two-pixel frame around the
 * current row and a check-box pixmap at CheckRect, which editorEvent uses as its hit area for
 * toggling. createEditor builds a CPromptEdit shaped by the column's CellKind and records it in
 * editors_ under a persistent index until destroyEditor removes it; Editor and EditorCells read
 * that record. Every keystroke is committed at once, and the event filter turns Tab, Enter and
 * Escape into moves between editors or a return to the list.
 */
#include "ui/controls/ListItemDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpressionValidator>
#include <algorithm>

#include "app/RowModel.h"
#include "ui/Artwork.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/FocusFrame.h"
#include "ui/controls/RowTableModel.h"

namespace {

constexpr int CHECK_SIZE = 13;
constexpr int CHECK_INDENT = 6;

// Cells of any other model count as NONE, so they get a plain editor with no prompt and no input
// restriction.
CellKind KindOf(const QModelIndex& index) {
    const auto* model = qobject_cast<const RowTableModel*>(index.model());
    return model ? model->Rows().ColumnKind(index.column()) : CellKind::NONE;
}

// Both password kinds share one prompt. Every other kind gets an empty prompt, and createEditor
// uses that emptiness to switch the prompt off.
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

// The current row of a list that has the keyboard focus.
bool IsFocusedRow(const QWidget* widget, const QModelIndex& index) {
    const auto* view = qobject_cast<const QAbstractItemView*>(widget);
    // Only rows are compared, so every cell of the current row matches, not just the current cell.
    return view && view->hasFocus() && view->currentIndex().row() == index.row();
}

// Top and bottom edge in every cell of the row, the sides in its first and last cell.
void DrawRowFocus(QPainter* painter, const QStyleOptionViewItem& item, const QModelIndex& index) {
    const bool selected = item.state & QStyle::State_Selected;
    const QVariant fill = index.data(Qt::BackgroundRole);
    // The frame colour is chosen against what is actually underneath it: the highlight for a
    // selected row, the row's own background role if it has one, otherwise the base colour.
    const QColor background = selected          ? item.palette.color(QPalette::Highlight)
                              : fill.isValid()  ? fill.value<QColor>()
                                                : item.palette.color(QPalette::Base);
    const QColor colour = FocusFrameColour(background);
    const QRect r = item.rect;
    constexpr int W = 2;
    painter->save();
    painter->fillRect(QRect(r.left(), r.top(), r.width(), W), colour);
    // With W = 2, a cell whose top is 10 and height is 20 has bottom 29, so the lower strip covers
    // rows 28 and 29 and stays inside the cell.
    painter->fillRect(QRect(r.left(), r.bottom() - W + 1, r.width(), W), colour);
    if (index.column() == 0) painter->fillRect(QRect(r.left(), r.top(), W, r.height()), colour);
    if (index.column() == index.model()->columnCount() - 1)
        painter->fillRect(QRect(r.right() - W + 1, r.top(), W, r.height()), colour);
    painter->restore();
}

}  // namespace

// A 13-pixel square set 6 pixels in from the left and centred vertically. For cell
// (100,40,200,24), center().y() is (40+63)/2 = 51, giving QRect(106,45,13,13).
QRect ListItemDelegate::CheckRect(const QRect& cell) {
    return QRect(cell.left() + CHECK_INDENT, cell.center().y() - CHECK_SIZE / 2, CHECK_SIZE,
                 CHECK_SIZE);
}

void ListItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    // Fills the copy from the index's data (text, check state, features) so that the flags can be
    // changed before the style sees them.
    initStyleOption(&item, index);
    const bool checkable = item.features & QStyleOptionViewItem::HasCheckIndicator;
    // The style's own indicator is removed so it does not show beneath the artwork pixmap drawn
    // below.
    item.features &= ~QStyleOptionViewItem::HasCheckIndicator;
    // The style's dotted focus rectangle is all but invisible on amber and selected rows; the
    // whole current row gets a frame of its own instead.
    const bool focusRow = (option.state & QStyle::State_HasFocus) ||
                          IsFocusedRow(option.widget, index);
    item.state &= ~QStyle::State_HasFocus;
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    if (focusRow) DrawRowFocus(painter, item, index);
    if (checkable) {
        // The device pixel ratio is passed so that the pixmap is made at the screen's density
        // instead of being scaled up blurred.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(CheckRect(option.rect).topLeft(),
                            ArtworkPixmap(IsChecked(index) ? artwork::CHECK_ON : artwork::CHECK_OFF,
                                          ratio));
    }
}

bool ListItemDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only checkable items are handled here; all other items keep the base class's editing
    // triggers.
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
            // Only a left-button release inside the box toggles it; a release elsewhere falls
            // through and returns false.
            toggle = mouse->button() == Qt::LeftButton &&
                     CheckRect(option.rect).contains(mouse->position().toPoint());
            break;
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Space and Select toggle the box wherever the item is, since a key has no position.
            toggle = key == Qt::Key_Space || key == Qt::Key_Select;
            break;
        }
        default:
            break;
    }
    if (!toggle) return false;
    // The result is whatever setData reports, so a model that refuses the change leaves the event
    // unhandled.
    return model->setData(index, IsChecked(index) ? Qt::Unchecked : Qt::Checked,
                          Qt::CheckStateRole);
}

// The editor is configured by column kind. Password kinds never echo text, numeric editors accept
// only digits, and address editors get a mask of four dot-separated groups of up to three digits,
// with blanks shown as underscores.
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
    // textEdited fires only on user input, not on setText, so refreshing the editor from the model
    // never commits back. The const_cast is needed because this method is const while commitData
    // is a signal.
    connect(edit, &QLineEdit::textEdited, this, [this, edit] {
        Q_EMIT const_cast<ListItemDelegate*>(this)->commitData(edit);
    });
    // The key is persistent, so the entry follows the cell when rows are inserted or removed above
    // it.
    editors_.insert(QPersistentModelIndex(index), edit);
    return edit;
}

void ListItemDelegate::destroyEditor(QWidget* editor, const QModelIndex& index) const {
    // The entry is removed before the base class deletes the editor, so Editor never hands out a
    // widget that is being destroyed.
    editors_.remove(QPersistentModelIndex(index));
    QStyledItemDelegate::destroyEditor(editor, index);
}

// This runs again whenever the model's data changes, so the name, description and prompt track the
// row while the editor stays open.
void ListItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* edit = static_cast<CPromptEdit*>(editor);
    // A screen reader names the editor for its row and reads the prompt as its description.
    edit->setAccessibleName(index.data(Qt::AccessibleTextRole).toString());
    const QString prompt = index.data(Qt::AccessibleDescriptionRole).toString();
    edit->setAccessibleDescription(prompt);
    // An empty description leaves the prompt that createEditor set in place.
    if (!prompt.isEmpty() && edit->GetPromptText() != prompt) edit->SetPromptText(prompt);
    const QString value = index.data(Qt::EditRole).toString();
    if (edit->text() != value) edit->setText(value);  // not while it is typed: keeps the cursor
}

void ListItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                    const QModelIndex& index) const {
    // Editors also commit when they lose the focus: only a changed text is an edit.
    const QString text = static_cast<CPromptEdit*>(editor)->text();
    if (text != index.data(Qt::EditRole).toString()) model->setData(index, text, Qt::EditRole);
}

void ListItemDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const {
    // Inset by one pixel on each side: a cell of (0,0,100,20) gives an editor of (1,1,98,18).
    editor->setGeometry(option.rect.adjusted(1, 1, -1, -1));
}

// A tooltip is shown only when the text does not fit its area. With a text 150 wide, an area 140
// wide and a margin of 3, 150 > 134, so it shows. Tooltip events are always taken, so the base
// class never shows its own.
bool ListItemDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                 const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !view) return false;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle* style = view->style();
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, view);
    // Qt pads item texts by the focus frame's margin on each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    if (!item.text.isEmpty() &&
        item.fontMetrics.horizontalAdvance(item.text) > textArea.width() - 2 * margin) {
        // Passing the cell's rectangle makes the tip disappear once the pointer leaves that cell.
        QToolTip::showText(event->globalPos(), item.text, view->viewport(),
                           view->visualRect(index));
    } else {
        QToolTip::hideText();
    }
    return true;
}

// Returns null for a cell with no recorded editor.
CPromptEdit* ListItemDelegate::Editor(const QModelIndex& index) const {
    return editors_.value(QPersistentModelIndex(index));
}

// Skips entries whose editor is gone or whose index became invalid when its row was removed. The
// rest are sorted row by row: (2,1), (0,3), (2,0) becomes (0,3), (2,0), (2,1).
std::vector<QModelIndex> ListItemDelegate::EditorCells() const {
    std::vector<QModelIndex> cells;
    cells.reserve(editors_.size());
    for (auto editor = editors_.cbegin(); editor != editors_.cend(); ++editor)
        if (editor.value() && editor.key().isValid()) cells.push_back(editor.key());
    std::sort(cells.begin(), cells.end(), [](const QModelIndex& a, const QModelIndex& b) {
        return a.row() != b.row() ? a.row() < b.row() : a.column() < b.column();
    });
    return cells;
}

// Taking these keys here, by returning true, keeps the base filter from committing and closing, or
// reverting, the editor on its own.
bool ListItemDelegate::eventFilter(QObject* object, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* editor = qobject_cast<CPromptEdit*>(object);
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                // Forward only for Tab without Shift; Backtab and Shift+Tab both go backward.
                Q_EMIT tabPressed(static_cast<QWidget*>(object),
                                  key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
                return true;
            case Qt::Key_Return:
            case Qt::Key_Enter:
                // Enter keeps what was typed and goes on as Tab does; it never reaches the window
                // (which would hide) and never closes the editor.
                if (editor) Q_EMIT commitData(editor);
                Q_EMIT tabPressed(static_cast<QWidget*>(object), true);
                return true;
            case Qt::Key_Escape:
                // Back to the list, the text kept; the window stays.
                if (editor) {
                    Q_EMIT commitData(editor);
                    // The list is taken to be the editor's grandparent, since an editor is
                    // normally placed in the view's viewport.
                    if (QWidget* list = editor->parentWidget() ? editor->parentWidget()->parentWidget()
                                                               : nullptr)
                        list->setFocus(Qt::OtherFocusReason);
                }
                return true;
            default:
                break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}
