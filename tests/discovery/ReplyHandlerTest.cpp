// The reply handlers of both searches, fed directly (no datagrams), against simulated cameras on
// 127.0.0.1.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <cstring>

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CQVUPnPSearch.h"
#include "discovery/LoginBudget.h"
#include "net/HttpRequests.h"
#include "support/TestHttpServer.h"

namespace {

// Shorthand that hands the MAC and fields straight to LoopbackCamera, so the fleet below reads as
// one camera per entry.
QJsonObject Camera(const QString& mac, QJsonObject fields) { return LoopbackCamera(mac, fields); }

// Builds the reply buffer as the receive path leaves it: the text as a zero-terminated string, and
// the sender set to the loopback address the simulated cameras use. The text plus its terminator
// must fit in bytes, as no length is checked here.
ReplyBuffer Reply(const QByteArray& text) {
    ReplyBuffer reply;
    // Copying size() + 1 bytes takes the zero that QByteArray keeps after its data, so the handler
    // sees the text end where it should.
    std::memcpy(reply.bytes.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
    reply.source = 0x7F000001;  // 127.0.0.1, where the simulated cameras answer
    return reply;
}

// One simulated fleet serves every test of the suite: it is started once before the first test and
// deleted after the last, and the tests reach each camera's ports by its MAC through camsim_.
// Because the fleet is shared, counters inside the cameras carry over from test to test, which is
// why tests that read them take a baseline first.
class ReplyHandlerTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Called before the fleet starts and before any search is made, so it comes first in the
        // suite's set-up.
        HttpInitialize();
        // The last byte of each MAC picks the case the tests check: 01 a speed dome with firmware,
        // 02 a Digest login with a product name, 03 a model family with a product name, 04 a
        // password of its own, 05 empty manufacturer and friendly name, 06 a router, 07 a
        // recorder, 08 a relative presentation URL, 09 another maker, 0a no UDN, 0b a 404 for the
        // description, 0c a slow description, 0d served over HTTPS.
        const QJsonArray fleet{
            Camera("02:00:00:00:00:01",
                   {{"modelName", "EQN-280R-Z30"}, {"firmwareVersion", "gk1.2.3NSA"}}),
            Camera("02:00:00:00:00:02",
                   {{"modelName", "QC-3120"}, {"productName", "QC-3120-IR"}, {"auth", "digest"}}),
            Camera("02:00:00:00:00:03",
                   {{"modelName", "Quorvane-74xR"}, {"productName", "KX-740R"}}),
            Camera("02:00:00:00:00:04", {{"modelName", "QC-2000"}, {"password", "other"}}),
            Camera("02:00:00:00:00:05", {{"modelName", "EQN-280R"},
                                         {"manufacturer", ""},
                                         {"friendlyName", ""},
                                         {"firmwareVersion", "gk9NSA"}}),
            Camera("02:00:00:00:00:06", {{"modelDescription", "Wireless Router"}}),
            Camera("02:00:00:00:00:07", {{"modelName", "QN-NVR16"}}),
            Camera("02:00:00:00:00:08", {{"presentationUrl", "/index.html"}}),
            Camera("02:00:00:00:00:09", {{"manufacturer", "Acme"}}),
            Camera("02:00:00:00:00:0a", {{"faults", QJsonArray{"omit-element=UDN"}}}),
            Camera("02:00:00:00:00:0b", {{"faults", QJsonArray{"status=/description.xml:404"}}}),
            Camera("02:00:00:00:00:0c", {{"faults", QJsonArray{"delay=/description.xml:800"}}}),
            Camera("02:00:00:00:00:0d", {{"scheme", "https"}, {"modelName", "QC-5000"}}),
        };
        // From here on the tests read ports and camera state through camsim_, and
        // TearDownTestSuite deletes whatever it holds.
        StartLoopbackFleet(fleet, camsim_);
    }
    // Nulling the pointer after the delete restores the state the static definition starts from.
    static void TearDownTestSuite() {
        delete camsim_;
        camsim_ = nullptr;
    }

    static QByteArray Location(const char* mac) {
        return "http://127.0.0.1:" + QByteArray::number(camsim_->HttpPort(mac)) +
               "/description.xml";
    }
    static QByteArray DomeReply(const char* mac, const char* model, int port) {
        return QByteArray("VidaDoruz,01,") + model + ",SD,Dome,127.0.0.1," +
               QByteArray::number(port) + ",255.0.0.0,0.0.0.0,0.0.0.0," + mac + ",x";
    }

    // Holds the running fleet between SetUpTestSuite and TearDownTestSuite; every test reads ports
    // and camera state through it.
    static CamsimProcess* camsim_;
};

CamsimProcess* ReplyHandlerTest::camsim_ = nullptr;

TEST_F(ReplyHandlerTest, BroadcastReportsSpeedDomesWithTheirFirmware) {
    TestListener listener;
    CQVBroadcastSearch search;
    search.AddListener(&listener);
    search.SetFilter({QStringLiteral("Quorvane")});
    // Camera 01 answers on its own HTTP port, so the firmware probe succeeds and its record
    // carries the camera's firmware and login.
    search.HandleReply(Reply(
        DomeReply("02:00:00:00:00:01", "EQN-280R-Z30", camsim_->HttpPort("02:00:00:00:00:01"))));
    search.HandleReply(Reply(DomeReply("02:00:00:00:00:99", "EQN-280R", 1)));  // nothing listens
    search.HandleReply(Reply(DomeReply("02:00:00:00:00:98", "QC-3120", 80)));  // not a dome
    search.HandleReply(Reply(DomeReply("02:00:00:00:00:97", "EQN-280R NVR", 80)));
    // HandleReply returns before a reply's handler ends, so the test polls; the sum in
    // HandledReplies reaches 4 once every handler has ended, whatever its outcome.
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(search) == 4; }, 20000));

    const SearchStats stats = search.Stats();
    // Reported are 01 and the silent 99; dropped are 98, which is no dome, and 97, whose model
    // names a recorder.
    EXPECT_EQ(stats.reported, 2);
    EXPECT_EQ(stats.dropped, 2);
    const CameraRecord dome = listener.Last("02:00:00:00:00:01");
    EXPECT_EQ(dome.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(dome.firmwareVersion, QStringLiteral("gk1.2.3NSA"));
    // The reachable CGI and the credentials show that the login with the default account was
    // accepted by the simulated camera.
    EXPECT_TRUE(dome.cgiReachable);
    EXPECT_EQ(dome.userName, QStringLiteral("admin"));
    EXPECT_EQ(dome.password, QStringLiteral("tovqe"));
    // the firmware probe failed: reported all the same, with the default credentials
    const CameraRecord silent = listener.Last("02:00:00:00:00:99");
    EXPECT_EQ(silent.password, QStringLiteral("tovqe"));
    EXPECT_FALSE(silent.cgiReachable);
    EXPECT_TRUE(silent.firmwareVersion.isEmpty());
    // Zero overlaps: two handlers of this search never entered the listener at once.
    EXPECT_EQ(listener.Overlaps(), 0);
}

TEST_F(ReplyHandlerTest, UpnpIdentifiesTheMakersCamerasAndDropsTheRest) {
    TestListener listener;
    CQVUPnPSearch search;
    search.AddListener(&listener);
    search.SetFilter({QStringLiteral("Quorvane")});
    const char* const macs[] = {"02:00:00:00:00:01", "02:00:00:00:00:02", "02:00:00:00:00:03",
                                "02:00:00:00:00:04", "02:00:00:00:00:05", "02:00:00:00:00:06",
                                "02:00:00:00:00:07", "02:00:00:00:00:08", "02:00:00:00:00:09",
                                "02:00:00:00:00:0a", "02:00:00:00:00:0b", "02:00:00:00:00:0c",
                                "02:00:00:00:00:0d"};
    // Each camera's description URL is fed once, in MAC order.
    for (const char* mac : macs) search.HandleReply(Reply(Location(mac)));
    // a LOCATION that lost its first character (no blank after the colon)
    search.HandleReply(Reply(Location("02:00:00:00:00:02").mid(1)));
    // Fourteen replies: the thirteen cameras plus the mangled URL.
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(search) == 14; }, 30000));

    const SearchStats stats = search.Stats();
    // Six reported: 01, 02, 03, 04, 05 and 0d; six dropped, as the comment below lists; two fetch
    // failures for 0b and 0c; 6 + 6 + 2 gives the 14 waited for.
    EXPECT_EQ(stats.reported, 6);
    // router, recorder, relative URL, stranger, missing UDN, mangled URL (not a URL of the
    // answering address)
    EXPECT_EQ(stats.dropped, 6);
    EXPECT_EQ(stats.fetchFailures, 2);  // 404, too slow
    EXPECT_EQ(listener.Overlaps(), 0);

    const CameraRecord dome = listener.Last("02:00:00:00:00:01");
    EXPECT_EQ(dome.firmwareVersion,
              QStringLiteral("gk1.2.3NSA"));  // from the camera, not modelNumber
    EXPECT_EQ(dome.password, QStringLiteral("tovqe"));
    EXPECT_TRUE(dome.cgiReachable);

    // Camera 02 announces QC-3120, and the product name it gives after the Digest login replaces
    // both the model and the announced model.
    const CameraRecord plain = listener.Last("02:00:00:00:00:02");
    EXPECT_EQ(plain.model, QStringLiteral("QC-3120-IR"));
    EXPECT_EQ(plain.announcedModel, QStringLiteral("QC-3120-IR"));
    EXPECT_EQ(plain.password, QStringLiteral("tovqe"));  // Digest login accepted
    EXPECT_TRUE(plain.cgiReachable);

    // Unlike camera 02, camera 03 keeps its announced model, and only the model takes the product
    // name.
    const CameraRecord family = listener.Last("02:00:00:00:00:03");
    EXPECT_EQ(family.announcedModel, QStringLiteral("Quorvane-74xR"));
    EXPECT_EQ(family.model, QStringLiteral("KX-740R"));

    // Camera 04 refuses the default account yet is still reported: the user name stays, the
    // password is left empty and the CGI counts as unreachable.
    const CameraRecord refused = listener.Last("02:00:00:00:00:04");
    EXPECT_EQ(refused.userName, QStringLiteral("admin"));
    EXPECT_TRUE(refused.password.isEmpty());
    EXPECT_FALSE(refused.cgiReachable);
    EXPECT_EQ(refused.announcedModel,
              QStringLiteral("QC-2000"));  // the product name was refused too

    // With manufacturer and friendly name empty in its description, the record takes Quorvane as
    // maker and the model name as its name.
    const CameraRecord anonymous = listener.Last("02:00:00:00:00:05");
    EXPECT_EQ(anonymous.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(anonymous.name, QStringLiteral("EQN-280R"));

    // Looked up as "0D": the reported MAC carries upper-case hex digits, while the fleet's key,
    // used for the port below, is written "0d".
    const CameraRecord secure = listener.Last("02:00:00:00:00:0D");
    EXPECT_TRUE(secure.useHttps);
    // The record's HTTPS port is the one the simulated camera serves on.
    EXPECT_EQ(secure.httpsPort, camsim_->HttpsPort("02:00:00:00:00:0d"));
    EXPECT_TRUE(secure.cgiReachable);  // self-signed certificate accepted
}

TEST_F(ReplyHandlerTest, RefusedDefaultLoginIsNotRepeatedAndOutsideTheScopeNothingIsAsked) {
    // Reads a camera's counters from the simulator over HTTP, waiting at most 3 s.
    const auto state = [](const char* mac) {
        return FetchCamsimUpgradeState("127.0.0.1", camsim_->HttpPort(mac), 3000);
    };
    // Each run sets the filter, feeds one reply, then waits until that single reply's handler has
    // ended.
    const auto handleOnce = [](CQVUPnPSearch& search, const char* mac) {
        search.SetFilter({QStringLiteral("Quorvane")});
        search.HandleReply(Reply(Location(mac)));
        return WaitUntil([&] { return HandledReplies(search) == 1; }, 20000);
    };
    // Three searches (three runs, as the rechecks make them) share the program's budget: the
    // camera with a password of its own refuses the default account once, and is still seen.
    const char* const own = "02:00:00:00:00:04";
    // One budget is handed to all three searches, so a refusal met in the first run is known to
    // the next two.
    LoginBudget budget;
    // The fleet is shared with the other tests, which may already have tried camera 04, so only
    // the rise is counted.
    const int refusedBefore = state(own).value("refusedLogins").toInt();
    for (int run = 0; run < 3; ++run) {
        TestListener listener;
        CQVUPnPSearch search;
        search.AddListener(&listener);
        search.SetLoginBudget(budget);
        ASSERT_TRUE(handleOnce(search, own));
        // Each run still reports the camera exactly once, whether the budget is spent or not.
        EXPECT_EQ(listener.Count(own), 1) << run;
    }
    // Three runs and a single refusal: after the first, the default account was not tried again.
    EXPECT_EQ(state(own).value("refusedLogins").toInt() - refusedBefore, 1);

    // Outside the login scope (while other cameras are upgraded): a sighting, nothing asked
    // with credentials.
    const char* const plain = "02:00:00:00:00:02";
    // A baseline, for the same reason as the refusal count above.
    const int credentialsBefore = state(plain).value("credentialRequests").toInt();
    TestListener listener;
    CQVUPnPSearch search;
    search.AddListener(&listener);
    // A scope that answers false for every camera keeps the search from asking any camera with
    // credentials.
    search.SetLoginScope([](const QString&) { return false; });
    ASSERT_TRUE(handleOnce(search, plain));
    const CameraRecord seen = listener.Last("02:00:00:00:00:02");
    // The record is a sighting only: no reachable CGI and no password.
    EXPECT_TRUE(seen.sightingOnly);
    EXPECT_FALSE(seen.cgiReachable);
    EXPECT_TRUE(seen.password.isEmpty());
    // The unchanged counter shows that no request with credentials reached the camera.
    EXPECT_EQ(state(plain).value("credentialRequests").toInt(), credentialsBefore);
}

TEST(HostileAnswersTest, RequestsGoOnlyToTheAnsweringAddressAndOncePerRun) {
    TestHttpServer device;
    // Builds a well-formed camera description with the given UDN and presentation URL; everything
    // else is fixed.
    const auto description = [&](const char* udn, const QString& presentation) {
        return QStringLiteral("<root><device><friendlyName>cam</friendlyName>"
                              "<manufacturer>Quorvane</manufacturer><modelDescription>IP camera"
                              "</modelDescription><modelName>QC-1</modelName><modelNumber>1.0"
                              "</modelNumber><UDN>uuid:%1</UDN><presentationURL>%2"
                              "</presentationURL></device></root>")
            .arg(QString::fromLatin1(udn), presentation)
            .toUtf8();
    };
    const QString own = QStringLiteral("http://127.0.0.1:%1/").arg(device.Port());
    // Four paths serve the same UDN, whose tail 020000000077 becomes MAC 02:00:00:00:00:77; their
    // presentation URL names the answering server itself.
    for (const char* path : {"/d.xml", "/u.xml", "/c.xml", "/z.xml"})
        device.Serve(path, description("a-020000000077", own));
    // A description whose presentationURL names another host than the one that answered.
    device.Serve("/other.xml",
                 description("a-020000000078", QStringLiteral("http://127.0.0.2:%1/").arg(device.Port())));

    // Like Reply above, but with the sender address chosen by the caller.
    const auto reply = [&](const QString& location, uint32_t source) {
        ReplyBuffer buffer;
        const QByteArray text = location.toUtf8();
        std::memcpy(buffer.bytes.data(), text.constData(), static_cast<size_t>(text.size()) + 1);
        buffer.source = source;
        return buffer;
    };
    const uint32_t loopback = 0x7F000001;
    TestListener listener;
    CQVUPnPSearch search;
    search.AddListener(&listener);
    search.SetFilter({QStringLiteral("Quorvane")});
    // The same answer five times (a flood repeats it): one description, five sightings.
    for (int i = 0; i < 5; ++i) search.HandleReply(reply(device.Url("/d.xml"), loopback));
    // Credentials in the URL, another address than the sender's, no sender.
    search.HandleReply(reply(QStringLiteral("http://x:y@127.0.0.1:%1/u.xml").arg(device.Port()),
                             loopback));
    // The sender differs from the URL's host, so the description is not fetched.
    search.HandleReply(reply(device.Url("/c.xml"), 0x0A000009));
    // A zero sender is no address at all, and nothing is fetched either.
    search.HandleReply(reply(device.Url("/z.xml"), 0));
    search.HandleReply(reply(device.Url("/other.xml"), loopback));
    // Nine replies: five repeats, three refused before any fetch, and other.xml.
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(search) == 9; }, 30000));

    // The five repeats cost one fetch and still give five sightings.
    EXPECT_EQ(device.RequestsTo("/d.xml").size(), 1u);
    EXPECT_EQ(listener.Count("02:00:00:00:00:77"), 5);
    for (const char* path : {"/u.xml", "/c.xml", "/z.xml"})
        EXPECT_TRUE(device.RequestsTo(path).empty()) << path;
    EXPECT_EQ(device.RequestsTo("/other.xml").size(), 1u);
    EXPECT_EQ(listener.Count("02:00:00:00:00:78"), 0) << "its camera requests would go elsewhere";

    // A broadcast reply naming another address than the one it came from.
    CQVBroadcastSearch broadcast;
    // Shares the listener, so the count below also covers anything the UPnP search reported.
    broadcast.AddListener(&listener);
    broadcast.SetFilter({QStringLiteral("Quorvane")});
    const QByteArray dome = "VidaDoruz,01,EQN-280R,SD,Dome,127.0.0.1," +
                            QByteArray::number(device.Port()) +
                            ",255.0.0.0,0.0.0.0,0.0.0.0,02:00:00:00:00:79,x";
    broadcast.HandleReply(reply(QString::fromLatin1(dome), 0x0A000009));
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(broadcast) == 1; }, 30000));
    // Not reported, and no request reached the device's param.cgi path.
    EXPECT_EQ(listener.Count("02:00:00:00:00:79"), 0);
    EXPECT_TRUE(device.RequestsTo("/cgi-bin/admin/param.cgi").empty());
}

TEST(HostileAnswersTest, StopEndsAHandlerStuckInACameraRequest) {
    TestHttpServer device;
    device.Serve("/d.xml",
                 QStringLiteral("<root><device><friendlyName>cam</friendlyName><manufacturer>"
                                "Quorvane</manufacturer><modelDescription>IP camera"
                                "</modelDescription><modelName>QC-1</modelName><modelNumber>1.0"
                                "</modelNumber><UDN>uuid:a-020000000080</UDN><presentationURL>"
                                "http://127.0.0.1:%1/</presentationURL></device></root>")
                     .arg(device.Port())
                     .toUtf8());
    // Answers at once, while systemGT.cgi is delayed 9 s per request.
    device.Serve("/cgi-bin/system.cgi", "ok");
    Route slow;
    slow.delayMs = 9000;  // each of the two product-name posts may take 10 s
    device.Serve("/cgi-bin/systemGT.cgi", slow);

    CQVUPnPSearch search;
    search.SetFilter({QStringLiteral("Quorvane")});
    ReplyBuffer reply;
    const QByteArray location = device.Url("/d.xml").toUtf8();
    std::memcpy(reply.bytes.data(), location.constData(), static_cast<size_t>(location.size()) + 1);
    reply.source = 0x7F000001;
    search.HandleReply(reply);
    // Waits until the first slow request has arrived, so the stop below meets a handler in the
    // middle of it.
    ASSERT_TRUE(WaitUntil([&] { return !device.RequestsTo("/cgi-bin/systemGT.cgi").empty(); },
                          10000));
    QElapsedTimer clock;
    clock.start();
    search.Stop();
    // The handler still has to end and be counted; the clock covers that whole time.
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(search) == 1; }, 30000));
    // Bounded by the stop, not by the 20 s of its remaining time-outs.
    EXPECT_LT(clock.elapsed(), 3000);
    // One request only: the second post was not sent after the stop.
    EXPECT_EQ(device.RequestsTo("/cgi-bin/systemGT.cgi").size(), 1u);
}

TEST(HostileAnswersTest, DistinctAnswersFromOneAddressAreBoundedPerRun) {
    TestHttpServer device;
    // "<root/>" is no camera description, yet each distinct URL costs a fetch until the cap is
    // reached.
    device.Serve("/d.xml", QByteArray("<root/>"));
    CQVUPnPSearch search;
    search.SetFilter({QStringLiteral("Quorvane")});
    // Three times the cap, each URL made distinct by its query so the repeat check does not merge
    // them.
    const int answers = 3 * CSearch::MAX_ANSWERS_PER_ADDRESS;
    for (int i = 0; i < answers; ++i) {
        ReplyBuffer reply;
        const QByteArray location = device.Url(QStringLiteral("/d.xml?n=%1").arg(i)).toUtf8();
        std::memcpy(reply.bytes.data(), location.constData(),
                    static_cast<size_t>(location.size()) + 1);
        reply.source = 0x7F000001;
        search.HandleReply(reply);
    }
    ASSERT_TRUE(WaitUntil([&] { return HandledReplies(search) == answers; }, 30000));
    // Only the cap's worth were fetched; the other two thirds were still handled, since the wait
    // above saw all of them end.
    EXPECT_EQ(device.RequestsTo("/d.xml").size(),
              static_cast<size_t>(CSearch::MAX_ANSWERS_PER_ADDRESS));
}

}  // namespace
