/*
 * Shows the prompt through QLineEdit's placeholder. Every setter stores its value and then calls
 * ShowPrompt, which sets the placeholder (empty when the prompt is disabled) and sets the
 * palette's placeholder colour from promptColor_.
 */
#include "ui/controls/CPromptEdit.h"

#include <QEvent>

CPromptEdit::CPromptEdit(QWidget* parent) : QLineEdit(parent) {
    promptColor_ = palette().color(QPalette::Text);
    ShowPrompt();
}

void CPromptEdit::SetPrompt(const QString& text, bool enabled, int colorKind) {
    // Each step repaints, but SetPromptColorKind runs last, after enabled_ is set, so the final
    // placeholder reflects all three values.
    SetPromptText(text);
    enabled_ = enabled;
    SetPromptColorKind(colorKind);
}

void CPromptEdit::SetPromptText(const QString& text) {
    prompt_ = text;
    ShowPrompt();
}

bool CPromptEdit::IsShowingPrompt() const { return enabled_ && text().isEmpty(); }

void CPromptEdit::SetPromptEnabled(bool enabled) {
    enabled_ = enabled;
    ShowPrompt();
}

void CPromptEdit::SetPromptColorKind(int kind) {
    colorKind_ = kind;
    switch (kind) {
        case WINDOW_TEXT:
            promptColor_ = palette().color(QPalette::Active, QPalette::Text);
            break;
        case RED:
            promptColor_ = QColor(255, 0, 0);
            break;
        case GREY_TEXT:
            promptColor_ = palette().color(QPalette::Disabled, QPalette::Text);
            break;
        case HOT_TRACK:
            promptColor_ = palette().color(QPalette::Active, QPalette::Link);
            break;
        default:
            break;  // other kinds keep the colour
    }
    ShowPrompt();
}

QColor CPromptEdit::PromptColor() const { return promptColor_; }

void CPromptEdit::changeEvent(QEvent* event) {
    QLineEdit::changeEvent(event);
    // A new system palette: the colour of the kind anew.
    if (event->type() == QEvent::ApplicationPaletteChange) SetPromptColorKind(colorKind_);
}

void CPromptEdit::ShowPrompt() {
    // A disabled prompt clears only the placeholder, so prompt_ is kept for when it is enabled
    // again.
    setPlaceholderText(enabled_ ? prompt_ : QString());
    QPalette colours = palette();
    // The colour goes into this edit's own palette, so it affects no other widget.
    colours.setColor(QPalette::PlaceholderText, promptColor_);
    setPalette(colours);
}
