// The upgrade page's rules: how a found camera is listed, what the Upgrade button hands over,
// the statuses of the progress list and what a double click opens.
#include <gtest/gtest.h>

#include <QStringList>
#include <map>

#include "app/PageLinks.h"
#include "app/UpgradePageState.h"
#include "camera/CameraControl.h"
#include "discovery/CameraCertificates.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeNotice.h"

namespace {

// Stored versions by "model/hardware version".
class FakeFirmware : public FirmwareQueries {
public:
    // The series queries answer false or empty; only StoredVersions returns data here.
    bool IsSeriesComplete(const QString&) override { return false; }
    bool IsSeriesCurrent(const QString&) override { return false; }
    bool SeriesNeedsDownload(const QString&) override { return false; }
    QHash<QString, SeriesState> JudgeEverySeries() override { return {}; }
    // Each call is logged as model/hardware version, so tests can check which lookups the page
    // made and in what order. A pair that is not stored gives an empty list.
    QStringList StoredVersions(const QString& model, const QString& hardwareVersion,
                               const QString&) override {
        lookups.append(model + "/" + hardwareVersion);
        const auto it = versions.find(model + "/" + hardwareVersion);
        return it == versions.end() ? QStringList{} : it->second;
    }

    // Keyed by "model/hardware version", the same form the lookups are logged in.
    std::map<QString, QStringList> versions;
    QStringList lookups;
};

// The key doubles as the MAC address, and the firmware is always 1.0.0. cgiReachable, the user
// name and the password keep CameraRecord's defaults unless a test sets them.
CameraRecord Camera(const QString& key, const QString& model, const QString& host) {
    CameraRecord record;
    record.macAddress = key;
    record.name = "cam " + key;
    record.announcedModel = model;
    record.host = host;
    record.firmwareVersion = "1.0.0";
    return record;
}

class UpgradePageStateTest : public testing::Test {
protected:
    // Attach in the body runs after every member has been built. The page starts with
    // default-built status texts, which give the English strings the tests compare against.
    UpgradePageStateTest() : page(UpgradeStatusTexts{}) {
        control.SetCameraList(&cameras);
        page.Attach(&cameras, &firmware, &control);
    }

    // As the camera control reports it, then shown by the page's timer.
    void Find(const CameraRecord& record) {
        // The record goes into the list first, so that the page finds it when the queued key is
        // shown.
        cameras.AddOrUpdate(record.macAddress, record);
        page.QueueFoundCamera(record.macAddress);
        while (page.ShowNextQueuedCamera()) {
        }
    }
    QString CameraCell(const QString& key, CellKind kind) const {
        // The row is looked up by camera key, so the checks do not depend on row order.
        return page.CameraRows().CellText(page.FindCameraRow(key), kind);
    }
    QString ProgressCell(const QString& key, CellKind kind) const {
        return page.ProgressRows().CellText(page.FindProgressRow(key), kind);
    }
    // Returns the record as the list now holds it, which the page may have changed: model, user
    // name or password.
    CameraRecord Stored(const QString& key) const {
        CameraRecord record;
        EXPECT_TRUE(cameras.FindCamera(key, &record)) << key.toStdString();
        return record;
    }

    CameraList cameras;
    CameraControl control;
    FakeFirmware firmware;
    UpgradePageState page;
};

TEST_F(UpgradePageStateTest, FoundCameraRows) {
    firmware.versions["KX-210Kp/V2"] = {"2.0.1", "2.1.0"};
    firmware.versions["QC-3120/V1"] = {"1.0.5", "1.1.2"};
    firmware.versions["QC-3120/V2"] = {};

    // Logged in during discovery, with cgiReachable set and credentials present, so its password
    // cell is fixed.
    CameraRecord renamed = Camera("01", "kx-211rp outdoor", "10.0.0.5");
    renamed.firmwareVersion = "100";
    renamed.cgiReachable = true;
    renamed.userName = "root";
    renamed.password = "factory";
    Find(renamed);
    CameraRecord older = Camera("02", "QC-3120", "10.0.0.6");
    older.selected = false;
    older.password = "typed before";
    Find(older);
    Find(Camera("03", "QC-9999", "10.0.0.7"));

    // The model rule changes the stored record too; "100" reads "v2.3.7.8".
    EXPECT_EQ(CameraCell("01", CellKind::MODEL), "KX-210Kp");
    EXPECT_EQ(Stored("01").announcedModel, "KX-210Kp");
    EXPECT_EQ(CameraCell("01", CellKind::CURRENT_FIRMWARE), "v2.3.7.8");
    EXPECT_EQ(CameraCell("02", CellKind::CURRENT_FIRMWARE), "1.0.0");
    // "V2" first, else the highest "V1" version; nothing stored: empty.
    EXPECT_EQ(CameraCell("01", CellKind::LATEST_FIRMWARE), "2.1.0");
    EXPECT_EQ(CameraCell("02", CellKind::LATEST_FIRMWARE), "1.1.2");
    EXPECT_EQ(CameraCell("03", CellKind::LATEST_FIRMWARE), "");
    // Each model is asked for V2 first and for V1 only when V2 has nothing. KX-210Kp has V2
    // versions, so it never asks for V1, and QC-3120/V2 is stored empty, so V1 is asked.
    EXPECT_EQ(firmware.lookups,
              QStringList({"KX-210Kp/V2", "QC-3120/V2", "QC-3120/V1", "QC-9999/V2", "QC-9999/V1"}));
    // Ticks from the record; the password is fixed when discovery logged in.
    EXPECT_TRUE(page.CameraRows().IsChecked(page.FindCameraRow("01")));
    EXPECT_FALSE(page.CameraRows().IsChecked(page.FindCameraRow("02")));
    EXPECT_TRUE(page.CameraRows().IsPasswordFixed(page.FindCameraRow("01")));
    EXPECT_FALSE(page.CameraRows().IsPasswordFixed(page.FindCameraRow("02")));
    EXPECT_EQ(CameraCell("02", CellKind::PASSWORD), "typed before");
    // Row numbers count from 1 in listing order.
    EXPECT_EQ(CameraCell("03", CellKind::NUMBER), "3");
    EXPECT_EQ(CameraCell("03", CellKind::ADDRESS), "10.0.0.7");

    // Reported again with news: listed once, its row not updated.
    CameraRecord moved = Camera("03", "QC-9999", "10.0.0.70");
    // A key already queued is not queued again, and an already listed key is not listed again, so
    // the row keeps the first address.
    page.QueueFoundCamera("03");
    page.QueueFoundCamera("03");
    EXPECT_EQ(page.QueuedCount(), 1);
    Find(moved);
    EXPECT_EQ(page.CameraRows().RowCount(), 3);
    EXPECT_EQ(CameraCell("03", CellKind::ADDRESS), "10.0.0.7");
    // A key the list no longer finds is dropped.
    page.QueueFoundCamera("gone");
    // The unknown key still uses one step of the queue; after it the queue is empty.
    EXPECT_TRUE(page.ShowNextQueuedCamera());
    EXPECT_FALSE(page.ShowNextQueuedCamera());
    EXPECT_EQ(page.CameraRows().RowCount(), 3);
}

// A backlog of cameras of one model reads the library once; once it is listed, a version stored
// since is shown for the next camera found.
TEST_F(UpgradePageStateTest, LatestVersionReadOncePerBacklog) {
    firmware.versions["QC-3120/V2"] = {"2.0.0"};
    for (const char* key : {"11", "12", "13"}) {
        const CameraRecord record = Camera(key, "QC-3120", "10.0.0.9");
        cameras.AddOrUpdate(record.macAddress, record);
        page.QueueFoundCamera(record.macAddress);
    }
    // All three keys drain in one pass, so a single lookup serves them.
    while (page.ShowNextQueuedCamera()) {
    }
    EXPECT_EQ(firmware.lookups, QStringList({"QC-3120/V2"}));
    EXPECT_EQ(CameraCell("13", CellKind::LATEST_FIRMWARE), "2.0.0");

    firmware.versions["QC-3120/V2"] = {"2.0.0", "2.1.0"};
    Find(Camera("14", "QC-3120", "10.0.0.10"));
    EXPECT_EQ(CameraCell("14", CellKind::LATEST_FIRMWARE), "2.1.0");
    EXPECT_EQ(CameraCell("11", CellKind::LATEST_FIRMWARE), "2.0.0");  // a listed row stays
}

// The hand-over writes the ticks into the camera list and gives each ticked camera without a fixed
// password the typed password and the given user name. It lists ticked rows that still have no
// password and estimates the minutes from the ticked models. A camera that is in the list but
// never listed on the page is never selected.
TEST_F(UpgradePageStateTest, UpgradeButtonHandsOverEveryListedCamera) {
    struct Case {
        const char* what;
        QStringList ticked;
        bool anySelected;
        QStringList missingPassword;
        QString minutes;
    };
    const std::vector<Case> cases{
        {"nothing ticked", {}, false, {}, "8"},
        {"a password missing", {"01", "02"}, true, {"02"}, "8"},
        {"the fixed password counts", {"01"}, true, {}, "8"},
        {"74xR family takes longer", {"01", "03"}, true, {}, "10.5"},
    };
    CameraRecord fixed = Camera("01", "QC-3120", "10.0.0.5");
    fixed.cgiReachable = true;
    fixed.userName = "root";
    fixed.password = "factory";
    Find(fixed);
    Find(Camera("02", "QC-3120", "10.0.0.6"));
    Find(Camera("03", "rz-740r", "10.0.0.7"));
    // Found after the list was drawn: never seen by the user.
    CameraRecord unseen = Camera("04", "QC-3120", "10.0.0.8");
    cameras.AddOrUpdate(unseen.macAddress, unseen);
    // Row 01's password is fixed, so typing on it does not replace its discovery credentials, as
    // the checks after the loop show.
    page.SetCameraPassword(page.FindCameraRow("01"), "typed over stars");
    page.SetCameraPassword(page.FindCameraRow("03"), "secret");

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // CancelAll clears every tick, so each case starts from none.
        page.CancelAll();
        for (const QString& key : c.ticked) page.SetCameraChecked(page.FindCameraRow(key), true);
        const UpgradePageState::HandOver handOver = page.HandOverCredentials("admin");
        EXPECT_EQ(handOver.anySelected, c.anySelected);
        EXPECT_EQ(handOver.missingPassword, c.missingPassword);
        EXPECT_EQ(handOver.minutes, c.minutes);
        EXPECT_EQ(handOver.CanStart(), c.anySelected && c.missingPassword.isEmpty());
        for (const char* key : {"01", "02", "03"})
            EXPECT_EQ(cameras.IsSelected(key), c.ticked.contains(key)) << key;
        EXPECT_FALSE(cameras.IsSelected("04"));
    }
    EXPECT_EQ(Stored("01").userName, "root");  // logged in by discovery: its own credentials
    EXPECT_EQ(Stored("01").password, "factory");
    EXPECT_EQ(Stored("03").userName, "admin");
    EXPECT_EQ(Stored("03").password, "secret");

    // SelectAll ticks only listed rows: three of the four records.
    page.SelectAll();
    EXPECT_TRUE(page.HandOverCredentials("admin").anySelected);
    EXPECT_EQ(cameras.CountSelected(), 3);
}

// Two addresses claiming one MAC address in a search: the password cell shows the conflict,
// also on a row listed before the second claim, and no password is asked for that camera.
TEST_F(UpgradePageStateTest, CameraInConflictShowsItInsteadOfItsLogin) {
    struct Case {
        const char* what;
        bool fixedLogin;
        QStringList hosts;  // the addresses that report the camera, in order
        bool shownBetween;  // the page lists the camera after its first report
        QString shown;      // the password column's text
    };
    const QString conflict = "Address conflict";
    const QStringList twoHosts = {"10.0.0.5", "10.0.0.6"};
    const std::vector<Case> cases{
        {"one address twice", false, {"10.0.0.5", "10.0.0.5"}, true, ""},
        {"second address before listing", false, twoHosts, false, conflict},
        {"second address after listing", false, twoHosts, true, conflict},
        {"logged in, one address", true, {"10.0.0.5"}, true, "****"},
        {"logged in by discovery", true, twoHosts, true, conflict},
    };
    const int passwordColumn = page.CameraRows().ColumnOf(CellKind::PASSWORD);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sightings are reset per case, so a host seen in an earlier case does not count as a
        // second address.
        cameras.ResetSightings();
        page.ClearCameraLists();
        const QString key = c.what;  // a record of its own: the list keeps what it learnt
        for (const QString& host : c.hosts) {
            CameraRecord record = Camera(key, "QC-3120", host);
            record.cgiReachable = c.fixedLogin;
            if (c.fixedLogin) record.password = "factory";
            cameras.AddOrUpdate(record.macAddress, record);
            page.QueueFoundCamera(record.macAddress);
            // Draining between reports lists the camera after its first host, so the conflict must
            // change a row that already exists.
            if (c.shownBetween)
                while (page.ShowNextQueuedCamera()) {
                }
        }
        while (page.ShowNextQueuedCamera()) {
        }
        ASSERT_EQ(page.CameraRows().RowCount(), 1);
        // The logged-in camera with one address shows stars; a camera in conflict shows the note
        // even when logged in.
        EXPECT_EQ(page.CameraRows().ColumnText(0, passwordColumn), c.shown);
        const bool inConflict = c.shown == conflict;
        EXPECT_EQ(page.CameraRows().IsEditable(0, passwordColumn), !inConflict && !c.fixedLogin);

        // Ticked without a password: only the camera in conflict may go ahead (to end as such).
        page.SelectAll();
        EXPECT_EQ(page.HandOverCredentials("admin").CanStart(), inConflict || c.fixedLogin);
    }

    // A language change gives the note the new language's text.
    UpgradeStatusTexts texts;
    texts.addressConflict = "地址冲突";
    // SetTexts rewrites the note in rows that are already listed.
    page.SetTexts(texts);
    EXPECT_EQ(page.CameraRows().ColumnText(0, passwordColumn), "地址冲突");
}

// AddUpgradeRow ignores a camera already on the progress list, and a row opens as still upgrading
// until a finishing notice arrives. Each finishing result sets its status text and the row's
// finished flag, and the address stays the record's.
TEST_F(UpgradePageStateTest, UpgradeNoticesOnTheProgressList) {
    struct Case {
        int code;
        int seconds;
        int percent;
        int result;
        QString status;
        bool finished;
    };
    const std::vector<Case> cases{
        {NOTICE_PROGRESS, 0, 0, 0, "Waiting", false},
        {3, 125, 40, 0, "40% (02:05 left)", false},
        {NOTICE_FINISHED, 0, 100, HTTP_UNAUTHORIZED, "Password error", true},
        {NOTICE_FINISHED, 0, 100, NO_NEWER_FIRMWARE, "已是最新Firmware", true},
        {NOTICE_FINISHED, 0, 100, CAMERA_NOT_BACK, "Upgrade error(-10)", true},
        {NOTICE_FINISHED, 0, 100, CAMERA_CERTIFICATE_CHANGED, "Certificate changed", true},
    };
    const CameraRecord record = Camera("01", "QC-3120", "10.0.0.5");
    cameras.AddOrUpdate(record.macAddress, record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status.toStdString());
        page.ClearCameraLists();
        page.AddUpgradeRow(record);
        page.AddUpgradeRow(record);
        ASSERT_EQ(page.ProgressRows().RowCount(), 1);
        QString url;
        EXPECT_EQ(page.OpenProgressRow(0, url), UpgradePageState::RowOpening::STILL_UPGRADING);
        page.OnUpgradeNotice("01", c.code, c.seconds, c.percent, c.result);
        // A notice for a key with no progress row must leave row 0 unchanged.
        page.OnUpgradeNotice("unknown", NOTICE_FINISHED, 0, 100, 0);
        EXPECT_EQ(ProgressCell("01", CellKind::UPGRADE_STATUS), c.status);
        EXPECT_EQ(page.IsFinished(0), c.finished);
        EXPECT_EQ(ProgressCell("01", CellKind::ADDRESS), "10.0.0.5");
    }

    // Back on a new address after the reboot: the row follows the stored record.
    CameraRecord moved = record;
    moved.host = "10.0.0.9";
    moved.name = "renamed";
    cameras.AddOrUpdate(moved.macAddress, moved);
    page.ClearCameraLists();
    // The row is added from the old record, but after the notice its cells follow the stored
    // record: new address and new name.
    page.AddUpgradeRow(record);
    // The finished cell reads "0" until a finishing notice.
    EXPECT_EQ(ProgressCell("01", CellKind::FINISHED), "0");
    page.OnUpgradeNotice("01", NOTICE_FINISHED, 0, 100, 0);
    EXPECT_EQ(ProgressCell("01", CellKind::UPGRADE_STATUS), "Success");
    EXPECT_EQ(ProgressCell("01", CellKind::ADDRESS), "10.0.0.9");
    EXPECT_EQ(ProgressCell("01", CellKind::CAMERA_NAME), "renamed");
    QString url;
    // A finished row opens the web page built from the stored record, and a row index past the end
    // opens nothing.
    EXPECT_EQ(page.OpenProgressRow(0, url), UpgradePageState::RowOpening::WEB_PAGE);
    EXPECT_EQ(url, BuildWebUrl(moved));
    EXPECT_EQ(page.OpenProgressRow(1, url), UpgradePageState::RowOpening::NOTHING);
}

TEST_F(UpgradePageStateTest, HeaderClicksShareOneDirection) {
    Find(Camera("01", "QC-3120", "10.0.0.10"));
    Find(Camera("02", "QC-3120", "10.0.0.9"));
    Find(Camera("03", "QC-3120", "9.0.0.200"));
    const int address = page.CameraRows().ColumnOf(CellKind::ADDRESS);
    const auto order = [&] {
        QStringList keys;
        for (int row = 0; row < page.CameraRows().RowCount(); ++row)
            keys.append(page.CameraRows().CellText(row, CellKind::CAMERA_KEY) + "#" +
                        page.CameraRows().CellText(row, CellKind::NUMBER));
        return keys;
    };
    page.SortCameraList(address);
    EXPECT_EQ(order(), QStringList({"03#1", "02#2", "01#3"}));
    page.SortProgressList(0);  // the direction is shared by both lists
    page.SortCameraList(address);
    EXPECT_EQ(order(), QStringList({"03#1", "02#2", "01#3"}));
    page.SortCameraList(address);
    EXPECT_EQ(order(), QStringList({"01#1", "02#2", "03#3"}));
}

// A Password error on a camera logged in by discovery clears its stored password and unfixes its
// cell, so the hand-over reports it as missing. A camera with a typed password keeps it, and a
// newly typed password is written into the record.
TEST_F(UpgradePageStateTest, RefusedLoginMakesThePasswordCellEditableAgain) {
    CameraRecord logged = Camera("01", "QC-3120", "10.0.0.5");
    logged.userName = "admin";
    logged.password = "tovqe";
    logged.cgiReachable = true;  // the search logged in with the default credentials
    Find(logged);
    Find(Camera("02", "QC-3120", "10.0.0.6"));
    const int row = page.FindCameraRow("01");
    ASSERT_TRUE(page.CameraRows().IsPasswordFixed(row));
    page.SetCameraPassword(page.FindCameraRow("02"), "typed");
    for (const char* key : {"01", "02"}) {
        page.AddUpgradeRow(Stored(key));
        page.OnUpgradeNotice(key, NOTICE_FINISHED, 0, 100, HTTP_UNAUTHORIZED);
        EXPECT_EQ(ProgressCell(key, CellKind::UPGRADE_STATUS), "Password error");
    }
    // The refused password is gone from the cell, which takes a new one.
    EXPECT_FALSE(page.CameraRows().IsPasswordFixed(row));
    EXPECT_EQ(CameraCell("01", CellKind::PASSWORD), "");
    EXPECT_EQ(page.HandOverCredentials("admin").missingPassword, QStringList({"01"}));
    page.SetCameraPassword(row, "right");
    EXPECT_EQ(CameraCell("01", CellKind::PASSWORD), "right");
    EXPECT_EQ(CameraCell("02", CellKind::PASSWORD), "typed") << "a typed one stays to be edited";
    EXPECT_TRUE(page.HandOverCredentials("admin").CanStart());
    EXPECT_EQ(Stored("01").password, "right");
}

TEST_F(UpgradePageStateTest, DoubleClickOnACameraWithANewCertificateAsksToTrustIt) {
    CameraCertificates certificates;
    control.SetCertificates(&certificates);
    const QString key = "00:1C:27:00:00:AA";
    const QByteArray pinned(64, 'a');
    const QByteArray offered(64, 'b');
    // Pinning one certificate and then recording a different offered one sets up the change that
    // the finishing notice reports.
    certificates.PinFirstUse(key, pinned);
    certificates.RecordOffered(key, offered);
    cameras.AddOrUpdate(key, Camera(key, "QC-3120", "10.0.0.5"));
    page.AddUpgradeRow(Stored(key));
    QString url;
    UpgradePageState::CertificateChange change;
    // Before a finishing notice the row opens as still upgrading, whatever the certificates hold.
    EXPECT_EQ(page.OpenProgressRow(0, url, &change),
              UpgradePageState::RowOpening::STILL_UPGRADING);
    page.OnUpgradeNotice(key, NOTICE_FINISHED, 0, 100, CAMERA_CERTIFICATE_CHANGED);
    ASSERT_EQ(page.OpenProgressRow(0, url, &change),
              UpgradePageState::RowOpening::CERTIFICATE_CHANGED);
    EXPECT_EQ(change.camera, key);
    // Both certificates come back as Latin-1 strings of the stored bytes, so the question can show
    // them to the user.
    EXPECT_EQ(change.pinned, QString::fromLatin1(pinned));
    EXPECT_EQ(change.offered, QString::fromLatin1(offered));
    const QString question = TrustCertificateQuestion(9, change.camera, change.pinned,
                                                      change.offered);
    EXPECT_TRUE(question.contains(key) && question.contains(change.pinned) &&
                question.contains(change.offered))
        << question.toStdString();

    // Yes: the new certificate is the camera's; the row opens the web page again.
    EXPECT_TRUE(page.TrustCertificate(change.camera));
    // Trusting pins the offered certificate. A second call finds nothing offered and returns
    // false.
    EXPECT_EQ(certificates.Pinned(key), offered);
    EXPECT_EQ(page.OpenProgressRow(0, url, &change), UpgradePageState::RowOpening::WEB_PAGE);
    EXPECT_FALSE(page.TrustCertificate(change.camera)) << "nothing left to trust";
}

}  // namespace

// A run lasts until every camera of it has its outcome; a search meanwhile leaves its rows, and
// the summary counts the cameras once each. The hand-over names exactly the ticked rows.
TEST_F(UpgradePageStateTest, RunEndsWithItsLastCamera) {
    Find(Camera("01", "QC-3120", "10.0.0.5"));
    Find(Camera("02", "QC-3120", "10.0.0.6"));
    // Row 02 is unticked, so the hand-over carries only 01, with its typed password.
    page.SetCameraChecked(page.FindCameraRow("02"), false);
    for (const char* key : {"01", "02"}) page.SetCameraPassword(page.FindCameraRow(key), "pw");
    const UpgradePageState::HandOver handOver = page.HandOverCredentials("admin");
    ASSERT_EQ(handOver.cameras.size(), 1);
    EXPECT_EQ(handOver.cameras[0].key, QStringLiteral("01"));
    EXPECT_EQ(handOver.cameras[0].password, QStringLiteral("pw"));

    page.BeginRun();
    EXPECT_TRUE(page.RunInProgress());
    // Cameras added after BeginRun join the run, including 03, which never had a camera row.
    for (const char* key : {"01", "02", "03"}) page.AddUpgradeRow(Camera(key, "QC-3120", "10.0.0.7"));
    page.OnUpgradeNotice("01", NOTICE_FINISHED, 0, 100, 0);
    page.OnUpgradeNotice("01", NOTICE_FINISHED, 0, 100, 0);  // told twice, counted once
    EXPECT_FALSE(page.EndRunIfComplete());
    // A clear during the run keeps all three progress rows.
    page.ClearCameraLists();
    EXPECT_EQ(page.ProgressRows().RowCount(), 3);
    page.OnUpgradeNotice("02", NOTICE_FINISHED, 0, 100, NO_NEWER_FIRMWARE);
    // A progress notice does not finish 03, so the run goes on.
    page.OnUpgradeNotice("03", NOTICE_PROGRESS, 40, 50, 0);
    EXPECT_FALSE(page.EndRunIfComplete());
    page.OnUpgradeNotice("03", NOTICE_FINISHED, 0, 100, CAMERA_NOT_BACK);
    // The third camera's finish completes the run. Results 0 and NO_NEWER_FIRMWARE count as
    // succeeded and CAMERA_NOT_BACK as failed, so the summary is 2 and 1.
    EXPECT_TRUE(page.EndRunIfComplete());
    EXPECT_FALSE(page.EndRunIfComplete()) << "ends once";
    EXPECT_FALSE(page.RunInProgress());
    EXPECT_EQ(page.Summary().succeeded, 2);
    EXPECT_EQ(page.Summary().failed, 1);
    // Once the run is over, a clear removes the progress rows.
    page.ClearCameraLists();
    EXPECT_EQ(page.ProgressRows().RowCount(), 0);
}
