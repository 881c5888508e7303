// A second start asks the running instance to show its window over a local socket.
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "ui/ShowRequestChannel.h"

class ShowRequestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void RequestReachesTheRunningInstance() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("show"));
        QVERIFY2(!ShowRequestChannel::RequestShow(name), "nobody listens yet");
        // A socket file left by a dead instance does not stop the next one from listening.
        QFile stale(name);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();
        ShowRequestChannel channel;
        QVERIFY(channel.Listen(name));
        QSignalSpy shown(&channel, &ShowRequestChannel::showRequested);
        // The second instance blocks until delivery; the running one answers from its event loop.
        auto second = std::async(std::launch::async, [name] {
            return ShowRequestChannel::RequestShow(name);
        });
        QVERIFY(shown.wait(5000));
        QVERIFY(second.get());
        QCOMPARE(shown.count(), 1);
    }

    void OtherBytesAreIgnored() {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("show"));
        ShowRequestChannel channel;
        QVERIFY(channel.Listen(name));
        QSignalSpy shown(&channel, &ShowRequestChannel::showRequested);
        QLocalSocket socket;
        socket.connectToServer(name);
        QVERIFY(socket.waitForConnected(2000));
        socket.write("quit\n");
        QVERIFY(socket.waitForBytesWritten(2000));
        // The channel closes the connection once it has read the line.
        QTRY_COMPARE(socket.state(), QLocalSocket::UnconnectedState);
        QCOMPARE(shown.count(), 0);
    }
};

QTEST_MAIN(ShowRequestTest)
#include "ShowRequestTest.moc"
