// The real connectivity and free-space queries, against what the machine gives. The program runs
// through scripts/netns/isolated.sh: in a fresh network namespace (no interface up, no route) and
// a private mount namespace, so the interfaces, routes and mounts made here never reach the
// machine.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

#include "platform/Connectivity.h"
#include "platform/DiskSpace.h"
#include "support/TempDir.h"

namespace {

// "net:[4026531840]": the identity of this process's namespace of that kind ("net", "mnt").
std::string OwnNamespace(const char* kind) {
    const std::string link = std::string("/proc/self/ns/") + kind;
    char target[128];
    const ssize_t n = readlink(link.c_str(), target, sizeof target);
    return n <= 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// True inside the namespaces that scripts/netns/isolated.sh made: others than it started from.
bool Isolated() {
    const QByteArray outerNet = qgetenv("FUT_OUTER_NET");
    const QByteArray outerMnt = qgetenv("FUT_OUTER_MNT");
    return !outerNet.isEmpty() && !outerMnt.isEmpty() &&
           OwnNamespace("net") != outerNet.toStdString() &&
           OwnNamespace("mnt") != outerMnt.toStdString();
}

class SystemQueries : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(Isolated()) << "run through scripts/netns/isolated.sh (as ctest does)";
    }
    // One `ip` command in this namespace.
    static void Ip(const QString& arguments) {
        QProcess ip;
        ip.start(QStringLiteral("ip"), arguments.split(u' '));
        ASSERT_TRUE(ip.waitForFinished(10000)) << "ip " << arguments.toStdString();
        ASSERT_EQ(ip.exitCode(), 0)
            << "ip " << arguments.toStdString() << ": " << ip.readAllStandardError().toStdString();
    }
};

TEST_F(SystemQueries, ConnectedOnlyWithAnInterfaceUpAndADefaultRoute) {
    const struct {
        const char* step;  // `ip` arguments; empty: the fresh namespace as it is
        bool connected;
    } steps[] = {
        {"", false},
        {"link set lo up", false},  // the loopback interface never counts
        {"link add fut0 type veth peer name fut1", false},
        {"addr add 192.0.2.10/24 dev fut0", false},
        {"link set fut1 up", false},  // up, but without an IPv4 address
        {"link set fut0 up", false},  // an address, but no default route
        {"route add default via 192.0.2.1 dev fut0", true},
        {"link set fut0 down", false},  // the route goes with the interface
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        if (*s.step != '\0') {
            ASSERT_NO_FATAL_FAILURE(Ip(QLatin1String(s.step)));
        }
        EXPECT_EQ(SystemConnectivity().IsConnected(), s.connected);
    }
}

TEST_F(SystemQueries, FreeSpaceIsThatOfTheVolumeHoldingTheFolder) {
    TempDir dir;
    const QByteArray mountPoint = dir.Path().toLocal8Bit();
    ASSERT_EQ(mount("fut-test", mountPoint.constData(), "tmpfs", 0, "size=1m,mode=0700"), 0)
        << strerror(errno);
    const QString sub = dir.File(QStringLiteral("storage"));
    ASSERT_TRUE(QDir().mkpath(sub));
    EXPECT_EQ(SystemDiskSpace().FreeBytes(sub), std::optional<uint64_t>(1024 * 1024));

    QFile file(dir.File(QStringLiteral("image.bin")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(QByteArray(256 * 1024, 'x')), 256 * 1024);
    file.close();
    EXPECT_EQ(SystemDiskSpace().FreeBytes(sub), std::optional<uint64_t>(768 * 1024));

    // With the volume gone, so is the folder: the query fails rather than guess.
    ASSERT_EQ(umount(mountPoint.constData()), 0) << strerror(errno);
    EXPECT_EQ(SystemDiskSpace().FreeBytes(sub), std::nullopt);
}

}  // namespace
