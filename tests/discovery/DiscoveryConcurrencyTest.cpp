// Threads of the discovery side: the camera list under concurrent use, many replies handled one at
// a time per search while both searches deliver into one list, and destruction with handlers
// still running or waiting. Runs under ThreadSanitizer too (label "concurrency").
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CamsimProcess.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "net/HttpRequests.h"

namespace {

ReplyBuffer Reply(const QByteArray& text) {
    ReplyBuffer reply;
    std::memcpy(reply.bytes.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
    reply.source = 0x7F000001;  // 127.0.0.1, where the simulated cameras answer
    return reply;
}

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
                list.SetCredentials(key, QStringLiteral("u"), QStringLiteral("kept"), i % 2);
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
        for (int i = 0; i < 8; ++i) {
            fleet.append(
                QJsonObject{{"mac", QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 10, QChar(u'0'))},
                            {"address", "127.0.0.1"},
                            {"httpPort", 0},
                            {"modelName", i % 2 ? "EQN-280R" : "QC-3120"}});
        }
        fleet.append(QJsonObject{{"mac", "slow"},
                                 {"address", "127.0.0.1"},
                                 {"httpPort", 0},
                                 {"faults", QJsonArray{"delay=/description.xml:300"}}});
        StartLoopbackFleet(fleet, camsim_);
    }
    static void TearDownTestSuite() {
        delete camsim_;
        camsim_ = nullptr;
    }
    static QByteArray Mac(int i) {
        return QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 10, QChar(u'0')).toLatin1();
    }
    static QByteArray Location(const QByteArray& mac) {
        return "http://127.0.0.1:" + QByteArray::number(camsim_->HttpPort(mac)) +
               "/description.xml";
    }

    static CamsimProcess* camsim_;
};

CamsimProcess* HandlerThreadsTest::camsim_ = nullptr;

TEST_F(HandlerThreadsTest, ManyRepliesOneAtATimePerSearchIntoOneList) {
    CameraList list;
    TestListener upnpListener(&list);
    TestListener broadcastListener(&list);
    CQVUPnPSearch upnp;
    CQVBroadcastSearch broadcast;
    upnp.AddListener(&upnpListener);
    broadcast.AddListener(&broadcastListener);
    upnp.SetFilter({QStringLiteral("Quorvane")});
    broadcast.SetFilter({QStringLiteral("Quorvane")});

    constexpr int ROUNDS = 5;
    for (int round = 0; round < ROUNDS; ++round) {
        for (int i = 0; i < 8; ++i) {
            upnp.HandleReply(Reply(Location(Mac(i))));
            if (i % 2)
                broadcast.HandleReply(Reply("VidaDoruz,01,EQN-280R,SD,Dome,127.0.0.1," +
                                            QByteArray::number(camsim_->HttpPort(Mac(i))) +
                                            ",255.0.0.0,0.0.0.0,0.0.0.0," + Mac(i)));
        }
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            return HandledReplies(upnp) == 8 * ROUNDS && HandledReplies(broadcast) == 4 * ROUNDS;
        },
        60000));
    EXPECT_EQ(upnp.Stats().reported, 8 * ROUNDS);
    EXPECT_EQ(broadcast.Stats().reported, 4 * ROUNDS);
    EXPECT_EQ(upnpListener.Overlaps(), 0);
    EXPECT_EQ(broadcastListener.Overlaps(), 0);
    for (int i = 0; i < 8; ++i) {
        CameraRecord stored;
        ASSERT_TRUE(list.FindCamera(Mac(i), &stored));
        EXPECT_EQ(stored.sightings, i % 2 ? 2 * ROUNDS : ROUNDS);  // domes answer both searches
    }
}

TEST_F(HandlerThreadsTest, DestructionWaitsForTheRunningHandlerAndSkipsWaitingOnes) {
    TestListener listener;
    auto search = std::make_unique<CQVUPnPSearch>();
    search->AddListener(&listener);
    search->SetFilter({QStringLiteral("Quorvane")});
    constexpr int REPLIES = 20;  // each takes about 0.3 s when handled
    for (int i = 0; i < REPLIES; ++i) search->HandleReply(Reply(Location("slow")));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the first one is fetching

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
