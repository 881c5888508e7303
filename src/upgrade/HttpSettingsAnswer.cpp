#include "upgrade/HttpSettingsAnswer.h"

#include <limits>

namespace {

const QString kLineEnd = QStringLiteral("\r\n");

// The text after the first `name`, up to the next line end. Without a line end the value runs to
// the end of the text, or is empty when `needsLineEnd`.
QString ValueOf(const QString& answer, const QString& name, bool needsLineEnd) {
    const qsizetype start = answer.indexOf(name);
    if (start < 0) return {};
    const qsizetype valueStart = start + name.size();
    const qsizetype end = answer.indexOf(kLineEnd, valueStart);
    if (end < 0) return needsLineEnd ? QString() : answer.mid(valueStart);
    return answer.mid(valueStart, end - valueStart);
}

int LeadingNumber(const QString& text) {
    qint64 value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9') break;
        value =
            std::min<qint64>(value * 10 + (c.unicode() - u'0'), std::numeric_limits<int>::max());
    }
    return static_cast<int>(value);
}

}  // namespace

HttpSettingsAnswer ParseHttpSettingsAnswer(const QString& answer) {
    HttpSettingsAnswer settings;
    settings.enabled = ValueOf(answer, QStringLiteral("enabled="), true);
    settings.port = LeadingNumber(ValueOf(answer, QStringLiteral("port="), false));
    return settings;
}
