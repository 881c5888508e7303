/*
 * Moves and sizes a control to its style entry's rectangle, sets the caption of buttons, and
 * repaints it.
 */
#include "ui/StandardControls.h"

#include <QAbstractButton>

#include "app/LayoutTexts.h"

void PlaceStandardControl(QWidget& control, const StyledText& entry) {
    control.setGeometry(entry.style.left, entry.style.top, entry.style.width, entry.style.height);
    if (auto* button = qobject_cast<QAbstractButton*>(&control)) button->setText(entry.text);
    control.update();
}
