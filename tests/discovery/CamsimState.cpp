/*
 * Reads the simulator's upgrade state over plain HTTP. A non-OK result, or a body that is not a
 * JSON object, is turned into a non-fatal test failure with an empty result.
 */
#include "CamsimState.h"

#include <gtest/gtest.h>

#include <QJsonDocument>

#include "net/HttpRequests.h"
#include "net/ResultCodes.h"

QJsonObject FetchCamsimUpgradeState(const QString& host, int port, int timeoutMs) {
    const QString url = QStringLiteral("http://%1:%2/camsim/upgrade-state").arg(host).arg(port);
    QString text;
    const int result = HttpGetText({}, {}, url, text, timeoutMs);
    if (result != HTTP_OK) {
        ADD_FAILURE() << "camsim state not readable at " << url.toStdString() << ": code "
                      << result;
        return {};
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (!document.isObject()) {
        ADD_FAILURE() << "camsim state at " << url.toStdString()
                      << " is not a JSON object: " << error.errorString().toStdString();
        return {};
    }
    return document.object();
}
