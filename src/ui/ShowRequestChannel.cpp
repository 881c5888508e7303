/*
 * A local socket through which a second start asks the running instance to show its window. Listen
 * opens a server that only the current user can reach; each connection that sends the request line
 * raises showRequested and is then closed from this side. RequestShow is the client: it connects,
 * writes the line and waits up to DELIVERY_MS at each step.
 */
#include "ui/ShowRequestChannel.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>

namespace {
const QByteArray SHOW_REQUEST = QByteArrayLiteral("show\n");
constexpr int DELIVERY_MS = 1000;
}  // namespace

QString ShowRequestChannel::DefaultName() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + QStringLiteral("/Quorvane Firmware Upgrade Tool.show");
}

ShowRequestChannel::ShowRequestChannel(QObject* parent)
    : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &ShowRequestChannel::OnConnection);
}

ShowRequestChannel::~ShowRequestChannel() { server_->close(); }

bool ShowRequestChannel::Listen(const QString& name) {
    // Removing first lets listen succeed where a dead instance left its socket file behind.
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

void ShowRequestChannel::OnConnection() {
    while (QLocalSocket* socket = server_->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // One short line; anything else from the socket is ignored.
            if (socket->readAll().startsWith(SHOW_REQUEST.trimmed())) Q_EMIT showRequested();
            socket->disconnectFromServer();
        });
    }
}

bool ShowRequestChannel::RequestShow(const QString& name) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(DELIVERY_MS)) return false;
    socket.write(SHOW_REQUEST);
    const bool sent = socket.waitForBytesWritten(DELIVERY_MS);
    // The reader closes once it has the line; a missing close only costs the wait.
    if (sent) socket.waitForDisconnected(DELIVERY_MS);
    return sent;
}
