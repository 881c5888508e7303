/*
 * Copies the layout file's placement, font and text into a control's style, and picks a state's
 * text colour, with NORMAL and any unknown state using the normal colour.
 */
#include "ui/controls/SkinStyle.h"

#include "app/LayoutTexts.h"

void SkinStyle::TakeLayout(const StyledText& entry) {
    left = entry.style.left;
    top = entry.style.top;
    width = entry.style.width;
    height = entry.style.height;
    bold = entry.style.bold;
    fontSize = entry.style.fontSize;
    fontFace = entry.style.fontFace;
    text = entry.text;
}

QColor SkinStyle::TextColorOf(int visualState) const {
    switch (visualState) {
        case HOVER:
            return textColors[0];
        case THIRD:
            return textColors[2];
        case SELECTED:
            return textColors[3];
        default:
            return textColors[1];
    }
}
