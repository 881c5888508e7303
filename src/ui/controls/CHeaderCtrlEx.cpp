/*
 * Paints the horizontal header of the lists itself: each section gets a flat fill, a one-pixel
 * line at its left edge and its model text in white Arial. The height is fixed through
 * setFixedHeight and reported back by sizeHint, so layouts keep the value SetHeight gave.
 */
#include "ui/controls/CHeaderCtrlEx.h"

#include <QPainter>

namespace {
constexpr int TEXT_INDENT = 5;
}

CHeaderCtrlEx::CHeaderCtrlEx(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), font_(QStringLiteral("Arial")) {
    // 11 points at 96 dpi is 11 x 96 / 72, about 14.7, rounded to 15 pixels.
    font_.setPixelSize(15);  // 11 points
    setSectionsClickable(true);
    setHighlightSections(false);
    setFixedHeight(height_);
}

void CHeaderCtrlEx::SetHeight(int height) {
    height_ = height;
    setFixedHeight(height);
    updateGeometry();
}

void CHeaderCtrlEx::SetMultiLine(bool multiLine) {
    multiLine_ = multiLine;
    viewport()->update();
}

QSize CHeaderCtrlEx::sizeHint() const {
    QSize size = QHeaderView::sizeHint();
    size.setHeight(height_);
    return size;
}

void CHeaderCtrlEx::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    painter->save();
    painter->fillRect(rect, QColor::fromRgb(FILL));
    painter->fillRect(QRect(rect.left(), rect.top(), 1, rect.height()), QColor::fromRgb(LINE));
    const QString text = model() ? model()->headerData(logicalIndex, orientation()).toString()
                                 : QString();
    const QRect area = rect.adjusted(TEXT_INDENT, 0, 0, 0);
    painter->setFont(font_);
    painter->setPen(Qt::white);
    if (multiLine_) {
        painter->drawText(area, Qt::AlignCenter | Qt::TextWordWrap, text);
    } else {
        // Single-line text is cut with "..." to fit the section less its 5-pixel indent.
        const QString shown = painter->fontMetrics().elidedText(text, Qt::ElideRight, area.width());
        painter->drawText(area, Qt::AlignCenter | Qt::TextSingleLine, shown);
    }
    painter->restore();
}
