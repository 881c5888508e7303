#pragma once

#include <QColor>
#include <QString>
#include <array>

struct StyledText;

// The style record of a skinned control. The layout file fills placement, font and text; the page
// that owns the control fixes the rest.
struct SkinStyle {
    // Control kinds in the low bits of `flags`, and the flag bits.
    static constexpr unsigned KIND_MASK = 0xFFF;
    static constexpr unsigned PUSH_BUTTON = 0;
    static constexpr unsigned TEXT_LABEL = 3;
    static constexpr unsigned PAGE_BUTTON = 4;
    static constexpr unsigned NO_WORD_WRAP = 0x1000;
    static constexpr unsigned DRAW_TEXT = 0x10000;
    static constexpr unsigned TEXT_AS_TOOLTIP = 0x100000;
    static constexpr unsigned CURSOR_FOR_ANY_KIND = 0x1000000;

    // States and the index of their image and text colour.
    enum State { NORMAL = 0, HOVER = 1, THIRD = 2, SELECTED = 3 };
    // Alignment codes of `textFormat`.
    enum Alignment { ALIGN_LEFT = 1, ALIGN_CENTER = 2, ALIGN_RIGHT = 4 };

    // Artwork per state (normal, hover, third, selected): a resource or file path, empty for none.
    std::array<QString, 4> images;
    bool transparentImages = false;  // the top-left pixel's colour is the transparent key
    bool textIndent = false;
    int centerText = 0;
    unsigned flags = 0;
    int state = NORMAL;
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int controlId = 0;
    QString cursor;  // artwork of the cursor over the control, empty for the default one
    QString text;
    QString fontFace;
    qint16 fontSize = 0;
    // Text colours for the states hover, normal, third state, selected, in this order; the first
    // is also the colour of a text label.
    std::array<QColor, 4> textColors{Qt::black, Qt::black, Qt::black, Qt::black};
    bool bold = false;
    bool underline = false;
    QColor backgroundColor = Qt::black;
    int textFormat = 0;  // alignment code
    int textOffset = 0;
    int backgroundMode = 0;  // 0 and 1: transparent text background; other: backgroundColor
    QString tooltipText;

    unsigned Kind() const { return flags & KIND_MASK; }
    // Fills placement, font and text from the style read of the layout file.
    void TakeLayout(const StyledText& entry);
    // The text colour of a state (textColors is ordered hover, normal, third, selected).
    QColor TextColorOf(int visualState) const;
};
