// Both searches for real, over UDP broadcast and SSDP multicast, inside the network namespaces of
// scripts/netns/netns.sh: the tool here, the simulated fleet (and a third-party UPnP device when
// installed) in the cameras' namespace. Skips when not started through the harness.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QStandardPaths>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "CamsimProcess.h"
#include "ChildProcess.h"
#include "NetnsTestEnv.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraProbes.h"
#include "net/CameraRequests.h"
#include "net/HttpRequests.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// Plain speed domes come after the thirteen special cameras. SetUpTestSuite needs 13 + MANY_DOMES
// addresses, 43 at this value, and the expected counts in the tests scale with it.
constexpr int MANY_DOMES = 30;
// The renderer is told to serve on this port, and its description.xml is polled on the same port.
constexpr int THIRD_PARTY_PORT = 49494;

// The fleet: the interesting cameras on 10.77.1.1 to .13, then many plain speed domes.
QJsonArray MixedFleet(const QStringList& addresses) {
    // Gives each entry its MAC from the 1-based index as two hex digits, and the address at index
    // - 1 of the harness list. Index 14 becomes 02:77:00:00:00:0e on the fourteenth address; a
    // missing address yields an empty string through QStringList::value.
    auto camera = [&](int index, QJsonObject fields) {
        fields.insert("mac", QStringLiteral("02:77:00:00:00:%1").arg(index, 2, 16, QChar(u'0')));
        fields.insert("address", addresses.value(index - 1));
        return fields;
    };
    // Cameras 1, 2 and every dome carry this list, while 12 and 13 list only broadcast.
    const QJsonArray both{"broadcast", "ssdp"};
    QJsonArray fleet{
        camera(1, {{"modelName", "EQN-280R-Z30"},
                   {"firmwareVersion", "gk1.2.3NSA"},
                   {"answers", both},
                   {"brandModel", "EQN-280R-Z30"}}),
        camera(2, {{"modelName", "EQN-280R"},
                   {"manufacturer", ""},
                   {"friendlyName", ""},
                   {"answers", both}}),
        camera(3, {{"modelName", "Quorvane-74xR"},
                   {"productName", "KX-740R"},
                   {"hardwareVersion", "V2"}}),
        camera(4, {{"modelName", "QC-3120"},
                   {"hardwareVersion", "V3"},
                   {"config", "dump"},
                   {"auth", "digest"}}),
        camera(5, {{"modelName", "QG-8180"},
                   {"cpuinfo", "Processor\t: Faraday FA626TE gm8180"},
                   {"productName", "factory"},
                   {"nvramProductName", "QG-8180N"},
                   {"hardwareVersion", "V5"}}),
        camera(6, {{"modelName", "QC-5000"}, {"scheme", "https"}}),
        camera(7, {{"modelDescription", "Wireless Router"}}),
        camera(8, {{"modelName", "QN-NVR16"}}),
        camera(9, {{"presentationUrl", "/index.html"}}),
        camera(10, {{"manufacturer", "Acme"}}),
        camera(11, {{"modelName", "QC-2000"}, {"password", "secret"}}),
        camera(12, {{"announcedModel", "EQN-280R NVR"}, {"answers", QJsonArray{"broadcast"}}}),
        camera(13, {{"announcedModel", "QC-3120"}, {"answers", QJsonArray{"broadcast"}}}),
    };
    // The domes take indexes 14 to 13 + MANY_DOMES, so their MACs follow the special cameras
    // without a gap.
    for (int i = 0; i < MANY_DOMES; ++i)
        fleet.append(camera(
            14 + i,
            {{"modelName", "EQN-280R-Z20"}, {"answers", both}, {"firmwareVersion", "gk2.0.0NSA"}}));
    return fleet;
}

// The key the tool gives a camera of the fleet, which announces its MAC address in lower case.
QString Mac(int index) {
    // Formats the index the same way MixedFleet does, then upper-cases it, so Mac(43) is
    // 02:77:00:00:00:2B.
    return QStringLiteral("02:77:00:00:00:%1").arg(index, 2, 16, QChar(u'0')).toUpper();
}

// Filter and adapter limit are set on both searches before either starts, so the first run already
// uses them; the UPnP search is started first.
void StartSearches(CQVBroadcastSearch& broadcast, CQVUPnPSearch& upnp, const QString& adapter) {
    for (CSearch* search : {static_cast<CSearch*>(&broadcast), static_cast<CSearch*>(&upnp)}) {
        search->SetFilter({QStringLiteral("Quorvane")});
        search->SetAdapterLimit(adapter);
    }
    upnp.Start();
    broadcast.Start();
}

// Done only when no worker runs and every accepted reply has been handled, so listener calls from
// handler threads that outlast their worker are in before results are read.
bool AllHandled(const CSearch& search) {
    return search.GetRunningCount() == 0 &&
           HandledReplies(search) == search.Stats().repliesAccepted;
}

// Every stored camera with every field but the time it was last seen, by MAC address.
std::map<std::string, std::string> ListContents(const CameraList& list) {
    // Keyed by the list's own key, so two lists built by separate runs can be compared entry by
    // entry. The last-seen time is left out because it differs between runs.
    std::map<std::string, std::string> contents;
    for (const QString& key : list.OrderKeys()) {
        CameraRecord r;
        // A key whose record cannot be found is skipped rather than listed with empty fields.
        if (!list.FindCamera(key, &r)) continue;
        const QStringList fields{r.name,
                                 r.model,
                                 r.announcedModel,
                                 r.manufacturer,
                                 r.firmwareVersion,
                                 r.macAddress,
                                 r.host,
                                 r.userName,
                                 r.password,
                                 QString::number(r.useHttps),
                                 QString::number(r.httpPort),
                                 QString::number(r.httpsPort),
                                 QString::number(r.selected ? 1 : 0),
                                 QString::number(r.sightings),
                                 QString::number(r.cgiReachable),
                                 QString::number(r.addressConflict)};
        // Fields are joined with '|' into one string, so any difference for a camera shows as one
        // mismatching value.
        contents[key.toStdString()] = fields.join(u'|').toStdString();
    }
    return contents;
}

// Both searches run once for the whole suite in SetUpTestSuite, and most tests only inspect the
// stored statistics, listeners and lists. The stop, destruction and adapter tests build searches
// of their own.
class NetnsSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Without the harness, skipReason_ stays set and SetUp skips every test. HttpInitialize is
        // called only once the environment is usable.
        if (!ReadNetnsTestEnv(env_, skipReason_)) return;
        HttpInitialize();
        // Needs one address per fleet entry: 13 special cameras plus the domes.
        if (env_.camAddresses.size() < 13 + MANY_DOMES) {
            skipReason_ = QStringLiteral("the harness must provide %1 camera addresses (--cams)")
                              .arg(13 + MANY_DOMES);
            return;
        }
        camsim_ = new CamsimProcess;
        QString error;
        // A failed camsim start is kept in startError_, which SetUp turns into a failure of every
        // test rather than a skip.
        if (!camsim_->Start(MixedFleet(env_.camAddresses), env_.camsNamespace, error)) {
            startError_ = error;
            return;
        }
        // Starts the third-party device before the searches, so its SSDP answers can reach the
        // shared run; the serial run then searches the same fleet again.
        StartThirdPartyDevice();
        RunSharedSearch();
        RunSerialSearch();
    }
    static void TearDownTestSuite() {
        // Pointers never created because setup stopped early are still null, and deleting null
        // does nothing, so teardown works after any early return.
        delete camsim_;
        camsim_ = nullptr;
        delete thirdParty_;
        thirdParty_ = nullptr;
        // The listeners go before list_, which they were built on.
        delete broadcastListener_;
        delete upnpListener_;
        delete list_;
        delete serialList_;
    }
    void SetUp() override {
        // The skip is checked before the start error, so a missing harness never shows as a
        // failure.
        if (!skipReason_.isEmpty()) GTEST_SKIP() << skipReason_.toStdString();
        ASSERT_TRUE(startError_.isEmpty()) << startError_.toStdString();
    }

    // gmediarender, a UPnP media renderer from Debian, on the cameras' namespace.
    static void StartThirdPartyDevice() {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gmediarender"));
        // Without gmediarender, thirdParty_ stays null and the third-party test skips.
        if (program.isEmpty()) return;
        thirdParty_ = new ChildProcess;
        // Runs the renderer in the cameras' namespace through ip netns exec, on the harness
        // interface and THIRD_PARTY_PORT, and logs into the temporary directory.
        thirdParty_->Start(
            QStringLiteral("ip"),
            QStringList{QStringLiteral("netns"), QStringLiteral("exec"), env_.camsNamespace,
                        program, QStringLiteral("-I"), env_.interfaceName, QStringLiteral("-p"),
                        QString::number(THIRD_PARTY_PORT), QStringLiteral("-f"),
                        QStringLiteral("netns-light"), QStringLiteral("--logfile=/dev/null")},
            thirdPartyLog_.filePath(QStringLiteral("gmediarender.log")));
        const QString description =
            QStringLiteral("http://10.77.0.2:%1/description.xml").arg(THIRD_PARTY_PORT);
        // Polls the description with empty credentials and a 500 ms timeout for up to 15 s. The
        // outcome is only recorded, so a renderer that never answers fails just its own test.
        thirdPartyUp_ = WaitUntil(
            [&] {
                QString text;
                return HttpGetText({}, {}, description, text, 500) == 0;
            },
            15000);
    }

    // One run of both searches at once; the tests below check what it found.
    static void RunSharedSearch() {
        // One list fed by two listeners: per-search counts stay separate while the list merges
        // what both searches found.
        list_ = new CameraList;
        broadcastListener_ = new TestListener(list_);
        upnpListener_ = new TestListener(list_);
        // The searches live on the stack and end with this function; the listeners and list are
        // heap objects kept in statics for the tests.
        CQVBroadcastSearch broadcast;
        CQVUPnPSearch upnp;
        broadcast.AddListener(broadcastListener_);
        upnp.AddListener(upnpListener_);
        const auto start = steady_clock::now();
        StartSearches(broadcast, upnp, env_.interfaceName);
        // Allows up to 120 s for both searches' workers and handlers. A false sharedDone_ makes
        // every dependent test fail at its first assertion.
        sharedDone_ = WaitUntil([&] { return AllHandled(broadcast) && AllHandled(upnp); }, 120000);
        sharedSeconds_ = std::chrono::duration<double>(steady_clock::now() - start).count();
        // Statistics are copied while the searches still exist.
        broadcastStats_ = broadcast.Stats();
        upnpStats_ = upnp.Stats();
        std::printf(
            "shared search: %.1f s; broadcast %d replies, %d reported; UPnP %d replies, "
            "%d reported, %d dropped\n",
            sharedSeconds_, broadcastStats_.repliesAccepted, broadcastStats_.reported,
            upnpStats_.repliesAccepted, upnpStats_.reported, upnpStats_.dropped);
    }

    // The same fleet searched again with one handler thread per search, as when the replies of a
    // search were handled one after the other.
    static void RunSerialSearch() {
        serialList_ = new CameraList;
        // Declared before the searches, so it is destroyed after them and no handler thread can
        // reach a destroyed listener.
        TestListener listener(serialList_);  // outlives the searches
        CQVBroadcastSearch broadcast;
        CQVUPnPSearch upnp;
        for (CSearch* search : {static_cast<CSearch*>(&broadcast), static_cast<CSearch*>(&upnp)}) {
            search->AddListener(&listener);
            // One handler thread each, so the replies of a search are handled one after another;
            // the resulting list must match the shared run's.
            search->SetHandlerThreads(1);
        }
        const auto start = steady_clock::now();
        StartSearches(broadcast, upnp, env_.interfaceName);
        serialDone_ = WaitUntil([&] { return AllHandled(broadcast) && AllHandled(upnp); }, 120000);
        std::printf("serial search: %.1f s\n",
                    std::chrono::duration<double>(steady_clock::now() - start).count());
    }

    // Suite state, set once in SetUpTestSuite and read by the TEST_F bodies.
    static NetnsTestEnv env_;
    static QString skipReason_;
    static QString startError_;
    static CamsimProcess* camsim_;
    static ChildProcess* thirdParty_;
    static QTemporaryDir thirdPartyLog_;
    static bool thirdPartyUp_;
    static CameraList* list_;
    static TestListener* broadcastListener_;
    static TestListener* upnpListener_;
    static bool sharedDone_;
    static CameraList* serialList_;
    static bool serialDone_;
    static double sharedSeconds_;
    static SearchStats broadcastStats_;
    static SearchStats upnpStats_;
};

// Out-of-class definitions for the static members. Pointers and flags start null or false, so
// teardown and the tests behave when setup stopped early.
NetnsTestEnv NetnsSearchTest::env_;
QString NetnsSearchTest::skipReason_;
QString NetnsSearchTest::startError_;
CamsimProcess* NetnsSearchTest::camsim_ = nullptr;
ChildProcess* NetnsSearchTest::thirdParty_ = nullptr;
QTemporaryDir NetnsSearchTest::thirdPartyLog_;
bool NetnsSearchTest::thirdPartyUp_ = false;
CameraList* NetnsSearchTest::list_ = nullptr;
TestListener* NetnsSearchTest::broadcastListener_ = nullptr;
TestListener* NetnsSearchTest::upnpListener_ = nullptr;
bool NetnsSearchTest::sharedDone_ = false;
CameraList* NetnsSearchTest::serialList_ = nullptr;
bool NetnsSearchTest::serialDone_ = false;
double NetnsSearchTest::sharedSeconds_ = 0;
SearchStats NetnsSearchTest::broadcastStats_;
SearchStats NetnsSearchTest::upnpStats_;

TEST_F(NetnsSearchTest, BroadcastFindsTheSpeedDomesOnly) {
    ASSERT_TRUE(sharedDone_);
    EXPECT_EQ(broadcastStats_.lastRunResult, 1);
    EXPECT_EQ(broadcastStats_.requestsSent, 2);  // one adapter, two passes
    // Every answering camera replies to both requests: 32 domes, a recorder and a plain camera.
    EXPECT_EQ(broadcastStats_.repliesAccepted, 2 * (2 + MANY_DOMES + 2));
    EXPECT_EQ(broadcastStats_.reported, 2 * (2 + MANY_DOMES));
    EXPECT_EQ(broadcastStats_.dropped, 4);
    EXPECT_EQ(broadcastListener_->Overlaps(), 0);

    // Last report for camera 1: its manufacturer comes out as the filter's maker, although its
    // fleet entry sets none.
    const CameraRecord dome = broadcastListener_->Last(Mac(1));
    EXPECT_EQ(dome.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(dome.host, env_.camAddresses[0]);
    EXPECT_EQ(dome.httpPort, 80);
    EXPECT_EQ(dome.firmwareVersion, QStringLiteral("gk1.2.3NSA"));
    EXPECT_TRUE(dome.cgiReachable);
    EXPECT_EQ(broadcastListener_->Count(Mac(12)), 0);  // "NVR" in the model
    EXPECT_EQ(broadcastListener_->Count(Mac(13)), 0);  // not the speed dome
    // Each dome is reported once per pass.
    for (int i = 0; i < MANY_DOMES; ++i) EXPECT_EQ(broadcastListener_->Count(Mac(14 + i)), 2);
}

TEST_F(NetnsSearchTest, UpnpFindsTheMakersCamerasAndFiltersTheRest) {
    ASSERT_TRUE(sharedDone_);
    EXPECT_EQ(upnpStats_.lastRunResult, 1);
    EXPECT_EQ(upnpStats_.requestsSent, 4);  // two requests, two passes
    EXPECT_EQ(upnpStats_.fetchFailures, 0);
    EXPECT_EQ(upnpListener_->Overlaps(), 0);
    // Cameras 1 to 6 and 11 plus the domes. Cameras 7 to 10 are dropped by this search, and 12 and
    // 13 do not answer SSDP.
    const int reportedCameras = 7 + MANY_DOMES;
    EXPECT_EQ(upnpStats_.reported, 2 * reportedCameras);  // one answer per pass each

    for (int index : {7, 8, 9, 10, 12, 13}) EXPECT_EQ(upnpListener_->Count(Mac(index)), 0) << index;
    EXPECT_EQ(upnpListener_->Last(Mac(1)).firmwareVersion, QStringLiteral("gk1.2.3NSA"));
    // Camera 2 announces an empty manufacturer and friendly name, and still gets the maker, with
    // its model as the name.
    const CameraRecord anonymous = upnpListener_->Last(Mac(2));
    EXPECT_EQ(anonymous.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(anonymous.name, QStringLiteral("EQN-280R"));
    // The model comes from productName, while the announced model keeps the SSDP modelName.
    EXPECT_EQ(upnpListener_->Last(Mac(3)).model, QStringLiteral("KX-740R"));
    EXPECT_EQ(upnpListener_->Last(Mac(3)).announcedModel, QStringLiteral("Quorvane-74xR"));
    EXPECT_EQ(upnpListener_->Last(Mac(4)).password, QStringLiteral("tovqe"));  // Digest
    EXPECT_EQ(upnpListener_->Last(Mac(5)).model, QStringLiteral("QG-8180N"));  // gm8180: nvram
    const CameraRecord secure = upnpListener_->Last(Mac(6));
    EXPECT_TRUE(secure.useHttps);
    EXPECT_EQ(secure.httpsPort, 443);
    EXPECT_TRUE(secure.cgiReachable);
    // Camera 11's password differs from the one the default probe sends, so its login is refused,
    // no password is stored and its CGI counts as unreachable.
    const CameraRecord refused = upnpListener_->Last(Mac(11));
    EXPECT_TRUE(refused.password.isEmpty());
    EXPECT_FALSE(refused.cgiReachable);
}

TEST_F(NetnsSearchTest, BothSearchesFeedOneCameraList) {
    ASSERT_TRUE(sharedDone_);
    // 37 entries: cameras 12 and 13 are dropped by both searches and 7 to 10 by UPnP, so none of
    // these enters the list.
    EXPECT_EQ(list_->OrderCount(), 7 + MANY_DOMES);
    CameraRecord dome;
    ASSERT_TRUE(list_->FindCamera(Mac(1), &dome));
    EXPECT_EQ(dome.sightings, 4);  // two broadcast replies and two SSDP answers
    CameraRecord plain;
    ASSERT_TRUE(list_->FindCamera(Mac(3), &plain));
    // Camera 3 is found by the UPnP search alone, once in each of its two passes.
    EXPECT_EQ(plain.sightings, 2);
}

TEST_F(NetnsSearchTest, CameraListIsTheSameAsWithRepliesHandledOneAtATime) {
    ASSERT_TRUE(sharedDone_);
    ASSERT_TRUE(serialDone_);
    const auto sideBySide = ListContents(*list_);
    const auto oneAtATime = ListContents(*serialList_);
    // Also checked against the expected count, so two equally wrong lists cannot pass.
    EXPECT_EQ(sideBySide.size(), static_cast<size_t>(7 + MANY_DOMES));
    EXPECT_EQ(sideBySide.size(), oneAtATime.size());
    for (const auto& [mac, fields] : sideBySide) {
        auto serial = oneAtATime.find(mac);
        // A camera missing from the serial list ends the comparison at once.
        ASSERT_NE(serial, oneAtATime.end()) << mac;
        EXPECT_EQ(fields, serial->second);
    }
}

TEST_F(NetnsSearchTest, ThirdPartyUpnpDeviceIsFetchedAndDropped) {
    ASSERT_TRUE(sharedDone_);
    if (!thirdParty_)
        GTEST_SKIP() << "gmediarender is not installed (scripts/setup.sh installs it)";
    ASSERT_TRUE(thirdPartyUp_) << "gmediarender did not come up";
    // The camsim devices that are dropped answer once per pass; every drop beyond theirs is a
    // description of the renderer that was fetched and read (a failed fetch counts elsewhere).
    const int camsimDrops = 2 * 4;
    EXPECT_GT(upnpStats_.dropped, camsimDrops);
    EXPECT_EQ(upnpStats_.fetchFailures, 0);
    // No record from the UPnP listener may carry the renderer's host.
    for (const CameraRecord& record : upnpListener_->Records())
        EXPECT_NE(record.host, QStringLiteral("10.77.0.2"));
}

TEST_F(NetnsSearchTest, IdentificationOfTheFoundCameras) {
    ASSERT_TRUE(sharedDone_);
    struct Case {
        int index;
        const char* hardware;
        const char* model;
    } cases[] = {
        {3, "V2", "KX-740R"},  // ConfigFile.cgi, 74xR family through systemGT
        {4, "V3", "QC-3120"},  // only configfile.dump, Digest credentials
        {5, "V5", "QG-8180N"},
        {6, "V1", "QC-5000"},  // over https
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        CameraRecord record;
        ASSERT_TRUE(list_->FindCamera(Mac(c.index), &record));
        QString hardware, model;
        // Each probe runs over HTTP against the record the shared search stored. Its results are
        // then written back into list_, which changes the shared list.
        EXPECT_EQ(QueryHardwareVersion(HttpCameraRequests(), record, hardware, model), 0);
        EXPECT_EQ(hardware, QString::fromLatin1(c.hardware));
        EXPECT_EQ(model, QString::fromLatin1(c.model));
        ASSERT_TRUE(list_->WriteProbeResults(Mac(c.index), record));
    }
    CameraRecord dome;
    ASSERT_TRUE(list_->FindCamera(Mac(1), &dome));
    QString hardware, model;
    // Camera 1 is identified through QueryBrandModel, which should match its brandModel field and
    // report hardware V1.
    EXPECT_EQ(QueryBrandModel(HttpCameraRequests(), dome, hardware, model), 0);
    EXPECT_EQ(model, QStringLiteral("EQN-280R-Z30"));
    EXPECT_EQ(hardware, QStringLiteral("V1"));
}

// Port 6667 is free again only when no broadcast worker holds its socket.
bool BroadcastPortFree() {
    // A failed socket() gives -1, on which bind also fails, so the port reads as not free.
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Binds any local address on the broadcast search's own port; bind succeeds only when no other
    // socket holds it.
    address.sin_port = htons(CBroadcastSearch::LOCAL_PORT);
    const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return free;
}

TEST_F(NetnsSearchTest, StopDuringTheReceivePhaseEndsWithinASecondAndStartRunsAgain) {
    TestListener listener;  // outlives the searches and their handler threads
    CQVBroadcastSearch broadcast;
    CQVUPnPSearch upnp;
    broadcast.AddListener(&listener);
    upnp.AddListener(&listener);
    // An unknown adapter name leaves no adapter, so both runs send nothing and only listen.
    StartSearches(broadcast, upnp,
                  QStringLiteral("no-such-adapter"));  // nothing sent, only listening
    // 700 ms puts both workers well inside their receive phase before Stop is called.
    std::this_thread::sleep_for(milliseconds(700));
    ASSERT_EQ(broadcast.GetRunningCount(), 1);
    ASSERT_EQ(upnp.GetRunningCount(), 1);
    const auto stop = steady_clock::now();
    broadcast.Stop();
    upnp.Stop();
    ASSERT_TRUE(
        WaitUntil([&] { return broadcast.GetRunningCount() + upnp.GetRunningCount() == 0; }, 3000));
    // Stop must end both workers within about a second of the call; the bound allows 300 ms of
    // margin.
    EXPECT_LT(steady_clock::now() - stop, milliseconds(1300));
    EXPECT_EQ(broadcast.Stats().lastRunResult, 1);

    // The restart uses the real interface, so two sent requests show that a fresh run proceeds
    // after the earlier Stop.
    broadcast.SetAdapterLimit(env_.interfaceName);
    ASSERT_TRUE(broadcast.Start());  // clears the stop request
    ASSERT_TRUE(WaitUntil([&] { return broadcast.Stats().requestsSent == 2; }, 3000));
    broadcast.Stop();
    EXPECT_TRUE(WaitUntil([&] { return broadcast.GetRunningCount() == 0; }, 1500));
}

TEST_F(NetnsSearchTest, RunWithoutAdaptersStillListensThroughItsPhase) {
    CQVBroadcastSearch broadcast;
    broadcast.SetAdapterLimit(QStringLiteral("no-such-adapter"));
    const auto start = steady_clock::now();
    ASSERT_TRUE(broadcast.Start());
    ASSERT_TRUE(WaitUntil([&] { return broadcast.GetRunningCount() == 0; }, 5000));
    const auto took = steady_clock::now() - start;
    // Between 1.5 and 3 s: the run keeps listening through its phase even with no adapter to send
    // on.
    EXPECT_GE(took, milliseconds(1500));
    EXPECT_LT(took, milliseconds(3000));
    EXPECT_EQ(broadcast.Stats().requestsSent, 0);
    EXPECT_EQ(broadcast.Stats().lastRunResult, 1);
}

TEST_F(NetnsSearchTest, DestructionWhileWorkersRunWaitsForThem) {
    TestListener listener;
    {
        CQVBroadcastSearch broadcast;
        CQVUPnPSearch upnp;
        broadcast.AddListener(&listener);
        upnp.AddListener(&listener);
        StartSearches(broadcast, upnp, env_.interfaceName);
        // Start on a search that is already running adds a second worker, so two hold the
        // broadcast port at once.
        broadcast.Start();  // a second run beside the first
        ASSERT_TRUE(WaitUntil([&] { return broadcast.Stats().repliesAccepted > 0; }, 5000));
        EXPECT_EQ(broadcast.GetRunningCount(), 2);
        EXPECT_FALSE(BroadcastPortFree());
    }
    // The searches are destroyed by now. Closing the listener lets CallsAfterClose catch any
    // handler that still calls in.
    listener.Close();
    EXPECT_TRUE(BroadcastPortFree());  // both workers closed their socket before destruction ended
    // Gives a late handler 300 ms to show up.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_EQ(listener.CallsAfterClose(), 0);
}

TEST_F(NetnsSearchTest, AdapterLimitByNameOrAddress) {
    CQVUPnPSearch search;
    EXPECT_EQ(search.EnumerateAdapters().size(), 1);  // eth0; loopback never counts
    const struct {
        QString limit;
        int count;
    } cases[] = {
        {env_.interfaceName, 1},
        {env_.toolAddress, 1},
        {QStringLiteral(" wlan9 , ") + env_.interfaceName, 1},
        {QStringLiteral("lo"), 0},
        {QStringLiteral("10.77.0.99"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit.toStdString());
        search.SetAdapterLimit(c.limit);
        const QList<LocalAdapter> adapters = search.EnumerateAdapters();
        ASSERT_EQ(adapters.size(), c.count);
        if (c.count) {
            // The single match is the tool namespace's interface, whether selected by name or by
            // address, and it has a nonzero interface index.
            EXPECT_EQ(adapters[0].ipAddress, env_.toolAddress);
            EXPECT_NE(adapters[0].interfaceIndex, 0u);
        }
    }
}

}  // namespace
