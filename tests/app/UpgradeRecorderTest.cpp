// The upgrade history as both front ends keep it: a record per camera and run for every way a
// camera's run ends, steps and "started" records for those in the upgrade engine, and
// "interrupted" records for what a killed program left behind.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <map>
#include <memory>

#include "app/HistoryWriter.h"
#include "app/UpgradeRecorder.h"
#include "discovery/CameraRecord.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeHistoryFile.h"
#include "upgrade/UpgradeNotice.h"

namespace {

const QString CANARY = QStringLiteral("canary-pw-5d1e");

// The English texts come from the layout file beside the program, as in the front ends; finding
// the program's folder needs the application object.
class ApplicationEnvironment : public ::testing::Environment {
public:
    void SetUp() override { app_ = std::make_unique<QCoreApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

private:
    int argc_ = 1;
    char name_[17] = "app_history_test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QCoreApplication> app_;
};
[[maybe_unused]] const auto* const APPLICATION =
    ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

CameraRecord Camera(int index) {
    CameraRecord camera;
    camera.macAddress = QStringLiteral("02:77:10:00:00:%1").arg(index, 2, 10, QLatin1Char('0'));
    camera.name = QStringLiteral("Camera %1").arg(index);
    camera.announcedModel = QStringLiteral("QC-3120");
    camera.host = QStringLiteral("10.0.0.%1").arg(index);
    camera.firmwareVersion = QStringLiteral("1.0.0");
    camera.userName = QStringLiteral("admin");
    camera.password = CANARY;
    return camera;
}

// Every record of the file, oldest first.
std::vector<HistoryRecord> Records(const QString& folder) {
    std::vector<HistoryRecord> records;
    UpgradeHistoryFile(folder).ReadNewestFirst(nullptr, [&](const HistoryRecord& record) {
        records.insert(records.begin(), record);
        return true;
    });
    return records;
}

std::vector<HistoryRecord> WithEvent(const std::vector<HistoryRecord>& records,
                                     const QString& event) {
    std::vector<HistoryRecord> found;
    for (const HistoryRecord& record : records)
        if (record.event == event) found.push_back(record);
    return found;
}

TEST(UpgradeRecorderTest, EveryEndOfARunIsRecorded) {
    TempDir storage;
    UpgradeRecorder recorder(storage.Path(), FRONT_END_COMMAND_LINE);
    recorder.LockControls();
    // Cameras 1 to 3 go to the upgrade engine; 4 has nothing newer, 5 refuses the login.
    for (int index = 1; index <= 5; ++index) recorder.AddUpgradeRow(Camera(index));
    for (int index = 1; index <= 3; ++index)
        recorder.OnUpgradeHandedOver(Camera(index).macAddress,
                                     {QStringLiteral("/store/qc3120_200.bin")});
    const QString mac1 = Camera(1).macAddress;
    for (UpgradeStep step :
         {UpgradeStep::UPLOADING, UpgradeStep::REBOOTING, UpgradeStep::RESTORING_CONFIGURATION})
        recorder.OnUpgradeStep(mac1, step);
    // The manager's report comes first; the views' final notice after it changes nothing.
    recorder.OnUpgradeFinished(mac1, HTTP_OK, QStringLiteral("10.0.0.99"), QStringLiteral("2.0.0"));
    recorder.OnUpgradeNotice(mac1, NOTICE_FINISHED, 0, 100, HTTP_OK);
    recorder.OnUpgradeFinished(Camera(2).macAddress, CAMERA_NOT_BACK, Camera(2).host, QString());
    recorder.OnUpgradeFinished(Camera(3).macAddress, CONFIG_REJECTED, Camera(3).host, QString());
    recorder.OnUpgradeNotice(Camera(4).macAddress, NOTICE_FINISHED, 0, 100, NO_NEWER_FIRMWARE);
    recorder.OnUpgradeNotice(Camera(5).macAddress, NOTICE_FINISHED, 0, 100, HTTP_UNAUTHORIZED);
    recorder.WaitUntilWritten();

    const std::vector<HistoryRecord> records = Records(storage.Path());
    EXPECT_EQ(WithEvent(records, HISTORY_STARTED).size(), 3u);
    const std::vector<HistoryRecord> steps = WithEvent(records, HISTORY_STEP);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps.back().step, QStringLiteral("restoring the configuration"));
    const std::vector<HistoryRecord> ended = WithEvent(records, HISTORY_ENDED);
    ASSERT_EQ(ended.size(), 5u);
    struct Expected {
        int result;
        QString text;
        bool images;
    };
    const std::map<QString, Expected> expected{
        {Camera(1).macAddress, {0, "Success", true}},
        {Camera(2).macAddress, {-10, "Upgrade error(-10)", true}},
        {Camera(3).macAddress, {-407, "Upgrade error(-407)", true}},
        {Camera(4).macAddress, {-503, "Already up to date", false}},
        {Camera(5).macAddress, {-301, "Password error", false}},
    };
    for (const HistoryRecord& record : ended) {
        SCOPED_TRACE(record.mac.toStdString());
        const Expected& e = expected.at(record.mac);
        EXPECT_EQ(record.result, e.result);
        EXPECT_EQ(record.resultText, e.text);
        EXPECT_EQ(record.images, e.images ? QStringList{"qc3120_200.bin"} : QStringList());
        EXPECT_EQ(record.runId, ended.front().runId);
        EXPECT_EQ(record.frontEnd, FRONT_END_COMMAND_LINE);
        EXPECT_EQ(record.versionBefore, QStringLiteral("1.0.0"));
        EXPECT_TRUE(record.started.isValid());
        EXPECT_GE(record.ended, record.started);
    }
    EXPECT_EQ(ended.front().newAddress, QStringLiteral("10.0.0.99"));
    EXPECT_EQ(ended.front().versionAfter, QStringLiteral("2.0.0"));
    EXPECT_EQ(ended[1].newAddress, QString());
    EXPECT_EQ(recorder.LatestRunOutcomes().size(), 5u);

    // No credential reaches the file, and the run's lock is gone with its last camera.
    QFile file(UpgradeHistoryFile(storage.Path()).Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().contains(CANARY.toUtf8()));
    EXPECT_FALSE(QFile::exists(RunLockPath(storage.Path(), ended.front().runId)));

    // A new run starts with the next identification.
    recorder.LockControls();
    recorder.AddUpgradeRow(Camera(1));
    recorder.OnUpgradeNotice(Camera(1).macAddress, NOTICE_FINISHED, 0, 100, NO_NEWER_FIRMWARE);
    recorder.WaitUntilWritten();
    ASSERT_EQ(recorder.LatestRunOutcomes().size(), 1u);
    EXPECT_NE(recorder.LatestRunOutcomes().front().runId, ended.front().runId);
}

// Every result the engine or camera control can end a camera with, in English whatever the
// window's language.
TEST(UpgradeRecorderTest, EveryResultCodeGetsItsEnglishText) {
    const std::map<int, QString> texts{
        {HTTP_OK, "Success"},
        {HTTP_FAILED, "Upgrade error(-1)"},
        {HTTP_TIMEOUT, "Timeout"},
        {HTTP_CANCELLED, "Upgrade error(-6)"},
        {HTTP_NAME_NOT_RESOLVED, "Upgrade error(-7)"},
        {HTTP_CANNOT_CONNECT, "Upgrade error(-8)"},
        {HTTP_STOPPED, "Upgrade error(-9)"},
        {HTTP_WRITE_FAILED, "Upgrade error(-16)"},
        {HTTP_NOT_FOUND, "Not found"},
        {HTTP_UNAUTHORIZED, "Password error"},
        {CAMERA_NOT_BACK, "Upgrade error(-10)"},
        {FIRMWARE_NOT_TAKEN, "Upgrade error(-11)"},
        {FIRMWARE_NOT_CONFIRMED, "Not confirmed"},
        {CAMERA_VERSION_UNKNOWN, "Upgrade error(-13)"},
        {CAMERA_ADDRESS_CONFLICT, "Address conflict"},
        {IDENTIFICATION_FAILED, "Upgrade error(-15)"},
        {CONFIG_REJECTED, "Upgrade error(-407)"},
        {NO_NEWER_FIRMWARE, "Already up to date"},
        {NO_FIRMWARE_IN_LIBRARY, "No firmware in the library"},
    };
    TempDir storage;
    UpgradeRecorder recorder(storage.Path(), FRONT_END_WINDOW);
    recorder.LockControls();
    int index = 0;
    for (const auto& [result, text] : texts) {
        const CameraRecord camera = Camera(++index);
        recorder.AddUpgradeRow(camera);
        // Half of them through the upgrade engine, half as camera control ends them.
        if (index % 2 == 0) {
            recorder.OnUpgradeHandedOver(camera.macAddress, {QStringLiteral("a.bin")});
            recorder.OnUpgradeFinished(camera.macAddress, result, camera.host, QString());
        } else {
            recorder.OnUpgradeNotice(camera.macAddress, NOTICE_FINISHED, 0, 100, result);
        }
    }
    recorder.WaitUntilWritten();
    std::map<int, QString> recorded;
    for (const HistoryRecord& record : WithEvent(Records(storage.Path()), HISTORY_ENDED))
        recorded[record.result.value_or(1)] = record.resultText;
    EXPECT_EQ(recorded, texts);
}

// What a killed program leaves: "started" and step records without an end, and a lock file whose
// owner is gone (or none). A run whose owner still lives is left alone.
TEST(UpgradeRecorderTest, CamerasOfAnEndedProgramAreRecordedAsInterrupted) {
    TempDir storage;
    UpgradeHistoryFile file(storage.Path());
    const auto started = [&](const QString& run, int index) {
        HistoryRecord record;
        record.event = HISTORY_STARTED;
        record.runId = run;
        record.frontEnd = FRONT_END_WINDOW;
        record.started = QDateTime::currentDateTimeUtc();
        record.mac = Camera(index).macAddress;
        record.name = Camera(index).name;
        record.images = {QStringLiteral("qc3120_200.bin")};
        ASSERT_TRUE(file.Append(record));
    };
    const auto step = [&](const QString& run, int index, UpgradeStep reached) {
        HistoryRecord record;
        record.event = HISTORY_STEP;
        record.runId = run;
        record.mac = Camera(index).macAddress;
        record.step = UpgradeStepName(reached);
        ASSERT_TRUE(file.Append(record));
    };
    const QString dead = QStringLiteral("20261217-010000-dead0001");
    const QString alive = QStringLiteral("20261217-010000-a11ve002");
    for (int index : {1, 2, 3, 4, 6}) started(dead, index);
    step(dead, 1, UpgradeStep::UPLOADING);
    step(dead, 2, UpgradeStep::UPLOADING);
    step(dead, 2, UpgradeStep::REBOOTING);
    step(dead, 3, UpgradeStep::RESTORING_CONFIGURATION);
    HistoryRecord done;
    done.event = HISTORY_ENDED;
    done.runId = dead;
    done.mac = Camera(4).macAddress;
    done.result = 0;
    ASSERT_TRUE(file.Append(done));
    started(alive, 5);
    QLockFile aliveLock(RunLockPath(storage.Path(), alive));
    aliveLock.setStaleLockTime(0);
    ASSERT_TRUE(aliveLock.tryLock(0));
    // The killed program's lock: taken by a child that ends without unlocking.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(RunLockPath(storage.Path(), dead));
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(QFile::exists(RunLockPath(storage.Path(), dead)));

    for (int start = 0; start < 2; ++start) {  // a second start adds nothing
        UpgradeRecorder recorder(storage.Path(), FRONT_END_COMMAND_LINE);
        recorder.WaitUntilWritten();
    }
    std::map<QString, QString> interrupted;
    for (const HistoryRecord& record : WithEvent(Records(storage.Path()), HISTORY_INTERRUPTED)) {
        EXPECT_EQ(record.runId, dead);
        EXPECT_EQ(record.frontEnd, FRONT_END_WINDOW);  // the program that was interrupted
        EXPECT_EQ(record.name, Camera(record.mac.right(2).toInt()).name);
        EXPECT_EQ(record.images, QStringList{"qc3120_200.bin"});
        EXPECT_EQ(record.resultText, QStringLiteral("Interrupted"));
        EXPECT_FALSE(record.result.has_value());
        EXPECT_EQ(interrupted.count(record.mac), 0u) << "recorded twice";
        interrupted[record.mac] = record.step;
    }
    // Camera 4 ended; camera 6 had not reached a step; camera 5's program still runs.
    const std::map<QString, QString> expected{{Camera(1).macAddress, "uploading"},
                                              {Camera(2).macAddress, "rebooting"},
                                              {Camera(3).macAddress, "restoring the configuration"},
                                              {Camera(6).macAddress, ""}};
    EXPECT_EQ(interrupted, expected);
    EXPECT_FALSE(QFile::exists(RunLockPath(storage.Path(), dead)));
    EXPECT_TRUE(QFile::exists(RunLockPath(storage.Path(), alive)));
}

// A program that ends while cameras are still in the upgrade engine records them itself.
TEST(UpgradeRecorderTest, CamerasStillUpgradingAtTheEndAreRecordedAsInterrupted) {
    TempDir storage;
    {
        UpgradeRecorder recorder(storage.Path(), FRONT_END_WINDOW);
        recorder.LockControls();
        recorder.AddUpgradeRow(Camera(1));
        recorder.AddUpgradeRow(Camera(2));
        recorder.OnUpgradeHandedOver(Camera(1).macAddress, {QStringLiteral("a.bin")});
        recorder.OnUpgradeStep(Camera(1).macAddress, UpgradeStep::UPLOADING);
        recorder.OnUpgradeStep(Camera(1).macAddress, UpgradeStep::REBOOTING);
    }
    const std::vector<HistoryRecord> records = Records(storage.Path());
    const std::vector<HistoryRecord> interrupted = WithEvent(records, HISTORY_INTERRUPTED);
    ASSERT_EQ(interrupted.size(), 1u);  // camera 2 never reached the engine
    EXPECT_EQ(interrupted[0].mac, Camera(1).macAddress);
    EXPECT_EQ(interrupted[0].step, QStringLiteral("rebooting"));
    EXPECT_TRUE(WithEvent(records, HISTORY_ENDED).empty());
    EXPECT_TRUE(QDir(storage.Path()).entryList({QStringLiteral("*.lock")}).isEmpty());
}

}  // namespace
