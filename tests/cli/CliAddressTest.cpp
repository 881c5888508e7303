// firmware-upgrade-cli with cameras named by address, on the subnet that netns.sh --far-cams
// puts behind a router: no broadcast or SSDP reaches them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <cstdio>

#include "ChildProcess.h"
#include "CliFleetFixture.h"

namespace {

// Adds a second camsim (far_) inside the routed namespace, a request recorder on the same subnet,
// and a scratch folder to the CLI fleet fixture.
class CliAddressTest : public CliFleetTest {
protected:
    void SetUp() override {
        CliFleetTest::SetUp();
        // The tests index far addresses up to 200 (the recorder takes 4 to 200), so fewer
        // addresses would make those lookups come back empty.
        if (env_.farAddresses.size() < 200)
            GTEST_SKIP() << "the harness must provide 200 routed addresses (--far-cams)";
    }
    // The index is zero-padded to two digits, so index 3 gives a MAC address ending in ":03".
    static QString FarMac(int index) {
        return QStringLiteral("02:77:10:00:01:%1").arg(index, 2, 10, QChar(u'0'));
    }
    // One-based: index 1 is the first routed address. QList::value gives an empty string when the
    // index is out of range.
    static QString FarAddress(int index) { return env_.farAddresses.value(index - 1); }
    // The model, hardware, firmware, MAC and address fields overwrite any the caller gave. Caller
    // faults are kept, and the "reboot=1000" fault is appended to them.
    static QJsonObject Far(int index, QJsonObject fields = {}) {
        fields.insert("modelName", "QC-3120");
        fields.insert("hardwareVersion", "V2");
        fields.insert("firmwareVersion", "1.0.0");
        fields.insert("mac", FarMac(index));
        fields.insert("address", FarAddress(index));
        QJsonArray faults = fields.value("faults").toArray();
        faults.append("reboot=1000");
        fields.insert("faults", faults);
        return fields;
    }
    void StartFar(const QJsonArray& cameras) {
        QString error;
        ASSERT_TRUE(far_.Start(cameras, env_.farNamespace, error)) << error.toStdString();
    }
    // Listens on port 80 of `addresses` in the routed subnet and logs what arrives there.
    void StartRecorder(const QStringList& addresses, const QString& foreign = QString()) {
        // The recorder script runs through "ip netns exec" inside the far namespace, so it can
        // bind the routed addresses, which are appended after these options.
        QStringList arguments{QStringLiteral("netns"), QStringLiteral("exec"), env_.farNamespace,
                              QStringLiteral("python3"), QStringLiteral(FUT_ADDRESS_RECORDER),
                              QStringLiteral("--log"), recorderLog_,
                              QStringLiteral("--ready"), recorderReady_};
        if (!foreign.isEmpty()) arguments << QStringLiteral("--foreign") << foreign;
        ASSERT_TRUE(recorder_.Start(QStringLiteral("ip"), arguments + addresses,
                                    scratch_.File(QStringLiteral("recorder.out"))));
        // Polls every 50 ms for up to 15 s until the ready file appears. It stops early if the
        // recorder exits, so the assertion below reports the recorder's output instead of hanging.
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(recorderReady_) && recorder_.Running() && waited.elapsed() < 15000)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(recorderReady_)) << recorder_.Output().toStdString();
    }
    QStringList Recorded() {
        // One recorded request per line, in the form "address request", with empty lines dropped.
        return QString::fromUtf8(ReadAll(recorderLog_)).split(u'\n', Qt::SkipEmptyParts);
    }
    QString AddressFile(const QString& text, const QString& name = QStringLiteral("addresses.txt")) {
        const QString path = scratch_.File(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        return path;
    }

    CamsimProcess far_;
    TempDir scratch_;
    // These initializers call scratch_, which works because scratch_ is declared above them and so
    // is constructed first.
    QString recorderLog_ = scratch_.File(QStringLiteral("recorder.log"));
    QString recorderReady_ = scratch_.File(QStringLiteral("recorder.ready"));
    ChildProcess recorder_;
};

// A plain scan must miss both far cameras, since no broadcast or SSDP crosses the router. The same
// scan with --address finds both, one over plain HTTP and one through an https URL with port 8443.
TEST_F(CliAddressTest, CameraBehindARouterIsFoundAndUpgradedByItsAddress) {
    StartFar({Far(1), Far(2, {{"scheme", "https"}, {"httpsPort", 8443}})});
    const CliResult search = Run({"scan", "--json"});
    ASSERT_EQ(search.exitCode, 0) << Describe(search);
    const auto searched = ByMac(ParseObject(search.out).value("cameras").toArray());
    EXPECT_EQ(searched.count(FarMac(1)), 0u) << Describe(search);
    EXPECT_EQ(searched.count(FarMac(2)), 0u) << Describe(search);

    const QString https = QStringLiteral("https://%1:8443").arg(FarAddress(2));
    const CliResult scan = Run({"scan", "--json", "--address", FarAddress(1), "--address", https});
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const auto cameras = ByMac(ParseObject(scan.out).value("cameras").toArray());
    for (int index : {1, 2}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(cameras.count(FarMac(index)), 1u) << Describe(scan);
        const QJsonObject camera = cameras.at(FarMac(index));
        EXPECT_EQ(camera.value("address").toString(), FarAddress(index));
        EXPECT_EQ(camera.value("model").toString(), QStringLiteral("QC-3120"));
        EXPECT_EQ(camera.value("firmware").toString(), QStringLiteral("1.0.0"));
        EXPECT_EQ(camera.value("latestFirmware").toString(), QStringLiteral("2.0.0"));
        EXPECT_TRUE(camera.value("defaultLogin").toBool());
    }

    const CliResult upgrade =
        Run({"upgrade", "--mac", FarMac(1), "--address", FarAddress(1), "--json"});
    ASSERT_EQ(upgrade.exitCode, 0) << Describe(upgrade);
    const QJsonObject outcome =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(outcome.value("status").toString(), QStringLiteral("Success"));
    // Read from the camera's description once it answered on its address again.
    EXPECT_EQ(outcome.value("versionAfter").toString(), QStringLiteral("2.0.0"));
    // Camsim's own state confirms the new firmware and exactly one restore after the upgrade.
    const QJsonObject state = FetchCamsimUpgradeState(FarAddress(1), 80, 3000);
    EXPECT_EQ(state.value("firmwareVersion").toString(), QStringLiteral("2.0.0"));
    EXPECT_EQ(state.value("restores").toInt(), 1);
}

// The "back-as" fault brings the camera back under another MAC address after the image.
TEST_F(CliAddressTest, CameraBackWithAnotherMacAddressIsAConflict) {
    StartFar({Far(3, {{"faults", QJsonArray{"back-as=02:77:10:00:01:99"}}})});
    const CliResult upgrade =
        Run({"upgrade", "--mac", FarMac(3), "--address", FarAddress(3), "--json"});
    EXPECT_EQ(upgrade.exitCode, 1) << Describe(upgrade);
    const QJsonObject outcome =
        ParseObject(upgrade.out).value("cameras").toArray().first().toObject();
    EXPECT_EQ(outcome.value("result").toInt(), -14) << Describe(upgrade);
    EXPECT_EQ(outcome.value("status").toString(), QStringLiteral("Address conflict"));
    // Nothing after the image: no configuration went back to the device on that address.
    EXPECT_EQ(FetchCamsimUpgradeState(FarAddress(3), 80, 3000).value("restores").toInt(), 0);
}

TEST_F(CliAddressTest, BlockWithThreeCamerasProbesOnlyDescriptionsElsewhere) {
    // Cameras on 1 to 3, another maker's device on 4, silent hosts on 5 to 200; nothing at all
    // answers on 201 to 254.
    StartFar({Far(1), Far(2), Far(3)});
    const QString foreign = FarAddress(4);
    // Addresses 4 to 200 go to the recorder (mid(3, 197) from the zero-based list). Address 4 is
    // also passed as the foreign device, which answers as another maker's camera.
    StartRecorder(env_.farAddresses.mid(3, 197), foreign);
    // The first three octets of the first far address plus ".0/24", so the file names a whole
    // 254-host block.
    const QString block = FarAddress(1).section(u'.', 0, 2) + QStringLiteral(".0/24");
    QElapsedTimer clock;
    clock.start();
    const CliResult scan =
        Run({"scan", "--json", "--address-file", AddressFile("# the camera subnet\n" + block)});
    const qint64 elapsedMs = clock.elapsed();
    ASSERT_EQ(scan.exitCode, 0) << Describe(scan);
    const auto cameras = ByMac(ParseObject(scan.out).value("cameras").toArray());
    ASSERT_EQ(cameras.size(), 3u) << Describe(scan);
    for (int index : {1, 2, 3}) EXPECT_EQ(cameras.count(FarMac(index)), 1u) << index;
    EXPECT_TRUE(scan.err.contains(foreign + QStringLiteral(": not one of the maker's cameras")))
        << Describe(scan);
    // 254 addresses, 32 at a time: 8 rounds of at most the description's 500 ms for the silent
    // ones, beside one round of the searches.
    std::printf("block of 254 addresses scanned in %lld ms\n", static_cast<long long>(elapsedMs));
    // A ceiling on the whole scan of the 254 addresses.
    EXPECT_LT(elapsedMs, 30000) << Describe(scan);

    // Groups the recorded requests by address. Each of the 197 recorded hosts must have seen
    // exactly one GET of /description.xml and nothing beyond it.
    std::map<QString, QStringList> requests;
    for (const QString& line : Recorded())
        requests[line.section(u' ', 0, 0)].append(line.section(u' ', 1));
    ASSERT_EQ(requests.size(), 197u);
    for (const auto& [address, lines] : requests)
        EXPECT_EQ(lines, QStringList{QStringLiteral("GET /description.xml")})
            << address.toStdString();
}

TEST_F(CliAddressTest, RefusedAddressesEndTheRunBeforeAnythingIsSent) {
    StartRecorder({FarAddress(1)});
    // A listener on this namespace's loopback: nothing may connect to it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is left at zero, so bind picks a free one, and getsockname then reads it back for
    // the loopback entry.
    socklen_t length = sizeof local;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&local), &length), 0);
    const QString loopback = QStringLiteral("127.0.0.1:%1").arg(ntohs(local.sin_port));

    const QString good = FarAddress(1);
    struct Case {
        QStringList arguments;
        QString error;
    };
    const Case cases[] = {
        {{"--address", good, "--address", loopback}, "is a loopback address"},
        {{"--address", "224.0.0.251"}, "is a multicast address"},
        {{"--address", "255.255.255.255"}, "is the broadcast address"},
        {{"--address", "0.0.0.0"}, "is the unspecified address"},
        {{"--address-file", AddressFile(good + "\n10.78.0.0/16\n", "block.txt")}, "wider than /22"},
        {{"--address", "10.78.0.0/22,10.78.4.0/29"}, "more than 1024 addresses"},
        {{"--address-file", AddressFile(good + "\n\n10.78.1.300\n")}, "addresses.txt line 3: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        for (const char* command : {"scan", "upgrade"}) {
            QStringList arguments{QString::fromLatin1(command)};
            // Both commands are run; upgrade needs --all here since no MAC address is named.
            if (arguments.first() == QLatin1String("upgrade")) arguments << "--all";
            const CliResult result = Run(arguments + c.arguments);
            // Exit code 2 for every refusal, in both commands.
            EXPECT_EQ(result.exitCode, 2) << Describe(result);
            EXPECT_TRUE(result.err.contains(c.error)) << Describe(result);
        }
    }
    // No connection may have reached the loopback listener, even though a good address came before
    // it.
    EXPECT_EQ(::accept(listener, nullptr, nullptr), -1);
    ::close(listener);
    // The recorder on the good far address must have seen no request at all, since each run ended
    // before anything was sent.
    EXPECT_EQ(Recorded(), QStringList());
}

}  // namespace
