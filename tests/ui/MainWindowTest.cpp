// The main window and controller on the offscreen platform, with the managers on a fake firmware
// server and searches limited to an adapter that does not exist (no datagram leaves the process).
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QPointer>
#include <csignal>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "FirmwareFakes.h"
#include "app/Settings.h"
#include "camera/CameraControl.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "firmware/FirmwareManager.h"
#include "platform/SettingsBackend.h"
#include "platform/Trace.h"
#include "platform/Clock.h"
#include "support/TempDir.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/ListItemDelegate.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/GuiQueue.h"
#include "ui/window/OptionsPage.h"
#include "ui/window/MainWindow.h"
#include "ui/window/SystemLanguage.h"
#include "ui/window/TerminationSignal.h"
#include "ui/window/UpgradePage.h"

namespace {

// Base URL for the managers. Image addresses are formed under it, as in SERVER + "/a.bin".
const QString SERVER = QStringLiteral("http://fw.test");
// One catalogue entry naming a.bin at version 1.0. It gives the download page its single row, and
// the new-firmware balloon test swaps the version to 2.0.
const QString CATALOGUE = QStringLiteral(
    "<Firmwares><Firmware Series=\"A\" ProductName=\"P\" Model=\"M\" HWVer=\"V1\" FWVer=\"1.0\" "
    "Filename=\"a.bin\" MD5=\"00000000000000000000000000000000\" Size=\"4\"/></Firmwares>");

// Counts the catalogue fetches (the store load's check and each daily check).
class CountingTransport : public IFirmwareTransport {
public:
    // Holds the fake server by reference. server_ is declared before transport_, so it is
    // destroyed after it.
    explicit CountingTransport(FakeTransport& inner) : inner_(inner) {}
    // The fetch is counted before the hold, so a fetch blocked by holdCatalogue already shows in
    // `catalogues`.
    int FetchCatalogue(const QString& url, QString& text) override {
        ++catalogues;
        while (holdCatalogue) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return inner_.FetchCatalogue(url, text);
    }
    // Image fetches pass straight through and are not counted.
    int FetchImage(DownloadItem& item, const QString& series, int32_t laterBytes,
                   int32_t jobBytes) override {
        return inner_.FetchImage(item, series, laterBytes, jobBytes);
    }
    // The test reads and sets these while a fetch may be blocked in the loop above, so both are
    // atomic.
    std::atomic<int> catalogues{0};
    // Keeps the catalogue check, and so the start-up work, going.
    std::atomic<bool> holdCatalogue{false};

private:
    FakeTransport& inner_;
};

// Waits run 100 times faster than real time; the wall clock shows what the test sets.
class WallClock : public ScaledClock {
public:
    WallClock() : ScaledClock(100.0) {}
    // Returns one fixed day's midnight plus secondsOfDay. Only the time of day moves, so a check
    // hour compares the same way every run.
    QDateTime LocalNow() override {
        return QDateTime(QDate(2024, 1, 1), QTime(0, 0)).addSecs(secondsOfDay);
    }
    // For example, Set(12, 0, 30) stores 43230 seconds.
    void Set(int hour, int minute, int second) { secondsOfDay = hour * 3600 + minute * 60 + second; }
    // Starts at 08:00:00, before the 12:00 minute that DailyCheckOncePerCheckMinute steps through.
    std::atomic<int> secondsOfDay{8 * 3600};
};

// Presses a button of the next message box once it is open; `whileOpen` runs first.
void AnswerNextMessage(QMessageBox::StandardButton button, QString* text = nullptr,
                       std::function<void()> whileOpen = {}) {
    // Runs from the event loop that the modal box starts. If no modal box is open yet, it
    // schedules itself again for the next turn and keeps retrying until one appears.
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextMessage(button, text, whileOpen);  // not open yet
        // The text is read and `whileOpen` runs before the click, so that work happens while the
        // box still blocks its caller.
        if (text) *text = box->text();
        if (whileOpen) whileOpen();
        box->button(button)->click();
    });
}

// A camera on the loopback host with the announced model and firmware 1.0.0 set, enough to list it
// on the upgrade page.
CameraRecord LocalCamera(const QString& mac, const QString& name) {
    CameraRecord camera;
    camera.macAddress = mac;
    camera.name = name;
    camera.announcedModel = QStringLiteral("QC-3120");
    camera.host = QStringLiteral("127.0.0.1");
    camera.firmwareVersion = QStringLiteral("1.0.0");
    return camera;
}

// An identification that answers once released (or after a probe's time-out), as a slow camera.
struct HeldIdentification {
    // Set on the test thread while the identifier polls it, hence atomic.
    std::atomic<bool> released{false};
    CameraControl::Identifier Identifier() {
        // Polls `released` every 2 ms and gives up after 3 seconds. Either way it reports hardware
        // V2 and the same model, and returns 0.
        return [this](CameraRecord&, QString& hardwareVersion, QString& model) {
            const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!released && std::chrono::steady_clock::now() < limit)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            hardwareVersion = QStringLiteral("V2");
            model = QStringLiteral("QC-3120");
            return 0;
        };
    }
};

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ISettingsBackend> backend_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<FakeTransport> server_;
    std::unique_ptr<CountingTransport> transport_;
    std::unique_ptr<FakeConnectivity> connectivity_;
    std::unique_ptr<FakeDiskSpace> disk_;
    std::unique_ptr<WallClock> clock_;
    QStringList webPages_;

    // Builds the window's environment from the per-test fakes. openWebPage records URLs in
    // webPages_, where a test can read them, instead of opening them.
    WindowEnvironment Environment(bool startedAtLogon = false, bool tray = true) {
        WindowEnvironment environment;
        environment.managers.storageFolder = dir_->Path();
        environment.managers.serverUrl = SERVER;
        environment.managers.searchAdapters = QStringLiteral("fut-no-such-adapter");
        environment.managers.clock = clock_.get();
        environment.managers.connectivity = connectivity_.get();
        environment.managers.diskSpace = disk_.get();
        environment.managers.transport = transport_.get();
        environment.settings = settings_.get();
        // The controller settings are read when this is called. Values a test writes to backend_
        // before constructing the window therefore take effect.
        environment.controller = settings_->ReadControllerSettings();
        environment.startedAtLogon = startedAtLogon;
        environment.trayAvailable = tray;
        environment.timeScale = 100;
        environment.openWebPage = [this](const QString& url) { webPages_.append(url); };
        return environment;
    }

    // Waits until the start-up work (store load and first check) has ended.
    static void WaitForStartUp(MainWindow& window) {
        // Both conditions are polled until false or until the macro's time-out fails the test.
        QTRY_VERIFY(!window.TimerActive(3));
        QTRY_VERIFY(!window.Busy());
    }

    // Reads this test's trace file, set in init. An unreadable or missing file gives an empty
    // list, and empty lines are dropped.
    QStringList TraceLines() const {
        QFile file(dir_->File(QStringLiteral("trace.log")));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The upgrade page opened, its search over, and these cameras listed as a search reports them,
    // each with a password.
    static UpgradePage& ListCameras(MainWindow& window, const QList<CameraRecord>& cameras) {
        // The QTRY macros below sit in void lambdas because they expand to a bare return on
        // failure, which a function returning UpgradePage& cannot hold.
        window.SwitchPage(MainWindow::UPGRADE);
        UpgradePage& page = *window.Upgrades();
        [&] { QTRY_VERIFY(!window.Busy()); }();
        for (const CameraRecord& camera : cameras) {
            // Each camera goes into the managers' list first, then reaches the page from a
            // separate thread, as a found camera does. join waits before the next one.
            window.M().Cameras()->AddOrUpdate(camera.macAddress, camera);
            std::thread([&] { page.QueueFoundCamera(camera); }).join();
        }
        // The cast matches the int that RowCount returns against the list's qsizetype size.
        [&] { QTRY_COMPARE(page.State().CameraRows().RowCount(), int(cameras.size())); }();
        for (int row = 0; row < cameras.size(); ++row)
            page.State().SetCameraPassword(row, QStringLiteral("pw"));
        return page;
    }

    // Upgrade pressed and confirmed.
    static void StartRun(UpgradePage& page, std::function<void()> whileBoxOpen = {}) {
        // The answer must be scheduled before Upgrade, since Upgrade opens the confirmation box
        // and blocks until it is answered.
        AnswerNextMessage(QMessageBox::Yes, nullptr, std::move(whileBoxOpen));
        page.Upgrade();
    }

private Q_SLOTS:
    // Runs before every test, so each window starts from an empty folder, fresh settings, a fresh
    // fake server and a clock at 08:00.
    void init() {
        dir_ = std::make_unique<TempDir>();
        webPages_.clear();
        backend_ = MakeFileSettingsBackend(dir_->File(QStringLiteral("user")),
                                           dir_->File(QStringLiteral("system")));
        settings_ = std::make_unique<SettingsStore>(*backend_);
        server_ = std::make_unique<FakeTransport>();
        server_->SetCatalogue(0, CATALOGUE);
        transport_ = std::make_unique<CountingTransport>(*server_);
        connectivity_ = std::make_unique<FakeConnectivity>(true);
        disk_ = std::make_unique<FakeDiskSpace>();
        clock_ = std::make_unique<WallClock>();
        // Trace output goes into this test's folder, so TraceLines sees only its lines.
        SetTraceFile(dir_->File(QStringLiteral("trace.log")));
    }
    void cleanup() { SetTraceFile(QString()); }

    // Page switches are refused while the window is busy. Holding the catalogue keeps the start-up
    // work busy.
    void PageSwitchingWaitsForBusy() {
        transport_->holdCatalogue = true;
        MainWindow window(Environment());
        window.show();
        QTRY_VERIFY(window.Busy());  // start-up work
        window.SwitchPage(MainWindow::UPGRADE);
        // The refused switch leaves the firmware page selected, and control 3 stays locked until
        // start-up ends.
        QCOMPARE(window.SelectedPage(), MainWindow::FIRMWARE);
        QVERIFY(window.Control(3)->IsLocked());
        transport_->holdCatalogue = false;
        WaitForStartUp(window);
        QVERIFY(!window.Control(3)->IsLocked());
        window.SwitchPage(MainWindow::UPGRADE);
        QCOMPARE(window.SelectedPage(), MainWindow::UPGRADE);
        QVERIFY(window.Upgrades()->isVisible());
        QVERIFY(!window.Downloads()->isVisible());
        // Showing the upgrade page searches: busy again until the search settles.
        QVERIFY(window.Busy());
        // The upgrade page's search makes the window busy again, so switching back is refused
        // until the search settles.
        window.SwitchPage(MainWindow::FIRMWARE);
        QCOMPARE(window.SelectedPage(), MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        window.SwitchPage(MainWindow::FIRMWARE);
        QVERIFY(window.Downloads()->isVisible());
        // After the switch, control 2 is down and control 3 is up.
        QVERIFY(window.Control(2)->IsDown());
        QVERIFY(!window.Control(3)->IsDown());
    }

    void TrayCheckMarkFollowsStoredAutoStart_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("checked");
        // With no stored value the check mark is on. "1" keeps it on and "0" turns it off.
        QTest::newRow("missing") << QString() << true;
        QTest::newRow("1") << QStringLiteral("1") << true;
        QTest::newRow("0") << QStringLiteral("0") << false;
    }
    void TrayCheckMarkFollowsStoredAutoStart() {
        QFETCH(QString, stored);
        QFETCH(bool, checked);
        if (!stored.isNull())
            backend_->WriteValue(SettingsKey::Application, QStringLiteral("AutoStart"), stored);
        MainWindow window(Environment());
        // The signal is emitted by hand so the menu refreshes its mark from storage without being
        // opened.
        Q_EMIT window.TrayMenu()->aboutToShow();
        QCOMPARE(window.AutoStartAction()->isChecked(), checked);
        // Triggering the action stores the opposite value, and the next refresh shows it.
        window.AutoStartAction()->trigger();
        QCOMPARE(settings_->ReadControllerSettings().AutoStart, !checked);
        Q_EMIT window.TrayMenu()->aboutToShow();
        QCOMPARE(window.AutoStartAction()->isChecked(), !checked);
        WaitForStartUp(window);
    }

    void ClosePathsHideOrMinimise_data() {
        QTest::addColumn<bool>("tray");
        QTest::addColumn<int>("key");
        // A key of 0 closes the window instead of pressing a key.
        QTest::newRow("escape, tray") << true << int(Qt::Key_Escape);
        QTest::newRow("enter, tray") << true << int(Qt::Key_Return);
        QTest::newRow("close, tray") << true << 0;
        QTest::newRow("escape, no tray") << false << int(Qt::Key_Escape);
        QTest::newRow("close, no tray") << false << 0;
    }
    void ClosePathsHideOrMinimise() {
        QFETCH(bool, tray);
        QFETCH(int, key);
        MainWindow window(Environment(false, tray));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (key)
            QTest::keyClick(&window, Qt::Key(key));
        else
            window.close();
        // With a tray every path hides the window. Without one the window stays visible but
        // minimised.
        if (tray) {
            QVERIFY(!window.isVisible());
        } else {
            QVERIFY(window.isVisible());
            QVERIFY(window.isMinimized());
        }
        WaitForStartUp(window);
    }

    // A window started at logon stays hidden through show() and through a tray click. Only
    // ShowMainWindow brings it up.
    void LogonStartStaysHiddenUntilTheMenuCommand() {
        MainWindow window(Environment(true));
        window.show();
        QVERIFY(!window.isVisible());
        window.TrayClicked();
        QVERIFY(!window.isVisible());
        window.ShowMainWindow();
        QVERIFY(window.isVisible());
        window.CloseToTray();
        // Once shown and closed to the tray, a tray click brings it back.
        window.TrayClicked();
        QVERIFY(window.isVisible());
        WaitForStartUp(window);
    }

    void DailyCheckOncePerCheckMinute() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        const int atStart = transport_->catalogues;
        // One clock setting, the fetch count expected since start-up, and whether the daily check
        // counts as done.
        struct Step {
            int hour, minute;
            int checks;  // catalogue fetches expected since start-up
            bool latch;
        };
        // 11:59 does nothing. 12:00 fetches once and sets the latch. Repeats at 12:00, 12:30 and
        // 13:00 add no fetch, 13:01 clears the latch, and 12:00 fetches a second time.
        const Step steps[] = {{11, 59, 0, false}, {12, 0, 1, true},  {12, 0, 1, true},
                              {12, 30, 1, true},  {13, 0, 1, true},  {13, 1, 1, false},
                              {12, 0, 2, true}};
        for (const Step& step : steps) {
            // Seconds are always 30, so each step lies inside its minute.
            clock_->Set(step.hour, step.minute, 30);
            window.DailyCheck();
            QCOMPARE(window.DailyCheckDone(), step.latch);
            // The fetch does not happen inside DailyCheck, so the count is polled.
            QTRY_COMPARE(transport_->catalogues - atStart, step.checks);
        }
    }

    // Ticking the only catalogue row starts a download of a.bin that the fake keeps running.
    // ReleaseHeld at the end lets it finish.
    void NoDailyCheckWhileDownloadsRun() {
        server_->SetDefault(SERVER + QStringLiteral("/a.bin"), {0, "body", true});
        MainWindow window(Environment());
        WaitForStartUp(window);
        QCOMPARE(window.Downloads()->State().Rows().RowCount(), 1);
        window.Downloads()->State().SetChecked(0, true);
        QTRY_VERIFY(window.M().DownloadsRunning());
        const int before = transport_->catalogues;
        // DailyCheck at 12:00:59 marks the check done but fetches nothing while downloads run. The
        // 50 ms wait gives a fetch time to show if one were made.
        clock_->Set(12, 0, 59);
        window.DailyCheck();
        QVERIFY(window.DailyCheckDone());
        QTest::qWait(50);
        QCOMPARE(int(transport_->catalogues), before);
        server_->ReleaseHeld();
    }

    // Starting offline, the window reports Offline with timer 10 running until connectivity
    // returns.
    void ReconnectReloadsWithinThreeSeconds() {
        connectivity_->connected = false;
        MainWindow window(Environment());
        WaitForStartUp(window);
        QVERIFY(window.M().Offline());
        QVERIFY(window.TimerActive(10));
        const int before = transport_->catalogues;
        connectivity_->connected = true;
        // 3 s on the window's timers, scaled 100 times.
        QTRY_VERIFY_WITH_TIMEOUT(window.ConnectionRestored(), 1000);
        QVERIFY(!window.M().Offline());
        // Reconnecting starts timers 11 and 4 and fetches the catalogue again.
        QVERIFY(window.TimerActive(11) && window.TimerActive(4));
        QTRY_VERIFY(transport_->catalogues > before);
        // Losing the connection again starts timer 10 again and clears ConnectionRestored.
        connectivity_->connected = false;
        QTRY_VERIFY(window.TimerActive(10));
        QVERIFY(!window.ConnectionRestored());
        WaitForStartUp(window);
    }

    // An exit asked for during start-up starts timer 1 but does not finish until the start-up work
    // ends.
    void ExitDuringStartUpRunsWhenItEndsAndKeepsTheTicks() {
        transport_->holdCatalogue = true;
        MainWindow window(Environment());
        QSignalSpy exited(&window, &MainWindow::exitFinished);
        QTRY_VERIFY(window.Busy());
        window.ExitRequest();
        QVERIFY(window.TimerActive(1));
        // Timer 1 fires many times during the wait, yet exitFinished stays unsent and timer 2
        // never starts.
        QTest::qWait(100);  // many turns of timer 1
        QCOMPARE(exited.count(), 0);
        QVERIFY(!window.TimerActive(2));
        transport_->holdCatalogue = false;
        QTRY_COMPARE(exited.count(), 1);
        QStringList deletions;
        // Counts the trace lines that report how long each deletion took. There must be five,
        // starting with the firmware control and ending with the firmware manager.
        for (const QString& line : TraceLines())
            if (line.contains(QStringLiteral("spend time"))) deletions.append(line);
        QCOMPARE(deletions.size(), 5);
        QVERIFY(deletions[0].contains(QStringLiteral("Delete firmware control")));
        QVERIFY(deletions[4].contains(QStringLiteral("Delete firmware manager")));
        QVERIFY(!window.isVisible());
    }

    void ExitWithoutCamerasUpgradingAsksNothing() {
        // With no camera upgrading the request goes straight to timer 1 (no box to answer).
        MainWindow window(Environment());
        WaitForStartUp(window);
        QSignalSpy exited(&window, &MainWindow::exitFinished);
        window.ExitRequest();
        // No modal box is open straight after the request, so nothing needs answering.
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QTRY_COMPARE(exited.count(), 1);
    }

    void TerminationSignalEndsInOrder() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        QSignalSpy exited(&window, &MainWindow::exitFinished);
        QPointer<MainWindow> target(&window);
        // The handler holds a QPointer, so it does nothing once this window is gone. It is not
        // removed when the test ends.
        OnTerminationSignal([target] {
            if (target) target->ExitRequest(ExitOrigin::SIGNAL);
        });
        // The raised signal reaches the handler, which asks for an exit with the signal origin.
        // The exit ends with the same five deletions as any other.
        raise(SIGTERM);
        QTRY_COMPARE(exited.count(), 1);
        int deletions = 0;
        for (const QString& line : TraceLines())
            deletions += line.contains(QStringLiteral("spend time"));
        QCOMPARE(deletions, 5);
    }

    // A run's rows stay and Busy holds through everything a user does meanwhile; the run ends in
    // the camera's own outcome, and only Back searches again.
    void RunOutlivesTheWindowShownAgain() {
        MainWindow window(Environment());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WaitForStartUp(window);
        HeldIdentification identification;
        // The held identification keeps the run going until the test releases it.
        window.M().GetCameraControl()->SetIdentifier(identification.Identifier());
        UpgradePage& page = ListCameras(window, {LocalCamera("02:00:00:00:00:01", "Lobby")});
        StartRun(page);
        QVERIFY(page.ProgressViewShown());
        const RowModel& progress = page.State().ProgressRows();
        QTRY_COMPARE(progress.RowCount(), 1);
        // A void lambda, so its checks can be repeated after each thing the user does.
        const auto runStillShown = [&] {
            QVERIFY(page.ProgressViewShown());
            QCOMPARE(progress.RowCount(), 1);
            QVERIFY(window.Busy());
            QVERIFY(!page.BackButton()->isEnabled());
        };
        // Minimise and restore, close to the tray and show again, then a refused page switch.
        // After each, the run must still be shown and busy, with Back disabled.
        window.showMinimized();
        window.showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        runStillShown();
        window.CloseToTray();
        window.TrayClicked();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        runStillShown();
        window.SwitchPage(MainWindow::FIRMWARE);
        QCOMPARE(window.SelectedPage(), MainWindow::UPGRADE);
        runStillShown();

        identification.released = true;
        // The library holds no image of the model: nothing was compared.
        QTRY_COMPARE(progress.CellText(0, CellKind::UPGRADE_STATUS),
                     QStringLiteral("No firmware in the library"));
        // Once the run ends, busy clears, Back is enabled, and a balloon reports the count: 0
        // succeeded, 1 failed.
        QTRY_VERIFY(!window.Busy());
        QVERIFY(page.BackButton()->isEnabled());
        QCOMPARE(window.LastBalloon().text, QStringLiteral("Upgrade finished: 0 succeeded, 1 failed"));
        // Pages switch now; the outcome stays until Back.
        window.SwitchPage(MainWindow::FIRMWARE);
        // Pages now switch freely, and the upgrade page still shows the finished run.
        window.SwitchPage(MainWindow::UPGRADE);
        QVERIFY(page.ProgressViewShown());
        QCOMPARE(progress.RowCount(), 1);
        QVERIFY(!window.Busy());
        // Back returns to the camera list and searches, so the window is busy until the search
        // ends.
        page.Back();
        QVERIFY(!page.ProgressViewShown());
        QVERIFY(window.Busy());  // searching
        QTRY_VERIFY(!window.Busy());
    }

    void ACameraAnsweringWhileTheBoxIsOpenIsNotUpgraded() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        UpgradePage& page = ListCameras(window, {LocalCamera("02:00:00:00:00:01", "Lobby")});
        // The late camera is added while the confirmation box is open, after the run's cameras
        // were taken from the list.
        StartRun(page, [&] {
            // Ticked by default in the camera list, never shown to the user.
            const CameraRecord late = LocalCamera("02:00:00:00:00:02", "Late");
            window.M().Cameras()->AddOrUpdate(late.macAddress, late);
        });
        const RowModel& progress = page.State().ProgressRows();
        QTRY_VERIFY(!window.Busy());
        // Only the camera shown before the box takes part. Its key is the one listed.
        QCOMPARE(progress.RowCount(), 1);
        QCOMPARE(progress.CellText(0, CellKind::CAMERA_KEY), QStringLiteral("02:00:00:00:00:01"));
    }

    // A signal or the session's end in the middle of a run: no box, one exit, carried out
    // without waiting for the run. The session's end is cancelled first where the desktop allows.
    void SignalsAndSessionEndDuringARun_data() {
        QTest::addColumn<bool>("signal");
        QTest::newRow("SIGTERM twice") << true;
        QTest::newRow("end of the session") << false;
    }
    void SignalsAndSessionEndDuringARun() {
        QFETCH(bool, signal);
        MainWindow window(Environment());
        WaitForStartUp(window);
        HeldIdentification identification;
        window.M().GetCameraControl()->SetIdentifier(identification.Identifier());
        UpgradePage& page = ListCameras(window, {LocalCamera("02:00:00:00:00:01", "Lobby")});
        StartRun(page);
        // The run has started and is held, so the exit paths below meet an active run.
        QVERIFY(window.Controller().RunActive());
        QSignalSpy exited(&window, &MainWindow::exitFinished);
        if (signal) {
            QPointer<MainWindow> target(&window);
            OnTerminationSignal([target] {
                if (target) target->ExitRequest(ExitOrigin::SIGNAL);
            });
            // Two signals lead to a single exit request.
            raise(SIGTERM);
            raise(SIGTERM);
            QTRY_VERIFY(window.Controller().ExitRequested());
        } else {
            int cancelled = 0;
            // The callback counts its calls and always reports the cancel as done. One call is
            // made and no exit is requested.
            window.SessionEnding([&] { return ++cancelled > 0; });
            QCOMPARE(cancelled, 1);
            QVERIFY(!window.Controller().ExitRequested());
            // When the session's end cannot be cancelled, an exit is requested at once.
            window.SessionEnding([] { return false; });  // a desktop that does not let it cancel
            QVERIFY(window.Controller().ExitRequested());
        }
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        // While an exit is pending, further requests from either origin are ignored.
        QCOMPARE(window.ExitRequest(ExitOrigin::SIGNAL), ExitAnswer::IGNORED);
        QCOMPARE(window.ExitRequest(ExitOrigin::USER), ExitAnswer::IGNORED);
        identification.released = true;
        // The exit finishes once the run is released: one "Exit requested by" line, five deletion
        // lines, and no box at any point.
        QTRY_COMPARE(exited.count(), 1);
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QCOMPARE(TraceLines().filter(QStringLiteral("Exit requested by")).size(), 1);
        QCOMPARE(TraceLines().filter(QStringLiteral("spend time")).size(), 5);
    }

    void OptionsFillAndSave_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<int>("hour");
        QTest::addColumn<QString>("languageShown");
        QTest::addColumn<QString>("hourShown");
        // The stored AutoCheck value after Save. Null means Save wrote none.
        QTest::addColumn<QString>("hourStored");  // after Save without a change; null: none
        // A language number in the list shows its own name. Unknown number 5 shows English. Hour
        // 30 is out of range and shows as 12:00.
        QTest::newRow("stored values") << 2052 << 7 << "简体中文" << "07:00" << QString();
        QTest::newRow("unknown language") << 5 << 12 << "English" << "12:00" << QString();
        QTest::newRow("hour out of range") << 9 << 30 << "English" << "12:00" << "12";
    }
    void OptionsFillAndSave() {
        QFETCH(int, language);
        QFETCH(int, hour);
        QFETCH(QString, languageShown);
        QFETCH(QString, hourShown);
        QFETCH(QString, hourStored);
        backend_->WriteValue(SettingsKey::Application, QStringLiteral("LangID"),
                             QString::number(language));
        backend_->WriteValue(SettingsKey::Application, QStringLiteral("AutoCheck"),
                             QString::number(hour));
        MainWindow window(Environment());
        WaitForStartUp(window);
        window.SwitchPage(MainWindow::OPTION);
        OptionsPage& page = *window.Options();
        QVERIFY(!page.isHidden());
        // The hour box is hidden on the options page.
        QVERIFY(page.Hours()->isHidden());
        QCOMPARE(page.Languages()->currentText(), languageShown);
        QCOMPARE(page.Hours()->currentText(), hourShown);
        // With nothing stored for auto-start, the box starts checked.
        QVERIFY(page.AutoStartBox()->isChecked());
        // The stored hour is cleared first, so the value read after Save is only what Save wrote.
        // In these rows, 7 shown as 07:00 leaves it empty, and 30 shown as 12:00 comes back as
        // "12".
        backend_->WriteValue(SettingsKey::Application, QStringLiteral("AutoCheck"), QString());
        page.Save();
        const auto stored = backend_->ReadValue(SettingsKey::Application, QStringLiteral("AutoCheck"));
        QCOMPARE(stored.value_or(QString()), hourStored.isNull() ? QString() : hourStored);
        // A language not in the list is shown as English, and Save takes what is shown.
        QCOMPARE(window.LanguageId(), language == 5 ? 9 : language);
    }

    void OptionsLanguageChangeReloadsEveryText() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        window.SwitchPage(MainWindow::OPTION);
        OptionsPage& page = *window.Options();
        // The language is picked by its data number, not its text.
        page.Languages()->setCurrentIndex(page.Languages()->findData(1028));
        page.AutoStartBox()->setChecked(false);
        page.Save();
        QCOMPARE(window.LanguageId(), 1028);
        QCOMPARE(backend_->ReadValue(SettingsKey::Application, QStringLiteral("LangID")),
                 std::optional<QString>(QStringLiteral("1028")));
        QVERIFY(!window.AutoStart());
        // After Save the new language's texts appear on the window's own controls and on the
        // download page, without a restart.
        QCOMPARE(window.Control(2)->Style().text, QStringLiteral("韌體"));
        QCOMPARE(window.Downloads()->SelectAllButton()->text(), QStringLiteral("全選"));
    }

    // With no cameras listed, Upgrade shows the select-camera message and does not start.
    void UpgradeButtonMessages() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        window.SwitchPage(MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        UpgradePage& page = *window.Upgrades();
        QString shown;
        AnswerNextMessage(QMessageBox::Ok, &shown);
        page.Upgrade();
        QCOMPARE(shown, QStringLiteral("Please select camera first."));
        QVERIFY(!page.ProgressViewShown());
    }

    void UpgradeButtonAsksForWhatIsMissing_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        const QString warning = QStringLiteral(
            "Please note, the video streaming will be disconnected during the firmware upgrade "
            "process, the whole upgrade process will take around %1 minutes.");
        // Each row leaves out one thing, or none. With nothing missing the message is the time
        // warning: 8 minutes for one model, 10.5 for the other.
        QTest::newRow("none ticked") << "QC-3120" << "pw" << false
                                     << QStringLiteral("Please select camera first.");
        QTest::newRow("no password") << "QC-3120" << "" << true
                                     << QStringLiteral("Please enter the correct password.");
        QTest::newRow("8 minutes") << "QC-3120" << "pw" << true << warning.arg("8");
        QTest::newRow("10.5 minutes") << "RZ-740R" << "pw" << true << warning.arg("10.5");
    }
    void UpgradeButtonAsksForWhatIsMissing() {
        QFETCH(QString, model);
        QFETCH(QString, password);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        MainWindow window(Environment());
        WaitForStartUp(window);
        window.SwitchPage(MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        UpgradePage& page = *window.Upgrades();
        CameraRecord camera;
        camera.macAddress = QStringLiteral("00:11:22:33:44:55");
        camera.name = QStringLiteral("Lobby");
        camera.announcedModel = model;
        camera.host = QStringLiteral("10.77.1.1");
        camera.firmwareVersion = QStringLiteral("100");
        camera.selected = ticked;
        window.M().Cameras()->AddOrUpdate(camera.macAddress, camera);
        // The camera reaches the page from a separate thread, as a search result does.
        std::thread([&] { page.QueueFoundCamera(camera); }).join();
        QTRY_COMPARE(page.State().CameraRows().RowCount(), 1);
        QCOMPARE(page.State().CameraRows().CellText(0, CellKind::CURRENT_FIRMWARE),
                 QStringLiteral("v2.3.7.8"));
        page.State().SetCameraPassword(0, password);
        QString shown;
        // The warning is answered No so that no run starts. Plain messages only have Ok.
        AnswerNextMessage(message.contains(QLatin1String("minutes")) ? QMessageBox::No
                                                                      : QMessageBox::Ok,
                          &shown);
        page.Upgrade();
        QCOMPARE(shown, message);
        // Either the answer was No or nothing could start, so the progress view stays hidden.
        QVERIFY(!page.ProgressViewShown());  // No, or nothing to start
    }

    void ProgressRowsCountDownAndOpen() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        UpgradePage& page = *window.Upgrades();
        CameraRecord camera;
        camera.macAddress = QStringLiteral("00:11:22:33:44:66");
        camera.name = QStringLiteral("Dock");
        camera.announcedModel = QStringLiteral("QC-3120");
        camera.host = QStringLiteral("10.77.1.2");
        window.M().Cameras()->AddOrUpdate(camera.macAddress, camera);
        // Notices arrive from a thread other than the GUI thread. The row is polled for because
        // delivery happens later.
        std::thread([&] {
            page.AddUpgradeRow(camera);
            page.OnUpgradeNotice(camera.macAddress, 3, 125, 40, 0);
        }).join();
        const RowModel& rows = page.State().ProgressRows();
        QTRY_COMPARE(rows.RowCount(), 1);
        // 125 seconds left shows as 02:05 (2 minutes, 5 seconds), next to the 40 percent given.
        QCOMPARE(rows.CellText(0, CellKind::UPGRADE_STATUS), QStringLiteral("40% (02:05 left)"));
        QString shown;
        AnswerNextMessage(QMessageBox::Ok, &shown);
        // Opening a row while its camera upgrades only shows a message.
        page.OpenProgressRow(0);
        QCOMPARE(shown, QStringLiteral("Camera is upgrading."));
        // A notice with error -10 turns the status into "Upgrade error(-10)". Opening the row then
        // opens the camera's page at its host on port 80, through openWebPage.
        std::thread([&] { page.OnUpgradeNotice(camera.macAddress, 32, 0, 100, -10); }).join();
        QTRY_COMPARE(rows.CellText(0, CellKind::UPGRADE_STATUS),
                     QStringLiteral("Upgrade error(-10)"));
        page.OpenProgressRow(0);
        QCOMPARE(webPages_, QStringList{QStringLiteral("http://10.77.1.2:80")});
    }

    void TickingASeriesLeavesTheFocusOnTheList() {
        MainWindow window(Environment());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WaitForStartUp(window);
        CBasicListCtrl& list = *window.Downloads()->List();
        QCOMPARE(window.Downloads()->State().Rows().RowCount(), 1);
        // The only series row's check box is clicked, which starts its download.
        const QRect cell = list.visualRect(list.model()->index(0, 0));
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {},
                          ListItemDelegate::CheckRect(cell).center());
        QVERIFY(window.Downloads()->State().Rows().IsChecked(0));
        // The list is locked while the tick is handled; no other control shows the keyboard
        // focus frame meanwhile or after.
        QVERIFY(list.hasFocus());
        // No control may show the keyboard focus frame after the tick. The failure message names
        // the control by its text.
        for (const CskPicture* control : window.findChildren<CskPicture*>())
            QVERIFY2(!control->ShowsFocusFrame(), qPrintable(control->Style().text));
        // Lets the download started by the tick finish.
        server_->ReleaseHeld();
    }

    void SwitchingPagesAndViewsShowsNoFocusFrame() {
        MainWindow window(Environment());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        WaitForStartUp(window);
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // True only when no control on the window shows a focus frame.
        const auto noFocusFrame = [&window] {
            for (const CskPicture* control : window.findChildren<CskPicture*>())
                if (control->ShowsFocusFrame()) return false;
            return true;
        };
        // The page switched away from held the focus.
        window.Downloads()->List()->setFocus(Qt::MouseFocusReason);
        window.SwitchPage(MainWindow::UPGRADE);
        QVERIFY(noFocusFrame());
        UpgradePage& page = *window.Upgrades();
        // The search can take long, so the time-out is raised.
        QTRY_VERIFY_WITH_TIMEOUT(page.UpgradeButton()->isEnabled(), 15000);  // search ended
        for (const bool progress : {true, false}) {
            // The pressed button disappears with its view.
            QPushButton* pressed = progress ? page.UpgradeButton() : page.BackButton();
            // Focus is given by a mouse reason to the button that the next view change hides.
            pressed->setFocus(Qt::MouseFocusReason);
            QVERIFY(pressed->hasFocus());
            page.ShowProgressView(progress);
            // Focus moves to the list of the view now shown, and no control shows a frame.
            QVERIFY((progress ? page.ProgressListView() : page.CameraListView())->hasFocus());
            QVERIFY(noFocusFrame());
        }
        // Back to the first page: the next in the Tab order after the upgrade page's widgets is
        // a button of the window's own.
        QTRY_VERIFY_WITH_TIMEOUT(!window.Busy(), 15000);  // page switching refused until then
        // Switching back to the firmware page must not leave a frame on the window's own buttons.
        window.SwitchPage(MainWindow::FIRMWARE);
        QVERIFY(window.Downloads()->isVisible());
        QVERIFY(noFocusFrame());
    }

    void BalloonsOfTheTimers_data() {
        QTest::addColumn<int>("timer");
        QTest::addColumn<QString>("series");  // the downloaded series, for timer 7
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("milliseconds");
        // 300 characters, to show the text cut to its first 255.
        const QString longName(300, u'S');
        QTest::newRow("7 downloaded") << 7 << "QC-3120 Series" << "Information"
                                      << "QC-3120 Series has been downloaded." << 10000;
        QTest::newRow("7 text cut at 255") << 7 << longName << "Information"
                                           << longName.left(255) << 10000;
        QTest::newRow("8 new firmware") << 8 << "" << "Information"
                                        << "New firmware is available." << 10000;
        QTest::newRow("9 disk full") << 9 << "" << "Information"
                                     << "There are not enough space, please release some space."
                                     << 20000;
    }
    void BalloonsOfTheTimers() {
        QFETCH(int, timer);
        QFETCH(QString, series);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(int, milliseconds);
        MainWindow window(Environment());
        WaitForStartUp(window);
        // Start-up's own check raises no balloon.
        QVERIFY(window.LastBalloon().text.isEmpty());  // the first check raises none
        // Each raised where the window learns of it, from a manager's thread where it is one.
        switch (timer) {
            case 7:
                window.NotifyDownloaded(series);
                break;
            case 8:
                // A later check that finds a newer firmware.
                server_->SetCatalogue(0, QString(CATALOGUE).replace(QStringLiteral("FWVer=\"1.0\""),
                                                                    QStringLiteral("FWVer=\"2.0\"")));
                clock_->Set(12, 0, 10);
                window.DailyCheck();
                break;
            case 9:
                // Disk full is reported from a thread other than the GUI thread.
                std::thread([&] { window.Downloads()->OnDiskFull(); }).join();
                break;
        }
        // The balloon arrives through a one-shot timer, so it is polled. The timer is no longer
        // running once it has fired.
        QTRY_COMPARE(window.LastBalloon().text, text);
        QCOMPARE(window.LastBalloon().title, title);
        QCOMPARE(window.LastBalloon().icon, QSystemTrayIcon::Information);
        QCOMPARE(window.LastBalloon().milliseconds, milliseconds);
        QVERIFY(!window.TimerActive(timer));  // one-shot
    }

    void BalloonTitleCutAt63() {
        // A 70-character title is cut to 63. A 255-character text is kept whole.
        const TrayBalloon balloon =
            TrayBalloon::Information(QString(70, u'T'), QString(255, u'x'), 10);
        QCOMPARE(balloon.title, QString(63, u'T'));
        QCOMPARE(balloon.text, QString(255, u'x'));
    }

    void DraggedByAnyPoint_data() {
        QTest::addColumn<QPoint>("grip");
        // Points in window coordinates on three areas that are not buttons.
        QTest::newRow("header band") << QPoint(300, 100);
        QTest::newRow("page background") << QPoint(600, 510);
        QTest::newRow("footer") << QPoint(200, 580);
    }
    void DraggedByAnyPoint() {
        QFETCH(QPoint, grip);
        MainWindow window(Environment());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint start = window.pos();
        // childAt returns null where no child covers the point. The press then goes to the window
        // itself.
        QWidget* under = window.childAt(grip);
        QWidget* target = under ? under : &window;
        // The pointer moves on the screen; the point under it moves with the window.
        const QPoint pressed = window.mapToGlobal(grip);
        // Press, moves and release are given in the target's coordinates, computed from screen
        // points. The window has to follow the pointer even though it moves under it.
        QTest::mousePress(target, Qt::LeftButton, {}, target->mapFromGlobal(pressed));
        for (const QPoint step : {QPoint(30, 20), QPoint(50, 40)})
            QTest::mouseMove(target, target->mapFromGlobal(pressed + step));
        QTest::mouseRelease(target, Qt::LeftButton, {},
                            target->mapFromGlobal(pressed + QPoint(50, 40)));
        // Two moves, reaching 50,40 on the screen in total, must move the window by exactly that.
        // The failure message shows the position reached and the class pressed.
        QVERIFY2(window.pos() == start + QPoint(50, 40),
                 qPrintable(QStringLiteral("%1,%2 via %3").arg(window.pos().x()).arg(window.pos().y())
                                .arg(QLatin1String(target->metaObject()->className()))));
        WaitForStartUp(window);
    }

    void LanguageOfTheLocale_data() {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<int>("language");
        // Both traditional-script locales map to 1028, both simplified-script locales to 2052, and
        // every other locale, C included, to 9.
        QTest::newRow("zh_TW") << QStringLiteral("zh_TW") << 1028;
        QTest::newRow("zh_HK") << QStringLiteral("zh_HK") << 1028;
        QTest::newRow("zh_CN") << QStringLiteral("zh_CN") << 2052;
        QTest::newRow("zh_SG") << QStringLiteral("zh_SG") << 2052;
        QTest::newRow("en_US") << QStringLiteral("en_US") << 9;
        QTest::newRow("de_DE") << QStringLiteral("de_DE") << 9;
        QTest::newRow("C") << QStringLiteral("C") << 9;
    }
    void LanguageOfTheLocale() {
        QFETCH(QString, locale);
        QFETCH(int, language);
        QCOMPARE(LanguageOfLocale(locale), language);
    }
};

// Creates the application object and runs each private slot, with its data rows, as a test.
QTEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
