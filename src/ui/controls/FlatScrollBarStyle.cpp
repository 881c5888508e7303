/*
 * Draws list scroll bars with solid fills only. A QProxyStyle subclass takes over the scroll bar
 * complex control, painting the groove, an edge line, the handle and two arrows, and leaves every
 * other control to the style it wraps. UseFlatScrollBars hands one shared instance to both scroll
 * bars of a scroll area.
 */
#include "ui/controls/FlatScrollBarStyle.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleOptionSlider>

#include <algorithm>

namespace {

const QColor GROOVE(0xEE, 0xF1, 0xF4);
const QColor BORDER(0xD5, 0xDB, 0xE1);
const QColor HANDLE(0xC8, 0xCE, 0xD4);
const QColor HANDLE_HOVER(0xA9, 0xB3, 0xBD);
const QColor HANDLE_PRESSED(0x7D, 0x88, 0x93);
const QColor ARROW(0x5B, 0x68, 0x75);

class FlatScrollBarStyle : public QProxyStyle {
public:
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        const auto* bar = qstyleoption_cast<const QStyleOptionSlider*>(option);
        // Other controls, or an option that is not a slider's, go to the wrapped style.
        if (control != CC_ScrollBar || !bar) {
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            return;
        }
        const bool vertical = bar->orientation == Qt::Vertical;
        painter->fillRect(bar->rect, GROOVE);
        // A 1 px line towards the list, like the grid lines.
        painter->fillRect(vertical ? QRect(bar->rect.topLeft(), QSize(1, bar->rect.height()))
                                   : QRect(bar->rect.topLeft(), QSize(bar->rect.width(), 1)),
                          BORDER);
        const bool enabled = bar->state & State_Enabled;
        // No handle is drawn when the bar is disabled or when maximum does not exceed minimum.
        if (enabled && bar->maximum > bar->minimum) {
            // The handle is inset 3 px on the edge-line side (the 1 px line plus a 2 px gap), 2 px
            // on the far side and 1 px at each end.
            const QRect handle = subControlRect(CC_ScrollBar, bar, SC_ScrollBarSlider, widget)
                                     .adjusted(vertical ? 3 : 1, vertical ? 1 : 3,
                                               vertical ? -2 : -1, vertical ? -1 : -2);
            // Pressed needs the slider to be both active and sunken, and pressed wins over
            // hovered.
            const bool pressed = (bar->activeSubControls & SC_ScrollBarSlider) &&
                                 (bar->state & State_Sunken);
            const bool hovered = (bar->activeSubControls & SC_ScrollBarSlider) &&
                                 (bar->state & State_MouseOver);
            painter->fillRect(handle, pressed ? HANDLE_PRESSED : hovered ? HANDLE_HOVER : HANDLE);
        }
        // Disabled arrows take the handle colour.
        const QColor arrow = enabled ? ARROW : HANDLE;
        DrawArrow(*painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarSubLine, widget),
                  vertical ? Qt::UpArrow : Qt::LeftArrow, arrow);
        DrawArrow(*painter, subControlRect(CC_ScrollBar, bar, SC_ScrollBarAddLine, widget),
                  vertical ? Qt::DownArrow : Qt::RightArrow, arrow);
    }

private:
    // A small triangle, a line of pixels at a time, each a solid fill.
    static void DrawArrow(QPainter& painter, const QRect& button, Qt::ArrowType type,
                          const QColor& colour) {
        if (button.isEmpty()) return;
        // The triangle's height is a third of the button's smaller side, at least 2, so a 16 by 16
        // button gives 5 rows.
        const int size = std::max(2, std::min(button.width(), button.height()) / 3);
        const int top = button.center().y() - size / 2;
        const int left = button.center().x() - size / 2;
        for (int step = 0; step < size; ++step) {  // step 0 is the tip, one pixel wide
            const int far = size - 1 - step;
            switch (type) {
                case Qt::UpArrow:
                    // Row step is 2 * step + 1 wide and centred on left + size / 2, so for size 5
                    // the rows are 1, 3, 5, 7 and 9 pixels wide.
                    painter.fillRect(left + size / 2 - step, top + step, 2 * step + 1, 1, colour);
                    break;
                case Qt::DownArrow:
                    // Down mirrors up by drawing row step at far, which puts the wide base on top.
                    painter.fillRect(left + size / 2 - step, top + far, 2 * step + 1, 1, colour);
                    break;
                case Qt::LeftArrow:
                    painter.fillRect(left + step, top + size / 2 - step, 1, 2 * step + 1, colour);
                    break;
                // Any other arrow type draws a right arrow.
                default:
                    painter.fillRect(left + far, top + size / 2 - step, 1, 2 * step + 1, colour);
                    break;
            }
        }
    }
};

}  // namespace

void UseFlatScrollBars(QAbstractScrollArea& area) {
    // One style for every list; it draws on top of the application's style, which owns nothing.
    static FlatScrollBarStyle* const style = [] {
        auto* flat = new FlatScrollBarStyle;
        flat->setParent(qApp);
        return flat;
    }();
    area.verticalScrollBar()->setStyle(style);
    area.horizontalScrollBar()->setStyle(style);
}
