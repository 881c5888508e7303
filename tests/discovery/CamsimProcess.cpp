/*
 * Runs the camera simulator for a test and answers which ports each camera bound. Start writes the
 * fleet into the object's temporary directory and launches the simulator through ChildProcess,
 * directly with --http-only or via ip netns exec. It then polls for the ready file, whose cameras
 * array ReadyEntry searches by MAC address.
 */
#include "CamsimProcess.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QThread>

QString CamsimPath() { return QStringLiteral(FUT_CAMSIM_PATH); }

// Port 0 lets the simulator pick free ports, which HttpPort and HttpsPort then read. The mac and
// address given here overwrite any already in fields.
QJsonObject LoopbackCamera(const QString& mac, QJsonObject fields) {
    fields.insert("mac", mac);
    fields.insert("address", "127.0.0.1");
    fields.insert("httpPort", 0);
    fields.insert("httpsPort", 0);
    return fields;
}

// The result comes through a pointer reference because ASSERT_TRUE can only return from a void
// function. The object exists before Start, so the caller deletes it even on failure.
void StartLoopbackFleet(const QJsonArray& fleet, CamsimProcess*& process) {
    process = new CamsimProcess;
    QString error;
    ASSERT_TRUE(process->Start(fleet, QString(), error)) << error.toStdString();
}

CamsimProcess::~CamsimProcess() { Stop(); }

bool CamsimProcess::Start(const QJsonArray& cameras, const QString& networkNamespace,
                          QString& error) {
    const QString fleetPath = dir_.filePath(QStringLiteral("fleet.json"));
    const QString readyPath = dir_.filePath(QStringLiteral("ready.json"));
    QFile fleet(fleetPath);
    if (!fleet.open(QIODevice::WriteOnly)) {
        error = QStringLiteral("cannot write the fleet file");
        return false;
    }
    fleet.write(QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson());
    fleet.close();

    // Every request and datagram in the log, which a failed test prints.
    QStringList arguments{QStringLiteral("--fleet"), fleetPath, QStringLiteral("--ready-file"),
                          readyPath, QStringLiteral("--verbose")};
    const QString output = dir_.filePath(QStringLiteral("camsim.log"));
    bool started = false;
    if (networkNamespace.isEmpty()) {
        arguments.append(QStringLiteral("--http-only"));
        started = process_.Start(CamsimPath(), arguments, output);
    } else {
        started = process_.Start(QStringLiteral("ip"),
                                 QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                             networkNamespace, CamsimPath()} +
                                     arguments,
                                 output);
    }
    if (!started) {
        error = QStringLiteral("cannot start camsim");
        return false;
    }
    // 750 polls of 20 ms give the 15 s limit. The loop stops early if the child exits, and a
    // failure returns the log in error and stops the child.
    for (int step = 0; step < 750; ++step) {  // 15 s at most
        if (QFile::exists(readyPath)) {
            QFile file(readyPath);
            if (file.open(QIODevice::ReadOnly)) {
                ready_ =
                    QJsonDocument::fromJson(file.readAll()).object().value("cameras").toArray();
                return true;
            }
        }
        if (!process_.Running()) break;
        QThread::msleep(20);
    }
    error = QStringLiteral("camsim did not start: ") + Output();
    Stop();
    return false;
}

void CamsimProcess::Stop() { process_.Stop(); }

// Returns an empty object for an unknown MAC, so the port lookups then return -1.
QJsonObject CamsimProcess::ReadyEntry(const QString& mac) const {
    for (const QJsonValue& entry : ready_)
        if (entry.toObject().value("mac").toString() == mac) return entry.toObject();
    return {};
}

int CamsimProcess::HttpPort(const QString& mac) const {
    return ReadyEntry(mac).value("httpPort").toInt(-1);
}

int CamsimProcess::HttpsPort(const QString& mac) const {
    return ReadyEntry(mac).value("httpsPort").toInt(-1);
}
