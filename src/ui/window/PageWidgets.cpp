/*
 * Helpers shared by the main window's pages: a page base with fixed geometry and the page
 * background, and skinned labels and placed controls read from a layout file with built-in
 * defaults. They also build page lists and enable or hide controls without letting Qt pass the
 * focus on as if by Tab. MakePageLabel creates a label and ApplyPageLabel styles it afterwards.
 */
#include "ui/window/PageWidgets.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "ui/Artwork.h"
#include "ui/BackdropBlit.h"
#include "ui/StandardControls.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/RowTableModel.h"
#include "ui/controls/StatusAnnouncer.h"

PageBase::PageBase(QWidget* parent) : QWidget(parent) { setGeometry(LEFT, TOP, WIDTH, HEIGHT); }

void PageBase::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Only the region being repainted is copied from the background picture, at the widget's pixel
    // ratio.
    BlitBackdrop(painter, ArtworkPixmap(artwork::PAGE_BACKGROUND, devicePixelRatioF()),
                 event->region());
}

CskPicture* MakePageLabel(QWidget* page, QColor colour) {
    auto* label = new CskPicture(page);
    SkinStyle style;
    style.flags = SkinStyle::TEXT_LABEL;
    style.cursor = artwork::POINTER;
    // The one colour fills all four text colour slots.
    style.textColors = {colour, colour, colour, colour};
    label->ApplyStyle(style);
    return label;
}

void ApplyPageLabel(CskPicture& label, const QString& layoutPath, const QString& styleSection,
                    const QString& key, bool again) {
    // The new style starts from the label's current one, so the flags, cursor and colours set by
    // MakePageLabel survive and the layout entry adds to them. A reload also rereads the defaults.
    SkinStyle style = label.Style();
    style.TakeLayout(ReadLayoutStyle(layoutPath, styleSection, key,
                                     LayoutDefault(TextSectionOf(styleSection), key,
                                                   again ? LayoutRead::Reload : LayoutRead::First)));
    if (again)
        label.ReapplyStyle(style);
    else
        label.ApplyStyle(style);
}

void PlaceByStyle(QWidget& control, const QString& layoutPath, const QString& styleSection,
                  const QString& key) {
    PlaceStandardControl(control, ReadLayoutStyle(layoutPath, styleSection, key,
                                                  LayoutDefault(TextSectionOf(styleSection), key,
                                                                LayoutRead::First)));
}

QString PageText(const QString& layoutPath, const QString& section, const QString& key) {
    return ReadProfileText(layoutPath, section, key, LayoutDefault(section, key, LayoutRead::First));
}

CBasicListCtrl* MakePageList(QWidget* page, RowTableModel* model, std::vector<ColumnFit> columns) {
    auto* list = new CBasicListCtrl(page);
    list->SetListFont(14);
    // The list becomes the model's parent, so the model is deleted with it.
    model->setParent(list);
    list->SetRowModel(model);
    list->SetColumns(new ColumnWidths(*list, std::move(columns)));
    new StatusAnnouncer(*list);
    return list;
}

void SetEnabledKeepingFocus(QWidget& control, bool enabled) {
    static const char* const REFOCUS = "futRefocus";
    // The property records that this control gave its focus up. A control disabled while unfocused
    // never takes the focus when it is enabled again.
    if (!enabled && control.hasFocus()) {
        control.setProperty(REFOCUS, true);
        control.clearFocus();
    }
    control.setEnabled(enabled);
    // The mark is cleared before refocusing, so only the first enable after a disable can take the
    // focus back.
    if (enabled && control.property(REFOCUS).toBool()) {
        control.setProperty(REFOCUS, false);
        // Unless the user has put the focus somewhere else meanwhile.
        if (!control.window()->focusWidget()) control.setFocus(Qt::OtherFocusReason);
    }
}

void SwapVisibleKeepingFocus(std::initializer_list<QWidget*> shown,
                             std::initializer_list<QWidget*> hidden, QWidget& focusTarget) {
    // The shown widgets come first so that focusTarget, if it is among them, is visible and can
    // take the focus before the hidden widgets lose it.
    for (QWidget* w : shown) w->setVisible(true);
    const QWidget* focused = QApplication::focusWidget();
    if (focused && std::any_of(hidden.begin(), hidden.end(), [focused](const QWidget* w) {
            return w == focused || w->isAncestorOf(focused);
        }))
        focusTarget.setFocus(Qt::OtherFocusReason);
    for (QWidget* w : hidden) w->setVisible(false);
}
