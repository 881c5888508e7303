/*
 * Replaces C0 controls, DEL and C1 controls with a "\xNN" hex escape, optionally leaving LF as it
 * is.
 */
#include "app/VisibleText.h"

#include <algorithm>

QString EscapeControls(const QString& text, bool keepLineBreaks) {
    const auto isEscaped = [keepLineBreaks](QChar c) {
        const char16_t code = c.unicode();
        // ESC (0x1B) becomes \x1B and DEL \x7F; the range ends at 0x9F, so two hex digits always
        // suffice.
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        return control && !(keepLineBreaks && code == u'\n');
    };
    // The usual text has nothing to escape and is shared rather than copied.
    if (std::none_of(text.begin(), text.end(), isEscaped)) return text;
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        if (isEscaped(c))
            escaped += QStringLiteral("\\x") +
                       QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
