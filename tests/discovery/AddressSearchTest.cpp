// The address search against simulated cameras on 127.0.0.1: every address asked, 32 at a time,
// the reports one at a time, a poll of one camera, and destruction in the middle of a run. Runs
// under ThreadSanitizer too (label "concurrency").
#include <gtest/gtest.h>

#include <QJsonArray>
#include <memory>

#include "CamsimProcess.h"
#include "SearchWait.h"
#include "TestListener.h"
#include "discovery/AddressSearch.h"
#include "discovery/CameraModels.h"

namespace {

constexpr uint32_t LOOPBACK = 0x7F000001;  // 127.0.0.1
constexpr int CAMERAS = 40;                 // more than one round of probes

QString Mac(int index) {
    return QStringLiteral("02:77:15:00:00:%1").arg(index, 2, 10, QChar(u'0'));
}

class AddressSearchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        QJsonArray fleet;
        for (int index = 0; index < CAMERAS; ++index)
            fleet.append(LoopbackCamera(Mac(index), {{"modelName", "QC-3120"}}));
        StartLoopbackFleet(fleet, camsim_);
    }
    static void TearDownTestSuite() {
        delete camsim_;
        camsim_ = nullptr;
    }
    static QList<CameraAddress> FleetAddresses() {
        QList<CameraAddress> addresses;
        for (int index = 0; index < CAMERAS; ++index)
            addresses.append(CameraAddress{LOOPBACK, camsim_->HttpPort(Mac(index)), false});
        return addresses;
    }
    static std::unique_ptr<AddressSearch> MakeSearch(TestListener& listener) {
        auto search = std::make_unique<AddressSearch>();
        search->AddListener(&listener);
        search->SetFilter({QString::fromLatin1(MAKER_NAME)});
        return search;
    }

    static inline CamsimProcess* camsim_ = nullptr;
};

TEST_F(AddressSearchTest, EveryAddressIsAskedAndEachCameraReportedOnce) {
    TestListener listener;
    listener.HoldEachCall(2);  // reports that could overlap do
    auto search = MakeSearch(listener);
    QList<CameraAddress> addresses = FleetAddresses();
    // A port where nothing listens: no description, no report.
    const CameraAddress closed{LOOPBACK, 9, false};
    addresses.append(closed);
    addresses.append(addresses.first());  // named twice, asked once
    search->SetAddresses(addresses);
    EXPECT_EQ(search->Addresses().size(), CAMERAS + 1);

    ASSERT_TRUE(search->Start());
    ASSERT_TRUE(WaitUntil([&] { return search->GetRunningCount() == 0; }, 60000));
    EXPECT_EQ(listener.Overlaps(), 0);
    EXPECT_EQ(listener.Records().size(), CAMERAS);
    for (int index = 0; index < CAMERAS; ++index) {
        SCOPED_TRACE(index);
        const CameraRecord record = listener.Last(Mac(index));
        EXPECT_EQ(listener.Count(Mac(index)), 1);
        EXPECT_EQ(record.host, QStringLiteral("127.0.0.1"));
        EXPECT_EQ(record.httpPort, camsim_->HttpPort(Mac(index)));
        EXPECT_EQ(record.model, QStringLiteral("QC-3120"));
        EXPECT_TRUE(record.cgiReachable);
    }
    const auto outcomes = search->Outcomes();
    EXPECT_EQ(outcomes.size(), static_cast<size_t>(CAMERAS + 1));
    EXPECT_EQ(outcomes.at(closed.Text()), AddressProbeOutcome::NoAnswer);

    // A poll asks the camera's own address again and nothing else.
    EXPECT_TRUE(search->Poll(Mac(7)));
    EXPECT_FALSE(search->Poll(QStringLiteral("02:77:15:00:00:99")));
    ASSERT_TRUE(WaitUntil([&] { return listener.Count(Mac(7)) == 2; }, 10000));
    ASSERT_TRUE(WaitUntil([&] { return search->GetRunningCount() == 0; }, 10000));
    EXPECT_EQ(listener.Records().size(), CAMERAS + 1);
    EXPECT_FALSE(search->TakeConflict(Mac(7)));

    // Dropped from the list, an address's last answer is forgotten with it.
    search->SetAddresses(FleetAddresses().mid(1));
    EXPECT_EQ(search->Outcomes().count(addresses.first().Text()), 0u);
    EXPECT_EQ(search->Outcomes().count(addresses.at(1).Text()), 1u);
}

TEST_F(AddressSearchTest, DestructionInTheMiddleOfARunWaitsForItsProbes) {
    TestListener listener;
    // Each report holds the probes behind it: the run is far from its end when it is stopped.
    listener.HoldEachCall(50);
    auto search = MakeSearch(listener);
    search->SetAddresses(FleetAddresses());
    ASSERT_TRUE(search->Start());
    ASSERT_TRUE(WaitUntil([&] { return !listener.Records().isEmpty(); }, 30000));
    search.reset();
    listener.Close();
    EXPECT_EQ(listener.CallsAfterClose(), 0);
    EXPECT_LT(listener.Records().size(), CAMERAS);
}

}  // namespace
