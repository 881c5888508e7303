#pragma once

#include <QJsonObject>
#include <QString>

// camsim's /camsim/upgrade-state of the camera served at host:port. A failed fetch, or an answer
// that is not a JSON object, fails the running test and yields an empty object: a check such as
// "no image arrived" must not pass because the simulator could not be read.
QJsonObject FetchCamsimUpgradeState(const QString& host, int port, int timeoutMs);
