#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

// A second start of the program asks the running one to show its window, through a local socket
// beside the single-instance lock. On Linux a menu launch that shows nothing looks broken, and on a
// desktop without a tray a hidden window could not be reached at all.
class ShowRequestChannel : public QObject {
    Q_OBJECT

public:
    // The socket in the user's runtime folder (the temporary folder as a fallback).
    static QString DefaultName();

    explicit ShowRequestChannel(QObject* parent = nullptr);
    ~ShowRequestChannel() override;

    // The running instance: listens on `name`, replacing a socket left by a dead instance (the
    // caller holds the single-instance lock, so no live instance owns it).
    bool Listen(const QString& name = DefaultName());
    // The second instance: sends the request and waits for it to be delivered (at most a second;
    // no window exists yet). False when no instance listens.
    static bool RequestShow(const QString& name = DefaultName());

Q_SIGNALS:
    void showRequested();

private:
    void OnConnection();

    QLocalServer* server_;
};
