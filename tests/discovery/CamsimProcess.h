#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QTemporaryDir>

#include "ChildProcess.h"

// Runs the camera simulator for a test: from a fleet (the JSON "cameras" array) it writes the
// fleet file, starts camsim (inside the given network namespace, or here with --http-only) and
// waits until every camera listens. The process ends with the object.
class CamsimProcess {
public:
    CamsimProcess() = default;
    ~CamsimProcess();
    CamsimProcess(const CamsimProcess&) = delete;
    CamsimProcess& operator=(const CamsimProcess&) = delete;

    // False with a message when camsim did not come up within 15 seconds.
    bool Start(const QJsonArray& cameras, const QString& networkNamespace, QString& error);
    void Stop();

    // Ports the camera with this MAC address bound (its fleet entry may ask for any free port).
    int HttpPort(const QString& mac) const;
    int HttpsPort(const QString& mac) const;
    QString Output() const { return process_.Output(); }

private:
    QJsonObject ReadyEntry(const QString& mac) const;

    QTemporaryDir dir_;
    ChildProcess process_;
    QJsonArray ready_;
};

// A camera of a fleet served on 127.0.0.1 (--http-only), on any free ports.
QJsonObject LoopbackCamera(const QString& mac, QJsonObject fields);
// Starts a fleet on 127.0.0.1 for a whole test suite; a failure fails the suite's set-up.
void StartLoopbackFleet(const QJsonArray& fleet, CamsimProcess*& process);

// Path of the camsim program built beside the tests.
QString CamsimPath();
