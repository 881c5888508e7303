/*
 * Drives the window's timed work and the program's exit around one Managers object. Eleven
 * QTimers, numbered 1 to 11 and scaled by the time factor, all feed Fire, which dispatches by id
 * to start-up loading, the daily check, the connectivity watches, balloons and the exit steps.
 * Exit is a state machine: ExitRequest moves NONE to REQUESTED and arms timer 1, which waits for
 * ExitHeld to clear, stops the managers (STOPPED) and arms timer 2. Timer 2 waits for downloads to
 * end and then runs the sequence (SEQUENCE, then DONE).
 */
#include "app/MainController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTime>
#include <algorithm>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "app/StatusTexts.h"
#include "camera/CameraControl.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/Trace.h"

namespace {

// Period and whether it repeats, by timer id.
struct TimerSpec {
    int ms;
    bool repeating;
};
// The table is indexed by id - 1. Timer 1 polls every 500 ms and timer 2 every 250 ms, timer 3
// runs once after 500 ms, timer 4 polls the daily check every 30 s, and timers 10 and 11 watch
// connectivity every 3 s. Timers 5 to 9 run once, 100 ms after arming.
constexpr TimerSpec TIMERS[MainController::TIMER_COUNT] = {
    {500, true},  {250, true},  {500, false}, {30000, true}, {100, false}, {100, false},
    {100, false}, {100, false}, {100, false}, {3000, true},  {3000, true}};

// The pause between readiness polls in FinishNow.
constexpr int EXIT_POLL_MS = 100;

const char* OriginName(ExitOrigin origin) {
    switch (origin) {
        case ExitOrigin::USER:
            return "the user";
        case ExitOrigin::SIGNAL:
            return "a termination signal";
        case ExitOrigin::SESSION_END:
            return "the end of the session";
        case ExitOrigin::DESTRUCTION:
            return "the window's destruction";
    }
    // Reached only for a value outside the enum.
    return "";
}

}  // namespace

MainController::MainController(const ControllerEnvironment& environment, ControllerView& view)
    : env_(environment),
      view_(view),
      settings_(environment.controller),
      searches_(*environment.managers.clock) {
    // A factor of zero or less is clamped to 1e-6 so that it can never divide by zero. A factor of
    // 10 turns the 30000 ms check into 3000 ms. max(1, …) keeps a huge factor from giving a zero
    // interval, as 100 / 1000 would.
    const double scale = std::max(env_.timeScale, 1e-6);
    for (int id = 1; id <= TIMER_COUNT; ++id) {
        QTimer& timer = timers_[id - 1];
        timer.setInterval(std::max(1, static_cast<int>(TIMERS[id - 1].ms / scale)));
        timer.setSingleShot(!TIMERS[id - 1].repeating);
        // The timer itself is the context object, so the connection lives as long as the timer
        // does. Each lambda captures its own id for Fire.
        QObject::connect(&timer, &QTimer::timeout, &timer, [this, id] { Fire(id); });
    }
    // Waits on this thread keep its events flowing only in the exit sequence, when the window is
    // hidden; earlier ones only sleep.
    env_.managers.messagePump = [this](int ms) {
        if (exit_ != ExitState::SEQUENCE) {
            env_.managers.clock->SleepMs(static_cast<uint32_t>(ms));
            return;
        }
        // During the sequence the wait is measured in wall time by QElapsedTimer, not by the
        // managers' clock.
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    // Managers is created only after messagePump has been assigned, so the environment it is built
    // from already carries the pump.
    managers_ = std::make_unique<Managers>(env_.managers);
}

MainController::~MainController() {
    // A finished exit leaves nothing for this destructor beyond the members' own destructors.
    if (exit_ == ExitState::DONE) return;
    // The window is gone: the managers' own teardown runs the same steps without it.
    ExitRequest(ExitOrigin::DESTRUCTION);
    // The timers are stopped before the managers go, because Fire reaches managers_.
    for (QTimer& timer : timers_) timer.stop();
    managers_.reset();
}

void MainController::AssembleManagers(CFirmwareView* downloadPage, CCameraView* upgradePage) {
    managers_->AssembleManagers(downloadPage, upgradePage);
    managers_->GetCameraControl()->SetSearchFactory(searches_.Factory());
    // Timer 3 starts the start-up work once, after the pages have been wired to the managers.
    ArmTimer(3);
}

// ---- Busy and the one-shot hand-overs ----

void MainController::SetBusy(bool busy) {
    busyWork_ = busy;
    // The page buttons are relocked from Busy() after every change to either flag.
    ShowBusy();
}

void MainController::SetRunActive(bool active) {
    runActive_ = active;
    ShowBusy();
}

void MainController::ShowBusy() { view_.LockPageButtons(Busy()); }

void MainController::ArmTimer(int id) {
    // Once the sequence has started or finished, no timer starts again, so one-shots armed by late
    // notifications are dropped.
    if (exit_ == ExitState::SEQUENCE || exit_ == ExitState::DONE) return;
    timers_[id - 1].start();
}

QString MainController::TrayText(const char* key) const {
    const QString section = QStringLiteral("TrayMenu");
    const QString name = QLatin1String(key);
    // The inventory's first-read default is the fallback, so a key missing from both the file and
    // the inventory gives an empty text.
    return LayoutText(LanguageId(), section, name,
                      LayoutDefault(section, name, LayoutRead::First));
}

void MainController::Balloon(const QString& text, int seconds) {
    view_.ShowBalloon(TrayText("BalloonTitle"), text, seconds);
}

void MainController::NotifyDownloaded(const QString& series) {
    // Kept for timer 7. A second download before the timer fires replaces the name and restarts
    // the single-shot timer, so only one balloon shows, naming the latest series.
    lastDownloaded_ = series;
    ArmTimer(7);
}

void MainController::NotifyRunFinished(int succeeded, int failed) {
    Balloon(UpgradeFinishedBalloon(LanguageId(), succeeded, failed), 10);
}

void MainController::Fire(int id) {
    if (!TIMERS[id - 1].repeating) timers_[id - 1].stop();
    switch (id) {
        case 1:
            ExitWhenIdle();
            break;
        case 2:
            ExitWhenStopped();
            break;
        case 3:
            StartUpWork();
            break;
        case 4:
            DailyCheck();
            break;
        case 5:
            SetBusy(false);
            break;
        case 7:
            Balloon(FillPlaceholder(TrayText("DownloadedBalloonInfo"), u"%s", lastDownloaded_), 10);
            break;
        case 8:
            Balloon(TrayText("NewAvailableBalloonInfo"), 10);
            break;
        case 9:
            view_.ShowBalloon(QStringLiteral("Information"),
                              QStringLiteral("There are not enough space, please release some "
                                             "space."),
                              20);
            break;
        case 10:
            WatchOffline();
            break;
        case 11:
            WatchOnline();
            break;
        default:
            break;  // timer 6 has no action of its own
    }
}

// ---- settings ----

void MainController::SaveLanguage(int languageId) {
    // The in-memory value changes even without a settings store, so the current session uses it
    // either way.
    settings_.LanguageId = languageId;
    if (env_.settings) env_.settings->SaveLanguage(languageId);
}

void MainController::SaveCheckHour(int hour) {
    settings_.CheckHour = hour;
    if (env_.settings) env_.settings->SaveCheckHour(hour);
}

void MainController::SaveAutoStart(bool autoStart) {
    settings_.AutoStart = autoStart;
    if (env_.settings) env_.settings->SaveAutoStart(autoStart);
}

// ---- start-up work, daily check, connectivity ----

void MainController::StartUpWork() {
    SetBusy(true);
    managers_->StartStoreLoad();
    // The store starts loading even while offline. Only a connected start polls the daily check;
    // otherwise timer 10 watches for the connection.
    if (env_.managers.connectivity->IsConnected()) {
        ArmTimer(4);
    } else {
        managers_->Offline() = true;
        ArmTimer(10);
    }
}

void MainController::DailyCheck() {
    const QTime now = env_.managers.clock->LocalNow().time();
    // The check runs in minute 0 of the configured hour, once. The flag clears only outside that
    // hour and from minute 1 on. With CheckHour 3, 03:00 runs the check, a second poll at 03:00 is
    // skipped, and 04:01 clears the flag for the next day.
    if (now.hour() == settings_.CheckHour && now.minute() == 0 && !dailyCheckDone_) {
        dailyCheckDone_ = true;
        // A check due while downloads run is skipped for the day.
        if (!managers_->DownloadsRunning()) managers_->StartDailyCheck();
    } else if (now.hour() != settings_.CheckHour && now.minute() >= 1) {
        dailyCheckDone_ = false;
    }
}

void MainController::WatchOffline() {
    // connectionRestored_ makes the restore run once per reconnection, and WatchOnline clears it
    // when the link drops again.
    if (!env_.managers.connectivity->IsConnected() || connectionRestored_) return;
    connectionRestored_ = true;
    // Indices are id - 1: timer 10, the offline watch, is stopped here and timer 11 armed.
    // WatchOnline does the reverse.
    timers_[9].stop();
    managers_->Offline() = false;
    SetBusy(true);
    managers_->StartStoreLoad();
    ArmTimer(11);
    ArmTimer(4);
}

void MainController::WatchOnline() {
    if (env_.managers.connectivity->IsConnected()) return;
    timers_[10].stop();
    connectionRestored_ = false;
    ArmTimer(10);
}

// ---- exit ----

bool MainController::CamerasUpgrading() const { return runActive_ || managers_->IsUpgrading(); }

ExitAnswer MainController::ExitRequest(ExitOrigin origin) {
    // Every origin other than the user forces the exit, and a running upgrade never refuses a
    // forced exit.
    const bool forced = origin != ExitOrigin::USER;
    if (exit_ != ExitState::NONE) {
        // A signal or the session's end while the user's exit waits for a run: the run is no
        // longer waited for, but the sequence already under way is the one that runs.
        if (forced && !exitForced_ && exit_ != ExitState::DONE) {
            exitForced_ = true;
            managers_->StopStartingUpgrades();
            Trace("RUVOzeverIriv - Exit requested by %s: no camera starts any more\n",
                  OriginName(origin));
        }
        // A repeated request never restarts the exit. It can only turn a user's exit into a forced
        // one.
        return ExitAnswer::IGNORED;
    }
    if (!forced && CamerasUpgrading()) {
        // Only a user's exit with cameras upgrading is refused. The state stays NONE, so a later
        // request is judged afresh.
        view_.ShowExitRefusal(ExitRefusalMessage(LanguageId()));
        return ExitAnswer::REFUSED;
    }
    exit_ = ExitState::REQUESTED;
    exitForced_ = forced;
    Trace("RUVOzeverIriv - Exit requested by %s\n", OriginName(origin));
    // Cameras upgrading are not waited for to their end: only for an upload or a restore in
    // progress; none begins any more.
    if (forced) managers_->StopStartingUpgrades();
    // The destructor and FinishNow drive the remaining steps themselves, so no polling timer is
    // armed for them.
    if (origin == ExitOrigin::DESTRUCTION) return ExitAnswer::ACCEPTED;
    ArmTimer(1);
    return ExitAnswer::ACCEPTED;
}

bool MainController::ExitHeld() const {
    // Checked again at every step: an upload or a restore is never cut short, and a user's exit
    // waits for a run started meanwhile.
    if (busyWork_ || managers_->CameraInCriticalStage()) return true;
    // A forced exit still waits for busy work and critical stages, but not for a run.
    return !exitForced_ && CamerasUpgrading();
}

void MainController::ExitWhenIdle() {
    if (ExitHeld()) return;
    // Timer 1, the idle poll, and timer 4, the daily check, are stopped before the managers stop,
    // so no check begins during the stop.
    timers_[0].stop();
    timers_[3].stop();
    StopForExit();
    ArmTimer(2);
}

void MainController::StopForExit() {
    managers_->StopManagers();
    exit_ = ExitState::STOPPED;
}

void MainController::ExitWhenStopped() {
    // ExitHeld is checked again because busy work or a run may have started after timer 1 let go.
    if (managers_->DownloadsRunning() || ExitHeld()) return;
    timers_[1].stop();
    RunExitSequence(true);
}

void MainController::RunExitSequence(bool withView) {
    // SEQUENCE is set first, so the message pump starts processing events and ArmTimer refuses any
    // new timer. DONE is set before ExitFinished is called.
    exit_ = ExitState::SEQUENCE;
    for (QTimer& timer : timers_) timer.stop();
    if (withView) view_.PrepareExitSequence();
    managers_->RunExitSequence();
    exit_ = ExitState::DONE;
    if (withView) view_.ExitFinished();
}

void MainController::FinishNow() {
    // Returns at once while the sequence runs or after it has finished, so the sequence can never
    // run twice.
    if (exit_ == ExitState::DONE || exit_ == ExitState::SEQUENCE) return;
    ExitRequest(ExitOrigin::DESTRUCTION);
    // From NONE, the forced request above has just set REQUESTED, and the managers are stopped
    // here directly. From STOPPED they already are.
    if (exit_ == ExitState::REQUESTED) StopForExit();
    // What the deletions must not overtake; the window's work (Busy) is not waited for here.
    while (!managers_->ReadyForExitSequence()) env_.managers.clock->SleepMs(EXIT_POLL_MS);
    RunExitSequence(true);
}
