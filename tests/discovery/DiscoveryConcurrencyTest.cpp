// Threads of the discovery side: the camera list under concurrent use, many replies of different
// cameras handled side by side while the listener calls of each search stay one at a time and
// both searches deliver into one list, a slow camera that holds up no other, and destruction with
// handlers still running or waiting. Runs under ThreadSanitizer too (label "concurrency").
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "net/HttpRequests.h"

namespace {

constexpr uint32_t LOOPBACK = 0x7F000001;  // 127.0.0.1

// The simulated cameras answer on loopback addresses of their own, so that their replies come
// from different addresses as on a network.
ReplyBuffer Reply(const QByteArray& text, uint32_t source = LOOPBACK) {
    ReplyBuffer reply;
    std::memcpy(reply.bytes.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
    reply.source = source;
    return reply;
}

uint32_t CameraAddress(int index) { return 0x7F000200u + static_cast<uint32_t>(index) + 1; }

TEST(CameraListThreads, ConcurrentReportsLookupsAndResets) {
    // On the heap: std::mutex has a trivial destructor, so ThreadSanitizer would carry this lock's
    // history over to whatever lock later takes the same stack address.
    auto owned = std::make_unique<CameraList>();
    CameraList& list = *owned;
    constexpr int THREADS = 4;
    constexpr int ROUNDS = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&list, t] {
            for (int i = 0; i < ROUNDS; ++i) {
                const QString key = QStringLiteral("cam%1").arg(i % 10);
                CameraRecord record;
                record.macAddress = key;
                record.password = t == 0 ? QStringLiteral("kept") : QString();
                list.AddOrUpdate(key, record);
                CameraRecord copy;
                list.FindCamera(key, &copy);
                list.SetCredentials(key, QStringLiteral("u"), QStringLiteral("kept"), i % 2 == 1);
                if (t == 3 && i % 100 == 99) list.ResetSightings();
                list.CountSelected();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const QList<QString> keys = list.OrderKeys();
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size());  // each key once
    CameraRecord record;
    for (const QString& key : keys) {
        ASSERT_TRUE(list.FindCamera(key, &record));
        EXPECT_EQ(record.password, QStringLiteral("kept"));
        EXPECT_GE(record.sightings, 1);
    }
}

class HandlerThreadsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        HttpInitialize();
        QJsonArray fleet;
        for (int i = 0; i < CAMERAS; ++i) {
            fleet.append(QJsonObject{{"mac", QString::fromLatin1(Mac(i))},
                                     {"address", Ipv4Text(CameraAddress(i))},
                                     {"httpPort", 0},
                                     {"modelName", i % 2 ? "EQN-280R" : "QC-3120"}});
        }
        fleet.append(QJsonObject{{"mac", "slow"},
                                 {"address", "127.0.0.1"},
                                 {"httpPort", 0},
                                 {"faults", QJsonArray{"delay=/description.xml:300"}}});
        for (int i = 0; i < SLOW_CAMERAS; ++i) {
            fleet.append(QJsonObject{
                {"mac", QString::fromLatin1(SlowMac(i))},
                {"address", Ipv4Text(CameraAddress(CAMERAS + i))},
                {"httpPort", 0},
                {"faults", QJsonArray{"delay=/cgi-bin/systemGT.cgi:" + QString::number(SLOW_MS)}}});
        }
        StartLoopbackFleet(fleet, camsim_);
    }
    static void TearDownTestSuite() {
        delete camsim_;
        camsim_ = nullptr;
    }
    static constexpr int CAMERAS = 8;
    static constexpr int SLOW_CAMERAS = 4;
    static constexpr int SLOW_MS = 1500;  // per product-name request (challenge and answer)

    static QByteArray Mac(int i) {
        return QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 10, QChar(u'0')).toLatin1();
    }
    static QByteArray SlowMac(int i) {
        return QStringLiteral("02:00:00:00:02:%1").arg(i, 2, 10, QChar(u'0')).toLatin1();
    }
    static QByteArray Location(const QByteArray& mac, uint32_t address = LOOPBACK) {
        return "http://" + Ipv4Text(address).toLatin1() + ":" +
               QByteArray::number(camsim_->HttpPort(mac)) + "/description.xml";
    }

    // Description requests the "slow" camera has received so far.
    static int SlowDescriptionRequests() {
        return FetchCamsimUpgradeState(QStringLiteral("127.0.0.1"), camsim_->HttpPort(QStringLiteral("slow")), 3000)
            .value("descriptionRequests")
            .toInt();
    }

    static CamsimProcess* camsim_;
};

CamsimProcess* HandlerThreadsTest::camsim_ = nullptr;

TEST_F(HandlerThreadsTest, ManyRepliesSideBySideListenerCallsOneAtATimeIntoOneList) {
    CameraList list;
    TestListener upnpListener(&list);
    TestListener broadcastListener(&list);
    CQVUPnPSearch upnp;
    CQVBroadcastSearch broadcast;
    upnp.AddListener(&upnpListener);
    broadcast.AddListener(&broadcastListener);
    upnpListener.HoldEachCall(2);
    broadcastListener.HoldEachCall(2);
    upnp.SetFilter({QStringLiteral("Quorvane")});
    broadcast.SetFilter({QStringLiteral("Quorvane")});

    constexpr int ROUNDS = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < CAMERAS; ++i) {
            const uint32_t address = CameraAddress(i);
            upnp.HandleReply(Reply(Location(Mac(i), address), address));
            if (i % 2)
                broadcast.HandleReply(
                    Reply("VidaDoruz,01,EQN-280R,SD,Dome," + Ipv4Text(address).toLatin1() + "," +
                              QByteArray::number(camsim_->HttpPort(Mac(i))) +
                              ",255.0.0.0,0.0.0.0,0.0.0.0," + Mac(i),
                          address));
        }
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return HandledReplies(upnp) == CAMERAS * ROUNDS &&
                   HandledReplies(broadcast) == CAMERAS / 2 * ROUNDS;
        },
        60000));
    EXPECT_EQ(upnp.Stats().reported, CAMERAS * ROUNDS);
    EXPECT_EQ(broadcast.Stats().reported, 4 * ROUNDS);
    EXPECT_EQ(upnpListener.Overlaps(), 0);
    EXPECT_EQ(broadcastListener.Overlaps(), 0);
    for (int i = 0; i < CAMERAS; ++i) {
        CameraRecord stored;
        ASSERT_TRUE(list.FindCamera(Mac(i), &stored));
        EXPECT_EQ(stored.sightings, i % 2 ? 2 * ROUNDS : ROUNDS);  // domes answer both searches
    }
}

TEST_F(HandlerThreadsTest, SlowCamerasHoldUpNoOtherCamera) {
    TestListener listener;
    CQVUPnPSearch upnp;
    upnp.AddListener(&listener);
    upnp.SetFilter({QStringLiteral("Quorvane")});
    for (int i = 0; i < SLOW_CAMERAS; ++i) {
        const uint32_t address = CameraAddress(CAMERAS + i);
        upnp.HandleReply(Reply(Location(SlowMac(i), address), address));
    }
    const uint32_t fast = CameraAddress(0);
    upnp.HandleReply(Reply(Location(Mac(0), fast), fast));
    ASSERT_TRUE(WaitUntil([&] { return listener.Count(QString::fromLatin1(Mac(0))) == 1; }, 60000));
    // Reported while every slow camera still held back its product name (two requests, each
    // delayed twice: 6 s): it did not queue behind them.
    EXPECT_EQ(listener.Records().size(), 1);
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(upnp) == SLOW_CAMERAS + 1; }, 60000));
    EXPECT_EQ(upnp.Stats().reported, SLOW_CAMERAS + 1);
    EXPECT_EQ(listener.Overlaps(), 0);
}

TEST_F(HandlerThreadsTest, DestructionWaitsForTheRunningHandlerAndSkipsWaitingOnes) {
    TestListener listener;
    auto search = std::make_unique<CQVUPnPSearch>();
    search->AddListener(&listener);
    search->SetFilter({QStringLiteral("Quorvane")});
    constexpr int REPLIES = 20;  // each takes about 0.3 s when handled
    const int before = SlowDescriptionRequests();
    for (int i = 0; i < REPLIES; ++i) search->HandleReply(Reply(Location("slow")));
    // The first handler's request has reached the camera, which holds it back.
    ASSERT_TRUE(WaitUntil([&] { return SlowDescriptionRequests() > before; }, 30000));

    const auto start = std::chrono::steady_clock::now();
    search.reset();
    const auto took = std::chrono::steady_clock::now() - start;
    listener.Close();
    EXPECT_LT(took, std::chrono::milliseconds(REPLIES * 300 / 2));
    // The handler that was fetching has its request stopped; destruction still waits for its
    // thread, and no other handler starts its work.
    EXPECT_LE(static_cast<int>(listener.Records().size()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    EXPECT_EQ(listener.CallsAfterClose(), 0);
}

}  // namespace
