#include "CamsimProcess.h"

#include <QFile>
#include <QJsonDocument>
#include <QThread>

QString CamsimPath() { return QStringLiteral(FUT_CAMSIM_PATH); }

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

    QStringList arguments{QStringLiteral("--fleet"), fleetPath, QStringLiteral("--ready-file"),
                          readyPath};
    process_.setProcessChannelMode(QProcess::MergedChannels);
    if (networkNamespace.isEmpty()) {
        arguments.append(QStringLiteral("--http-only"));
        process_.start(CamsimPath(), arguments);
    } else {
        process_.start(QStringLiteral("ip"),
                       QStringList{QStringLiteral("netns"), QStringLiteral("exec"),
                                   networkNamespace, CamsimPath()} +
                           arguments);
    }
    for (int step = 0; step < 750; ++step) {  // 15 s at most
        if (QFile::exists(readyPath)) {
            QFile file(readyPath);
            if (file.open(QIODevice::ReadOnly)) {
                ready_ =
                    QJsonDocument::fromJson(file.readAll()).object().value("cameras").toArray();
                return true;
            }
        }
        if (process_.state() == QProcess::NotRunning) break;
        QThread::msleep(20);
    }
    process_.waitForFinished(100);
    error = QStringLiteral("camsim did not start: ") + Output();
    Stop();
    return false;
}

void CamsimProcess::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(2000);
    }
}

QString CamsimProcess::Output() const {
    return QString::fromLocal8Bit(const_cast<QProcess&>(process_).readAll());
}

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
