// A flood of answers from many forged source addresses, inside the namespaces of
// scripts/netns/netns.sh: the last camera of the fleet answers each request 10,000 times within
// 2 s (20,000 datagrams per search), each answer from and naming another of 2,000 addresses where
// nothing answers, so every request to them waits out its time-out. The searches must end one
// round of time-outs after their runs, list no camera twice and no forged one, and still list
// the cameras that answered before the flood. Skips when not started through the harness.
#include <gtest/gtest.h>

#include <QSet>
#include <chrono>
#include <cstdio>

#include "CamsimProcess.h"
#include "NetnsTestEnv.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "app/CameraCredentialStore.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "net/HttpRequests.h"

namespace {

constexpr int CAMERAS = 7;
constexpr int FLOODING = CAMERAS;  // answers after the others, so their answers come first
constexpr int FLOOD_PER_SEARCH = 10000;
const char* const FORGED_ADDRESSES = "10.77.200.1:2000";  // on the link, but nobody's

QString Mac(int index) { return QStringLiteral("02:78:00:00:00:%1").arg(index, 2, 10, QChar(u'0')); }

// Speed domes (both searches) and plain cameras (SSDP) in turn; the last one floods when asked.
QJsonArray Fleet(const QStringList& addresses, bool flood) {
    QJsonArray fleet;
    for (int i = 1; i <= CAMERAS; ++i) {
        QJsonObject camera{{"mac", Mac(i)}, {"address", addresses.value(i - 1)}};
        if (i % 2) {
            camera.insert("modelName", "EQN-280R-Z20");
            camera.insert("answers", QJsonArray{"broadcast", "ssdp"});
        } else {
            camera.insert("modelName", "QC-3120");
        }
        if (i == FLOODING && flood)
            camera.insert("faults", QJsonArray{QStringLiteral("flood=%1").arg(FLOOD_PER_SEARCH),
                                               QStringLiteral("spoof=%1").arg(FORGED_ADDRESSES)});
        fleet.append(camera);
    }
    return fleet;
}

struct SearchOutcome {
    bool ended = false;
    double runsEnded = 0;  // the runs' own end: their passes and quiet phases
    double seconds = 0;    // every accepted reply handled
    SearchStats broadcast;
    SearchStats upnp;
};

// Both searches once, as a scan runs them, until every accepted reply is handled.
SearchOutcome Search(const NetnsTestEnv& env, TestListener& listener) {
    SearchOutcome outcome;
    CQVBroadcastSearch broadcast;
    CQVUPnPSearch upnp;
    for (CSearch* search : {static_cast<CSearch*>(&broadcast), static_cast<CSearch*>(&upnp)}) {
        search->AddListener(&listener);
        search->SetFilter({QStringLiteral("Quorvane")});
        search->SetAdapterLimit(env.interfaceName);
    }
    const auto start = std::chrono::steady_clock::now();
    upnp.Start();
    broadcast.Start();
    auto handled = [](const CSearch& search) {
        return search.GetRunningCount() == 0 &&
               HandledReplies(search) == search.Stats().repliesAccepted;
    };
    auto since = [&] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    WaitUntil([&] { return broadcast.GetRunningCount() + upnp.GetRunningCount() == 0; }, 300000);
    outcome.runsEnded = since();
    outcome.ended = WaitUntil([&] { return handled(broadcast) && handled(upnp); }, 300000);
    outcome.seconds = since();
    outcome.broadcast = broadcast.Stats();
    outcome.upnp = upnp.Stats();
    return outcome;
}

void Print(const char* what, const SearchOutcome& o) {
    std::printf(
        "%s: runs ended %.1f s, all handled %.1f s; broadcast %d datagrams, %d accepted, %d reported, %d dropped, %d refused; "
        "UPnP %d datagrams, %d accepted, %d reported, %d dropped, %d failed, %d refused\n",
        what, o.runsEnded, o.seconds, o.broadcast.datagrams, o.broadcast.repliesAccepted, o.broadcast.reported,
        o.broadcast.dropped, o.broadcast.handlersRefused, o.upnp.datagrams,
        o.upnp.repliesAccepted, o.upnp.reported, o.upnp.dropped, o.upnp.fetchFailures,
        o.upnp.handlersRefused);
}

TEST(FloodSearchTest, FloodFromManyForgedAddressesEndsInTheNormalTimeWithoutDuplicates) {
    NetnsTestEnv env;
    QString skipReason;
    if (!ReadNetnsTestEnv(env, skipReason)) GTEST_SKIP() << skipReason.toStdString();
    ASSERT_GE(env.camAddresses.size(), CAMERAS) << "start it with --cams " << CAMERAS;
    HttpInitialize();

    SearchOutcome normal;
    {
        CamsimProcess camsim;
        QString error;
        ASSERT_TRUE(camsim.Start(Fleet(env.camAddresses, false), env.camsNamespace, error))
            << error.toStdString();
        TestListener listener;
        normal = Search(env, listener);
        Print("normal", normal);
        ASSERT_TRUE(normal.ended);
        ASSERT_EQ(listener.List().OrderCount(), CAMERAS);
    }

    CamsimProcess camsim;
    QString error;
    ASSERT_TRUE(camsim.Start(Fleet(env.camAddresses, true), env.camsNamespace, error))
        << error.toStdString();
    TestListener listener;
    const SearchOutcome flooded = Search(env, listener);
    Print("flooded", flooded);
    ASSERT_TRUE(flooded.ended);
    // The flood really arrived and was read, and far more answers came than were handled.
    EXPECT_GT(flooded.broadcast.datagrams, FLOOD_PER_SEARCH);
    EXPECT_GT(flooded.upnp.datagrams, FLOOD_PER_SEARCH);
    EXPECT_GT(flooded.broadcast.handlersRefused + flooded.upnp.handlersRefused, FLOOD_PER_SEARCH);
    // A receive phase lasts while answers come (2 s of flood per pass); after the runs, two
    // rounds of the pool at most (each at most the longest camera request, 3 s), not the 1,024
    // answers per run in turn.
    EXPECT_LT(flooded.seconds - flooded.runsEnded, 6.5);
    // The runs themselves last longer only by the flood's 2 s in each of the two passes.
    EXPECT_LT(flooded.runsEnded, normal.runsEnded + 2 * 2.0 + 1.5);

    const QList<QString> keys = listener.List().OrderKeys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());
    EXPECT_EQ(keys.size(), CAMERAS);
    for (int i = 1; i <= CAMERAS; ++i) {
        CameraRecord stored;
        ASSERT_TRUE(listener.List().FindCamera(Mac(i), &stored)) << i;
        // The flooding camera's MAC came from many addresses: in conflict, no credentials.
        EXPECT_EQ(stored.addressConflict, i == FLOODING) << i;
        if (i != FLOODING) {
            EXPECT_EQ(stored.host, env.camAddresses[i - 1]);
            EXPECT_TRUE(stored.cgiReachable) << i;
        }
    }
}

}  // namespace
