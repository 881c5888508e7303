#pragma once

#include <QLineEdit>

// An edit with a grey prompt while it holds no text. The prompt is the line edit's placeholder,
// never the edit's text: reading an edit that shows only its prompt gives an empty text, and a
// user text that happens to equal the prompt is kept.
class CPromptEdit : public QLineEdit {
    Q_OBJECT

public:
    // Prompt colours: the window text colour, red, the grey text colour, the hot-track colour.
    enum ColorKind { WINDOW_TEXT = 0, RED = 1, GREY_TEXT = 2, HOT_TRACK = 3 };

    explicit CPromptEdit(QWidget* parent = nullptr);

    void SetPrompt(const QString& text, bool enabled, int colorKind);
    void SetPromptText(const QString& text);
    QString GetPromptText() const { return prompt_; }
    // True while the edit holds no text and so shows its prompt.
    bool IsShowingPrompt() const;
    void SetPromptEnabled(bool enabled);
    bool GetPromptEnabled() const { return enabled_; }
    void SetPromptColorKind(int kind);
    int GetPromptColorKind() const { return colorKind_; }
    QColor PromptColor() const;
    // The text without leading and trailing white space.
    QString GetText() const { return text().trimmed(); }

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowPrompt();

    QString prompt_ = QStringLiteral("<Enter Text Here>");
    bool enabled_ = true;
    int colorKind_ = WINDOW_TEXT;
    QColor promptColor_;
};
