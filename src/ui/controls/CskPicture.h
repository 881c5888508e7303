#pragma once

#include <QFont>
#include <QPixmap>
#include <QWidget>
#include <array>

#include "ui/controls/SkinStyle.h"

// The one skinned control: push buttons, page buttons and text labels that paint themselves from
// a style record (an image per state, a text with its own font, colours and alignment, a tooltip,
// a cursor, hover and press feedback). Buttons take the keyboard focus and are activated with
// Space or Enter, and tell assistive technology their name and role.
class CskPicture : public QWidget {
    Q_OBJECT

public:
    explicit CskPicture(QWidget* parent = nullptr);

    // Sets the control up from a record (once, after creating it).
    void ApplyStyle(const SkinStyle& style);
    // Takes a record again after a language change: font, text band, place and tooltip anew.
    void ReapplyStyle(const SkinStyle& style);
    // Visual state 0 to 3; repaints when it changes.
    bool SetState(int state);

    const SkinStyle& Style() const { return style_; }
    bool IsDown() const { return down_; }
    bool IsInside() const { return inside_; }
    bool IsTracking() const { return tracking_; }
    bool IsLocked() const { return locked_; }
    // Set by the main window: `down` with state 3 shows a page button as selected; `locked`
    // ignores every mouse input.
    void SetDown(bool down) { down_ = down; }
    void SetLocked(bool locked) { locked_ = locked; }
    void SetInsideAndTracking(bool on) { inside_ = tracking_ = on; }

    // What paint draws: the text (a label cut with "..." when it does not fit), its rectangle,
    // colour and font. Exposed for the tests and the screenshots.
    QString DisplayedText() const;
    QRect TextRect() const;
    QColor TextColor() const;
    QFont TextFont() const { return font_; }
    bool WordWraps() const { return wordBreak_; }

    // Press and release as by the mouse (keyboard and assistive technology).
    void Activate();
    // The keyboard focus frame is drawn: a button that the keyboard gave the focus.
    bool ShowsFocusFrame() const;

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    bool IsButton() const;
    bool HasSelectedImage() const { return !style_.images[SkinStyle::SELECTED].isEmpty(); }
    void LoadImages();
    const QPixmap& StateImage();
    void BuildDrawingFlags(bool singleLine);
    void CreateFont();
    void SetTooltip(const QString& text);
    void UpdateAccessibleName();
    void Press();
    void Release();
    void OnSetCursor();

    SkinStyle style_;
    std::array<QPixmap, 4> images_;
    qreal imagesRatio_ = 0;  // device pixel ratio the images were rendered for
    QFont font_;
    QRect textRect_;
    Qt::Alignment horizontal_ = Qt::AlignLeft;
    bool verticalCentre_ = false;
    bool wordBreak_ = false;
    bool singleLine_ = false;
    bool tracking_ = false;
    bool down_ = false;
    bool inside_ = false;
    bool locked_ = false;
    bool keyboardFocus_ = false;
    static constexpr int PRESS_SHIFT_X = 2;
    static constexpr int PRESS_SHIFT_Y = 1;
};
