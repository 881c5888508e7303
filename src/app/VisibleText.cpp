#include "app/VisibleText.h"

QString EscapeControls(const QString& text, bool keepLineBreaks) {
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar c : text) {
        const char16_t code = c.unicode();
        const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
        if (control && !(keepLineBreaks && code == u'\n'))
            escaped += QStringLiteral("\\x") +
                       QString::number(code, 16).toUpper().rightJustified(2, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}
