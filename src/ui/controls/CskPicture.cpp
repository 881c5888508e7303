/*
 * Paints and drives a skinned control from a SkinStyle record. ApplyStyle sets the control up once
 * by loading the per-state images and building the font and text flags; ReapplyStyle later swaps
 * in a new record but keeps the current state and, when unplaced, the earlier position. Mouse
 * input, keys and Activate all go through Press and Release, which set down_ and inside_, and
 * through SetState, which picks the image and text colour that paintEvent draws. While locked_ is
 * set, the mouse handlers and Activate do nothing, and labels pass mouse events on to their
 * parent.
 */
#include "ui/controls/CskPicture.h"

#include <QAccessible>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

#include "ui/Artwork.h"
#include "ui/controls/FocusFrame.h"
#include "ui/controls/SkinAccessible.h"

CskPicture::CskPicture(QWidget* parent) : QWidget(parent) {
    InstallSkinAccessibleFactory();
    // Tracking delivers moves with no button held, so a push button can show its hover image.
    setMouseTracking(true);
}

namespace {

// Keyboard focus on a skinned button: a frame inside its edge, in a colour that stands out from
// the button's own image (amber on the dark band, slate on the selected tab).
void DrawButtonFocus(QPainter& painter, const QRect& area, const QPixmap& image) {
    // With no image to sample, a dark default background is assumed.
    QColor background(0x1E, 0x29, 0x33);
    if (!image.isNull()) {
        // Beside the frame's left edge, halfway down: clear of the text and the selected tab's bar.
        const QImage pixels = image.toImage();
        // The sample column is 4 logical pixels in, scaled to device pixels and clamped to the
        // last column, so a 2x image is sampled at column 8.
        background = pixels.pixelColor(std::min(pixels.width() - 1, int(4 * image.devicePixelRatio())),
                                       pixels.height() / 2);
    }
    DrawFocusFrame(painter, area, background);
}

}  // namespace

// Every kind other than TEXT_LABEL counts as a button.
bool CskPicture::IsButton() const { return style_.Kind() != SkinStyle::TEXT_LABEL; }

void CskPicture::ApplyStyle(const SkinStyle& style) {
    style_ = style;
    // Mode 0 is taken as 1, which paintEvent reads as no background fill.
    if (style_.backgroundMode == 0) style_.backgroundMode = 1;
    textRect_ = QRect(0, 0, style_.width, style_.height);
    if (!IsButton()) {
        // Labels build multi-line flags, so they wrap or align to the top as wordBreak_ decides.
        BuildDrawingFlags(false);
        CreateFont();
    } else {
        // Images load before the size check below, because that check reads the normal image.
        LoadImages();
        if (style_.left == 0 && style_.top == 0 && style_.width == 0 && style_.height == 0) {
            // No placement in the layout: the normal image's size, where the control stands.
            const QPixmap& normal = images_[SkinStyle::NORMAL];
            // Pixmap sizes are in device pixels, and dividing by the ratio gives logical pixels: a
            // 2x image of 200 by 60 places a 100 by 30 control.
            style_.width = qRound(normal.width() / normal.devicePixelRatio());
            style_.height = qRound(normal.height() / normal.devicePixelRatio());
            style_.left = x();
            style_.top = y();
            textRect_ = QRect(0, 0, style_.width, style_.height);
        }
        // Without a selected image, the selected state could not look selected, so entry 3 of the
        // text colours copies entry 1.
        if (!HasSelectedImage()) style_.textColors[3] = style_.textColors[1];
        style_.state = SkinStyle::NORMAL;
        // Buttons that draw text are laid out single-line and centred vertically in their
        // rectangle.
        if (style_.flags & SkinStyle::DRAW_TEXT) {
            BuildDrawingFlags(true);
            CreateFont();
        }
    }
    setGeometry(style_.left, style_.top, style_.width, style_.height);
    // A cursor is set only for kinds up to 1, or for any kind that carries CURSOR_FOR_ANY_KIND.
    if (!style_.cursor.isEmpty() &&
        (style_.Kind() <= 1 || (style_.flags & SkinStyle::CURSOR_FOR_ANY_KIND)))
        setCursor(ArtworkCursor(style_.cursor));
    // Only buttons take the keyboard focus, so Tab skips labels.
    setFocusPolicy(IsButton() ? Qt::StrongFocus : Qt::NoFocus);
    SetTooltip((style_.flags & SkinStyle::TEXT_AS_TOOLTIP) ? style_.tooltipText : QString());
    UpdateAccessibleName();
    update();
}

void CskPicture::ReapplyStyle(const SkinStyle& style) {
    // The state and the geometry are read first, because style_ is overwritten on the next line.
    const int state = style_.state;
    const QRect place = geometry();
    style_ = style;
    style_.state = state;
    if (IsButton() && style_.left == 0 && style_.top == 0 && style_.width == 0 &&
        style_.height == 0) {
        // No placement in the new layout either: the place derived at the first set-up stays,
        // rather than the control shrinking to nothing.
        style_.left = place.x();
        style_.top = place.y();
        style_.width = place.width();
        style_.height = place.height();
    }
    if (style_.backgroundMode == 0) style_.backgroundMode = 1;
    // The font is rebuilt first, because the tooltip check at the end measures the text with it.
    CreateFont();
    const int w = style_.width, h = style_.height, size = style_.fontSize;
    if (!IsButton()) {
        // Flags are rebuilt multi-line here, so paint aligns the text to the top of textRect_, and
        // the band computed below sets its vertical place.
        BuildDrawingFlags(false);
        textRect_ = QRect(0, 0, w, h);
    } else if (style_.flags & SkinStyle::DRAW_TEXT) {
        BuildDrawingFlags(false);
        if (style_.textIndent) {
            // Indented text starts 10 pixels in; a QRect built from two points includes both
            // corners.
            textRect_ = QRect(QPoint(10, 0), QPoint(w + 10, h));
        } else if (style_.centerText == 1) {
            // The centred band for h = 24 and size = 9 runs from y = 5 to y = 19, around the
            // middle.
            textRect_ = QRect(QPoint(0, h / 2 - size / 2 - 3), QPoint(w, size / 2 + h / 2 + 3));
        } else {
            // Otherwise the band sits higher, and textOffset pulls both edges inward: h = 24, size
            // = 9 and offset 0 give y = 6 to 16.
            textRect_ = QRect(QPoint(0, h / 2 - (2 * size) / 3 + style_.textOffset),
                              QPoint(w, size / 2 + h / 2 - style_.textOffset));
        }
    }
    setGeometry(style_.left, style_.top, w, h);
    update();

    // A control that shows its text only as a tooltip keeps it; one that draws its text gets a
    // tooltip exactly when the text is cut.
    const bool tooltipOnly = (style_.flags & SkinStyle::TEXT_AS_TOOLTIP) &&
                             !(style_.flags & SkinStyle::DRAW_TEXT) && IsButton();
    if (!tooltipOnly) {
        const bool fits = QFontMetrics(font_).horizontalAdvance(style_.text) <= w;
        // Wrapping text gets no tooltip; single-line text wider than w carries its full text as
        // the tooltip.
        style_.tooltipText = fits || wordBreak_ ? QString() : style_.text;
    }
    SetTooltip(style_.tooltipText);
    UpdateAccessibleName();
}

bool CskPicture::SetState(int state) {
    // Out-of-range states are ignored, and the call still returns true.
    if (state < SkinStyle::NORMAL || state > SkinStyle::SELECTED) return true;
    const bool changed = state != style_.state;
    style_.state = state;
    // repaint draws at once rather than queueing, so the new image shows before the call returns.
    if (changed) repaint();
    return true;
}

void CskPicture::BuildDrawingFlags(bool singleLine) {
    // A centred button overrides the record's textFormat, and any code other than centre or right
    // aligns left.
    const int code = style_.centerText == 1 && IsButton() ? int(SkinStyle::ALIGN_CENTER)
                                                          : style_.textFormat;
    horizontal_ = code == SkinStyle::ALIGN_CENTER  ? Qt::AlignHCenter
                  : code == SkinStyle::ALIGN_RIGHT ? Qt::AlignRight
                                                   : Qt::AlignLeft;
    verticalCentre_ = true;
    // Wrapping is on unless the bits under 0xF000 equal NO_WORD_WRAP exactly.
    wordBreak_ = (style_.flags & 0xF000) != SkinStyle::NO_WORD_WRAP;
    singleLine_ = singleLine;
}

void CskPicture::CreateFont() {
    // An empty face keeps the widget font's family.
    QFont font(style_.fontFace.isEmpty() ? QWidget::font().family() : style_.fontFace);
    // Point sizes become pixels at 96 per inch: 9 points give 12 pixels and 10 give 13 after
    // rounding, never below 1.
    font.setPixelSize(std::max(1, qRound(style_.fontSize * 96.0 / 72.0)));
    font.setWeight(style_.bold ? QFont::Bold : QFont::Normal);
    font.setUnderline(style_.underline);
    font.setStyleStrategy(QFont::PreferAntialias);
    font_ = font;
}

void CskPicture::LoadImages() {
    // The ratio is recorded so that StateImage can tell when the screen's ratio has changed.
    imagesRatio_ = devicePixelRatioF();
    for (size_t i = 0; i < images_.size(); ++i) {
        // A state with no image name gets a null pixmap, which paint skips.
        images_[i] = style_.images[i].isEmpty() ? QPixmap()
                                                : ArtworkPixmap(style_.images[i], imagesRatio_);
        if (style_.transparentImages && !images_[i].isNull()) {
            // The top-left pixel's colour is the transparent key, and every pixel of that colour
            // is masked out.
            const QColor key = images_[i].toImage().pixelColor(0, 0);
            images_[i].setMask(images_[i].createMaskFromColor(key, Qt::MaskInColor));
        }
    }
}

const QPixmap& CskPicture::StateImage() {
    // On a screen with another ratio, all four images are reloaded at the new ratio before one is
    // returned.
    if (!qFuzzyCompare(imagesRatio_, devicePixelRatioF())) LoadImages();
    // The clamp keeps any stored state within the four images.
    return images_[std::clamp(style_.state, 0, 3)];
}

void CskPicture::SetTooltip(const QString& text) {
    style_.tooltipText = text;
    setToolTip(text);
}

void CskPicture::UpdateAccessibleName() {
    // With no text, the tooltip names the control for assistive technology.
    setAccessibleName(style_.text.isEmpty() ? style_.tooltipText : style_.text);
}

QString CskPicture::DisplayedText() const {
    // Buttons and wrapping labels show the whole text; only single-line labels are cut.
    if (IsButton() || wordBreak_) return style_.text;
    const QFontMetrics metrics(font_);
    if (metrics.horizontalAdvance(style_.text) <= style_.width) return style_.text;
    const QString dots = QStringLiteral("...");
    // The loop drops characters from the end until the rest plus the dots fits; if no character
    // fits, only the dots remain.
    QString rest = style_.text;
    while (!rest.isEmpty() && metrics.horizontalAdvance(rest + dots) > style_.width) rest.chop(1);
    return rest + dots;
}

QRect CskPicture::TextRect() const {
    // A push button shifts its text 2 right and 1 down only while it is pressed with the pointer
    // over it.
    if (style_.Kind() == SkinStyle::PUSH_BUTTON && down_ && inside_)
        return textRect_.translated(PRESS_SHIFT_X, PRESS_SHIFT_Y);
    return textRect_;
}

QColor CskPicture::TextColor() const {
    // Labels always use colour 0, and buttons use the colour of their current state.
    return IsButton() ? style_.TextColorOf(style_.state) : style_.textColors[0];
}

void CskPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (IsButton()) {
        // The image is drawn first, so the text and the focus frame land on top.
        const QPixmap& image = StateImage();
        if (!image.isNull()) painter.drawPixmap(0, 0, image);
        // A button without DRAW_TEXT ends here, with at most the focus frame.
        if (!(style_.flags & SkinStyle::DRAW_TEXT)) {
            if (ShowsFocusFrame()) DrawButtonFocus(painter, rect(), image);
            return;
        }
    }
    const QRect area = TextRect();
    // Other modes fill the text band of a button, or the whole of a label.
    if (style_.backgroundMode != 1) painter.fillRect(IsButton() ? area : rect(), style_.backgroundColor);
    painter.setFont(font_);
    painter.setPen(TextColor());
    // Vertical centring applies only to single-line text; multi-line text starts at the top.
    int flags = int(horizontal_) | (singleLine_ && verticalCentre_ ? Qt::AlignVCenter : Qt::AlignTop);
    // Single-line wins over wrapping, and with neither flag, lines are not broken.
    flags |= singleLine_ ? Qt::TextSingleLine : (wordBreak_ ? Qt::TextWordWrap : 0);
    painter.drawText(area, flags, DisplayedText());
    if (ShowsFocusFrame()) DrawButtonFocus(painter, rect(), IsButton() ? StateImage() : QPixmap());
}

// Focus that comes from a click or a window start draws no frame (see focusInEvent).
bool CskPicture::ShowsFocusFrame() const { return IsButton() && keyboardFocus_ && hasFocus(); }

void CskPicture::Press() {
    down_ = inside_ = true;
    const unsigned kind = style_.Kind();
    // Only push and page buttons that have a selected image turn selected while held.
    if ((kind == SkinStyle::PUSH_BUTTON || kind == SkinStyle::PAGE_BUTTON) && HasSelectedImage())
        SetState(SkinStyle::SELECTED);
}

void CskPicture::Release() {
    // A page button keeps down_ after release, which holds it selected until the main window calls
    // SetDown.
    if (style_.Kind() != SkinStyle::PAGE_BUTTON) down_ = false;
    inside_ = false;
    update();
}

void CskPicture::Activate() {
    // Locked controls and labels ignore activation.
    if (locked_ || !IsButton()) return;
    Press();
    Release();
    // After activation, a push button returns to hover if the pointer is over it, and to normal
    // otherwise.
    if (style_.Kind() == SkinStyle::PUSH_BUTTON)
        SetState(underMouse() ? SkinStyle::HOVER : SkinStyle::NORMAL);
    Q_EMIT clicked();
}

void CskPicture::mousePressEvent(QMouseEvent* event) {
    // A label is part of the background under it: its window is dragged by it too.
    if (!IsButton()) event->ignore();
    // Only the left button presses.
    if (locked_ || event->button() != Qt::LeftButton) return;
    Press();
}

void CskPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (!IsButton()) event->ignore();
    if (locked_ || event->button() != Qt::LeftButton) return;
    const bool over = rect().contains(event->position().toPoint());
    Release();
    // A click is emitted only when the release lands on the control, so dragging off before
    // releasing cancels it.
    if (over && IsButton()) Q_EMIT clicked();
}

void CskPicture::OnSetCursor() {
    // A push button shows its hover image as the pointer comes over it; while it is pressed, the
    // pressed image stays.
    if (style_.Kind() == SkinStyle::PUSH_BUTTON && !down_) SetState(SkinStyle::HOVER);
}

void CskPicture::mouseMoveEvent(QMouseEvent* event) {
    if (!IsButton()) event->ignore();
    if (locked_) return;
    OnSetCursor();
    const unsigned kind = style_.Kind();
    if (kind == SkinStyle::PUSH_BUTTON || kind == SkinStyle::PAGE_BUTTON) {
        const bool over = rect().contains(event->position().toPoint());
        // Entering while held shows the selected image if there is one; entering without a press
        // shows hover.
        if (over && !inside_) {
            inside_ = true;
            SetState(down_ && HasSelectedImage() ? SkinStyle::SELECTED : SkinStyle::HOVER);
        } else if (!over && inside_) {
            // Moves from outside arrive only while the button holds the mouse (pressed and
            // dragged away); a selected page button stays selected as it does on leaving.
            inside_ = false;
            if (!(kind == SkinStyle::PAGE_BUTTON && down_)) SetState(SkinStyle::NORMAL);
        }
    }
    tracking_ = true;  // Qt always tells the leave; the flag mirrors that it was asked for
}

void CskPicture::leaveEvent(QEvent*) {
    if (locked_) return;
    tracking_ = inside_ = false;
    // Leaving always resets a push button, but resets a page button only when it is not held down.
    if (style_.Kind() == SkinStyle::PUSH_BUTTON) SetState(SkinStyle::NORMAL);
    if (style_.Kind() == SkinStyle::PAGE_BUTTON && !down_) SetState(SkinStyle::NORMAL);
}

void CskPicture::focusInEvent(QFocusEvent* event) {
    // The frame marks the focus that the keyboard moved here, not the one a window start gives.
    keyboardFocus_ = event->reason() == Qt::TabFocusReason ||
                     event->reason() == Qt::BacktabFocusReason ||
                     event->reason() == Qt::ShortcutFocusReason;
    QWidget::focusInEvent(event);
}

void CskPicture::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Space:
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Select:
            // Auto-repeat is dropped, so holding Space clicks once; the key is accepted either
            // way, so it does not reach the parent.
            if (!event->isAutoRepeat()) Activate();
            event->accept();
            return;
        default:
            // Other keys, Tab among them, go to QWidget.
            QWidget::keyPressEvent(event);
    }
}
