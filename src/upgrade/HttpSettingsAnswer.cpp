#include "upgrade/HttpSettingsAnswer.h"

#include "platform/DecimalText.h"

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

}  // namespace

HttpSettingsAnswer ParseHttpSettingsAnswer(const QString& answer) {
    HttpSettingsAnswer settings;
    settings.enabled = ValueOf(answer, QStringLiteral("enabled="), true);
    settings.port =
        LeadingDecimal(ValueOf(answer, QStringLiteral("port="), false), /*signAllowed=*/false);
    return settings;
}
