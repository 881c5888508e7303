#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QFile>
#include <mutex>
#include <thread>

#include "UpgradeFakes.h"
#include "camera/CameraControl.h"
#include "discovery/CSearch.h"
#include "discovery/CameraList.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraRecord.h"
#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "net/ResultCodes.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeManager.h"

namespace {

// Every view call as a line of text, in arrival order.
class ViewLog : public CCameraView {
public:
    void ClearCameraLists() override { Add("Clear"); }
    void QueueFoundCamera(const CameraRecord& r) override { Add("Found " + r.macAddress); }
    void AddUpgradeRow(const CameraRecord& r) override {
        Add("Row " + r.macAddress);
        if (onRow) onRow(r);
    }
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                         int result) override {
        Add(QStringLiteral("Notice %1 %2 %3 %4 %5")
                .arg(key)
                .arg(code)
                .arg(seconds)
                .arg(percent)
                .arg(result));
    }
    void ShowBusyAnimation(bool show) override { Add(show ? "Busy on" : "Busy off"); }
    void LockControls() override { Add("Lock"); }
    void OnAllUpgradesFinished() override { Add("AllFinished"); }
    void ReloadTexts(int) override {}
    void Detach() override {}

    // A deep copy: a shared QStringList would be detached outside the lock.
    QStringList Lines() const {
        std::lock_guard guard(lock_);
        QStringList copy;
        for (const QString& line : lines_) copy.append(QString(line.constData(), line.size()));
        return copy;
    }
    int Count(const QString& line) const { return static_cast<int>(Lines().count(line)); }
    // Runs inside StartIdentification, on the thread that called it.
    std::function<void(const CameraRecord&)> onRow;

private:
    void Add(const QString& line) {
        std::lock_guard guard(lock_);
        lines_.push_back(line);
    }
    mutable std::mutex lock_;
    std::vector<QString> lines_;
};

// A search that sends nothing; on Start it reports the cameras it was given, as a real search
// reports the answers of one run.
class FakeSearch : public CSearch {
public:
    explicit FakeSearch(const QString& name) : CSearch(name, SystemClock()) {}
    ~FakeSearch() override { ShutDown(); }
    bool Start() override {
        ++starts;
        for (const CameraRecord& record : answers) NotifyListeners(record);
        return true;
    }
    void HandleReply(const ReplyBuffer&) override {}
    std::atomic<int> starts{0};
    std::vector<CameraRecord> answers;
};

class Offline : public IConnectivity {
public:
    bool IsConnected() override { return false; }
};

class NoServer : public IFirmwareTransport {
public:
    int FetchCatalogue(const QString&, QString&) override { return HTTP_CANNOT_CONNECT; }
    int FetchImage(DownloadItem&, const QString&, int32_t, int32_t) override {
        return HTTP_CANNOT_CONNECT;
    }
};

CameraRecord Camera(const QString& mac, const QString& announcedModel, const QString& version) {
    CameraRecord record;
    record.macAddress = mac;
    record.announcedModel = announcedModel;
    record.model = announcedModel;
    record.firmwareVersion = version;
    record.host = QStringLiteral("10.0.0.") + mac.right(1);
    record.userName = QStringLiteral("admin");
    return record;
}

// A library with version 1.3 for model "QC-100" hardware "V1" and gk1.3NSA for the speed dome
// "EQN-280R", and the managers around it.
class CameraControlFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray image("firmware image bytes");
        for (const char* name : {"qc100_13.bin", "dome_13.bin"}) {
            QFile file(dir.File(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            const quint32 size = image.size();
            file.write(reinterpret_cast<const char*>(&size), 4);  // little-endian on this machine
            file.write(image);
        }
        const QString md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex();
        QFile store(dir.File("firmware.xml"));
        ASSERT_TRUE(store.open(QIODevice::WriteOnly));
        store.write(
            QStringLiteral(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n"
                "<Firmware Series=\"QC\" Checked=\"1\" ProductName=\"QC-100\" "
                "Model=\"QC-100\" HWVer=\"V1\" FWVer=\"1.3\" Filename=\"qc100_13.bin\" "
                "MD5=\"%1\" Size=\"%2\"/>\r\n"
                "<Firmware Series=\"Dome\" Checked=\"1\" ProductName=\"EQN-280R\" "
                "Model=\"EQN-280R\" HWVer=\"V1\" FWVer=\"gk1.3NSA\" Filename=\"dome_13.bin\" "
                "MD5=\"%1\" Size=\"%2\"/>\r\n</Firmwares>")
                .arg(md5)
                .arg(image.size())
                .toUtf8());
        store.close();
        firmware = std::make_unique<FirmwareManager>(
            dir.Path(), QStringLiteral("http://127.0.0.1:9"), offline, noServer);
        ASSERT_TRUE(firmware->LoadStore());
        ASSERT_TRUE(WaitUntil([&] { return firmware->CheckComplete(); }));

        upgrades = std::make_unique<UpgradeManager>(clock, camera);
        control = std::make_unique<CameraControl>();
        control->SetFirmwareManager(firmware.get());
        control->SetUpgradeManager(upgrades.get());
        upgrades->AddCameraControl(*control);
        control->SetCameraList(&list);
        control->SetSearchFactory([this](bool upnp) {
            auto search = std::make_unique<FakeSearch>(upnp ? "upnp" : "broadcast");
            (upnp ? upnpSearch : broadcastSearch) = search.get();
            return search;
        });
        control->SetIdentifier([this](CameraRecord& record, QString& hw, QString& model) {
            hw = QStringLiteral("V1");
            model = IsSpeedDome(record.announcedModel) ? QStringLiteral("EQN-280R")
                                                       : QStringLiteral("QC-100");
            std::lock_guard guard(refusedLock);
            return refused.contains(record.macAddress) ? HTTP_UNAUTHORIZED : HTTP_OK;
        });
        control->RegisterView(view);
    }

    void TearDown() override {
        control.reset();
        upgrades.reset();
        firmware.reset();
    }

    // Reports the cameras as a search would, then lets the page set credentials.
    void Discover(const std::vector<CameraRecord>& cameras) {
        control->StartSearch();
        for (const CameraRecord& c : cameras) control->OnCameraFound(c);
    }

    bool WaitForFinalNotice(const QString& key) {
        return WaitUntil(
            [&] {
                for (const QString& line : view.Lines())
                    if (line.startsWith("Notice " + key + " 32 ")) return true;
                return false;
            },
            60000);
    }

    bool WaitEvaluated(int cameras) {
        return WaitUntil([&] {
            int done = 0;
            for (const QString& line : view.Lines())
                done += line.startsWith("Notice") && line.contains(" 32 0 100 ") ? 1 : 0;
            return done >= cameras && view.Count("Busy off") >= 1;
        });
    }

    TempDir dir;
    Offline offline;
    NoServer noServer;
    // Fast, yet a reboot wait's rechecks keep some 400 ms of real time on a loaded machine.
    ScaledClock clock{250.0};
    ScriptedCamera camera;
    CameraList list;
    ViewLog view;
    std::mutex refusedLock;
    QStringList refused;
    FakeSearch* upnpSearch = nullptr;
    FakeSearch* broadcastSearch = nullptr;
    std::unique_ptr<FirmwareManager> firmware;
    std::unique_ptr<UpgradeManager> upgrades;
    std::unique_ptr<CameraControl> control;
};

TEST_F(CameraControlFixture, CamerasWithNothingNewerEachGetNothingNewer) {
    Discover({Camera("m1", "QC-100", "1.3"), Camera("m2", "QC-100", "2.0"),
              Camera("m3", "QC-100", "1.4")});
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(3));
    for (const char* key : {"m1", "m2", "m3"}) {
        EXPECT_EQ(view.Count(QStringLiteral("Row %1").arg(key)), 1);
        EXPECT_EQ(view.Count(QStringLiteral("Notice %1 32 0 100 -503").arg(key)), 1);
    }
    // Not after the first evaluation: the page would unlock while the others are identified.
    EXPECT_EQ(view.Count("AllFinished"), 1) << "once, after the last evaluation";
    EXPECT_EQ(view.Count("Busy off"), 1) << "only after the last evaluation";
    EXPECT_EQ(view.Lines().last(), "AllFinished");
    EXPECT_FALSE(upgrades->IsUpgrading());
}

// Nothing was compared for a model the library holds no image of: that is not "up to date".
TEST_F(CameraControlFixture, AModelWithoutFirmwareInTheLibraryHasItsOwnResult) {
    control->SetIdentifier([](CameraRecord& record, QString& hw, QString& model) {
        hw = QStringLiteral("V1");
        model = record.announcedModel;
        return HTTP_OK;
    });
    Discover({Camera("m1", "QC-999", "1.0"), Camera("m2", "QC-100", "1.3")});
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(2));
    EXPECT_EQ(view.Count("Notice m1 32 0 100 -17"), 1);
    EXPECT_EQ(view.Count("Notice m2 32 0 100 -503"), 1) << "an image that is not newer";
}

// The run is what the user confirmed: a camera found since, ticked by default in the list, is
// left out, and the confirmed password goes with each camera whatever a search stored since.
TEST_F(CameraControlFixture, TheRunHoldsTheConfirmedCamerasAndPasswords) {
    std::mutex seenLock;
    QStringList seen;
    control->SetIdentifier([&](CameraRecord& record, QString& hw, QString& model) {
        hw = QStringLiteral("V1");
        model = QStringLiteral("QC-100");
        std::lock_guard guard(seenLock);
        seen.append(record.macAddress + " " + record.password);
        return HTTP_OK;
    });
    Discover({Camera("m1", "QC-100", "1.3")});
    const QList<CameraSelection> confirmed{{"m1", "admin", "typed"}};
    control->OnCameraFound(Camera("m2", "QC-100", "1.3"));  // answered while the box was open
    EXPECT_EQ(control->StartIdentification(confirmed), 1);
    ASSERT_TRUE(WaitEvaluated(1));
    EXPECT_EQ(view.Count("Row m2"), 0);
    std::lock_guard guard(seenLock);
    EXPECT_EQ(seen, QStringList{"m1 typed"});
}

TEST_F(CameraControlFixture, RefusedCredentialsAndUnselectedCameras) {
    Discover({Camera("m1", "QC-100", "1.2"), Camera("m2", "QC-200", "1.0"),
              Camera("m3", "QC-100", "1.0")});
    {
        std::lock_guard guard(refusedLock);
        refused = {"m2"};
    }
    control->SetCameraCredentials("m3", "admin", "secret", false);
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(1));
    ASSERT_TRUE(WaitUntil([&] { return view.Count("Busy off") == 1; }));
    EXPECT_EQ(view.Count("Notice m2 32 0 100 -301"), 1) << "no firmware for it and refused";
    EXPECT_EQ(view.Count("Row m3"), 0) << "an unselected camera is not shown";
    for (const QString& line : view.Lines())
        if (!line.startsWith("Found")) {
            EXPECT_FALSE(line.contains("m3")) << line.toStdString();
        }
    // m1 (1.2 < 1.3) went to the upgrade manager, which shows it waiting or running.
    EXPECT_EQ(view.Count("Notice m1 32 0 100 -503"), 0);
    EXPECT_TRUE(WaitUntil([&] { return !upgrades->IsUpgrading(); }, 30000));
}

TEST_F(CameraControlFixture, RecheckCountsACameraBackAfterTwoReports) {
    Discover({Camera("m1", "QC-100", "1.2")});
    EXPECT_TRUE(control->RemoveCamera("m1"));
    upnpSearch->answers.clear();
    EXPECT_FALSE(control->RecheckCamera("m1")) << "forgotten: not seen since";
    CameraRecord moved = Camera("m1", "QC-100", "1.2");
    moved.host = QStringLiteral("10.0.9.9");
    control->OnCameraFound(moved);
    EXPECT_FALSE(control->RecheckCamera("m1")) << "one report is not enough";
    control->OnCameraFound(moved);
    EXPECT_TRUE(control->RecheckCamera("m1"));
}

TEST_F(CameraControlFixture, RebootedCameraIsFoundOnItsNewAddressByTheProcedure) {
    Discover({Camera("m1", "QC-100", "1.2")});
    CameraRecord moved = Camera("m1", "QC-100", "1.3");
    moved.host = QStringLiteral("10.0.9.9");
    // After the reboot each search run reports the camera on its new address.
    upnpSearch->answers = {moved};
    broadcastSearch->answers = {moved};
    control->StartIdentification();
    ASSERT_TRUE(WaitForFinalNotice("m1"));
    bool restoredOnNewAddress = false;
    for (const CameraCall& call : camera.Calls()) {
        if (call.kind == CameraCall::Configuration)
            restoredOnNewAddress = call.url.contains("10.0.9.9");
    }
    EXPECT_TRUE(restoredOnNewAddress) << "the configuration goes back to the camera's new address";
    EXPECT_EQ(view.Count("Notice m1 32 0 100 0"), 1) << view.Lines().join('\n').toStdString();
}

TEST_F(CameraControlFixture, MacClaimedFromTwoAddressesDuringARebootEndsAsAConflict) {
    Discover({Camera("m1", "QC-100", "1.2")});
    CameraRecord impostor = Camera("m1", "QC-100", "1.3");
    impostor.host = QStringLiteral("10.0.0.66");
    // After the reboot another device answers with the camera's MAC address, and the camera
    // from its own address.
    upnpSearch->answers = {impostor};
    broadcastSearch->answers = {impostor, Camera("m1", "QC-100", "1.3")};
    control->SetCameraCredentials("m1", "admin", "secret", true);
    control->StartIdentification();
    ASSERT_TRUE(WaitForFinalNotice("m1"));
    EXPECT_EQ(view.Count(QStringLiteral("Notice m1 32 0 100 %1").arg(CAMERA_ADDRESS_CONFLICT)), 1)
        << view.Lines().join('\n').toStdString();
    for (const CameraCall& call : camera.Calls()) {
        EXPECT_FALSE(call.url.contains("10.0.0.66")) << call.url.toStdString();
        EXPECT_NE(call.kind, CameraCall::Configuration) << "no configuration to either address";
    }
}

TEST_F(CameraControlFixture, CameraFoundDuringTheWalkIsNotUpgraded) {
    // Reported during the walk, it would be ticked by default.
    Discover({Camera("m1", "QC-100", "1.3"), Camera("m2", "QC-100", "1.4")});
    bool once = true;
    view.onRow = [&](const CameraRecord&) {
        if (std::exchange(once, false)) control->OnCameraFound(Camera("m9", "QC-100", "1.0"));
    };
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(2));
    EXPECT_EQ(view.Count("Row m9"), 0);
    EXPECT_FALSE(upgrades->IsUpgrading()) << "nobody ticked m9";
    EXPECT_TRUE(camera.Calls().empty());
}

TEST_F(CameraControlFixture, CameraForgottenDuringTheWalkSkipsNoTickedCamera) {
    Discover({Camera("m1", "QC-100", "1.3"), Camera("m2", "QC-100", "1.4")});
    bool once = true;
    view.onRow = [&](const CameraRecord&) {
        if (std::exchange(once, false)) control->RemoveCamera("m1");
    };
    control->StartIdentification();
    // m2 is still identified, so the count reaches 0 and the busy animation goes.
    ASSERT_TRUE(WaitUntil([&] { return view.Count("Notice m2 32 0 100 -503") == 1; }));
    EXPECT_TRUE(WaitUntil([&] { return view.Count("Busy off") == 1; }));
}

TEST_F(CameraControlFixture, SpeedDomeOfUnknownVersionIsNeverFlashed) {
    // d2 runs a newer version than the library's; a later report that could not read it (a dome
    // with a password of its own, asked with the factory one) leaves it known.
    CameraRecord unread = Camera("d2", "EQN-280R", "");
    Discover({Camera("d1", "EQN-280R", ""), Camera("d2", "EQN-280R", "gk2.0NSA"), unread});
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(2));
    EXPECT_EQ(view.Count(QStringLiteral("Notice d1 32 0 100 %1").arg(CAMERA_VERSION_UNKNOWN)), 1);
    EXPECT_EQ(view.Count("Notice d2 32 0 100 -503"), 1);
    EXPECT_FALSE(upgrades->IsUpgrading());
    EXPECT_TRUE(camera.Calls().empty()) << "nothing was sent to either dome";
}

TEST_F(CameraControlFixture, FailedIdentificationIsAnErrorNotNothingNewer) {
    control->SetIdentifier([](CameraRecord&, QString& hw, QString& model) {
        hw = QStringLiteral("V1");
        model = QStringLiteral("QC-100");
        return HTTP_TIMEOUT;
    });
    Discover({Camera("m1", "QC-100", "1.3"), Camera("m2", "QC-999", "1.0")});
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(2));
    for (const char* key : {"m1", "m2"})
        EXPECT_EQ(
            view.Count(QStringLiteral("Notice %1 32 0 100 %2").arg(key).arg(IDENTIFICATION_FAILED)),
            1)
            << key;
}

TEST_F(CameraControlFixture, IdentificationEndingDuringTheExitHandsOverNothing) {
    Discover({Camera("m1", "QC-100", "1.2")});
    std::mutex gate;
    gate.lock();
    control->SetIdentifier([&](CameraRecord&, QString& hw, QString& model) {
        std::lock_guard wait(gate);
        hw = QStringLiteral("V1");
        model = QStringLiteral("QC-100");
        return HTTP_OK;
    });
    control->StartIdentification();
    upgrades->DetachAll();  // the exit sequence has begun
    gate.unlock();
    ASSERT_TRUE(WaitUntil([&] { return view.Count("Busy off") == 1; }));
    EXPECT_FALSE(upgrades->IsUpgrading());
    EXPECT_TRUE(camera.Calls().empty()) << "no procedure started";
}

TEST_F(CameraControlFixture, IdentificationGivesWayToTheCallersThread) {
    const auto niceOfThisThread = [] {
        return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    };
    std::atomic<int> identifierNice{-100};
    control->SetIdentifier([&](CameraRecord&, QString&, QString&) {
        identifierNice = niceOfThisThread();
        return HTTP_OK;
    });
    Discover({Camera("m1", "QC-100", "1.3")});
    control->StartIdentification();
    ASSERT_TRUE(WaitEvaluated(1));
    EXPECT_GT(identifierNice.load(), niceOfThisThread()) << "the window's thread must come first";
}

TEST_F(CameraControlFixture, MacClaimedFromTwoAddressesGetsNoCredentials) {
    std::atomic<int> identified{0};
    control->SetIdentifier([&](CameraRecord&, QString&, QString&) {
        ++identified;
        return HTTP_OK;
    });
    CameraRecord impostor = Camera("m1", "QC-100", "1.0");
    impostor.host = QStringLiteral("10.0.0.66");
    Discover({Camera("m1", "QC-100", "1.2"), impostor});
    control->SetCameraCredentials("m1", "admin", "secret", true);
    control->StartIdentification();
    ASSERT_TRUE(WaitUntil([&] { return view.Count("Busy off") == 1; }));
    EXPECT_EQ(view.Count(QStringLiteral("Notice m1 32 0 100 %1").arg(CAMERA_ADDRESS_CONFLICT)), 1);
    EXPECT_EQ(identified.load(), 0) << "no probe carried the password to either address";
    EXPECT_TRUE(camera.Calls().empty());
    // Nor does a camera on two addresses count as back after a reboot.
    EXPECT_FALSE(control->RecheckCamera("m1"));
    // A camera that moved after it was forgotten is no conflict.
    control->RemoveCamera("m1");
    control->OnCameraFound(impostor);
    control->OnCameraFound(impostor);
    EXPECT_TRUE(control->RecheckCamera("m1"));
}

TEST_F(CameraControlFixture, MacClaimedWhileTheCameraIsIdentifiedGetsNoUpload) {
    // Identification reached the camera on its own address; meanwhile a second address claims
    // its MAC address. The upgrade must not start: not with the record's new address, nor with
    // the identified one.
    CameraRecord impostor = Camera("m1", "QC-100", "1.0");
    impostor.host = QStringLiteral("10.0.0.66");
    control->SetIdentifier([&](CameraRecord& record, QString& hw, QString& model) {
        control->OnCameraFound(impostor);
        hw = QStringLiteral("V1");
        model = record.announcedModel;
        return HTTP_OK;
    });
    Discover({Camera("m1", "QC-100", "1.2")});
    control->SetCameraCredentials("m1", "admin", "secret", true);
    control->StartIdentification();
    ASSERT_TRUE(WaitForFinalNotice("m1"));
    EXPECT_EQ(view.Count(QStringLiteral("Notice m1 32 0 100 %1").arg(CAMERA_ADDRESS_CONFLICT)), 1)
        << view.Lines().join('\n').toStdString();
    EXPECT_FALSE(upgrades->IsUpgrading());
    EXPECT_TRUE(camera.Calls().empty()) << "no request of the upgrade reached either address";
}

TEST_F(CameraControlFixture, RebootedCameraMayBeAskedForItsLoginAgain) {
    // The budget is the searches' and the identification's: a refusal recorded for a camera is
    // forgotten when it is forgotten for its reboot.
    control->Budget().RecordRefused("m1", "admin", "tovqe");
    EXPECT_FALSE(control->Budget().MayTry("m1", "admin", "tovqe"));
    control->RemoveCamera("m1");
    EXPECT_TRUE(control->Budget().MayTry("m1", "admin", "tovqe"));
}

}  // namespace
