#pragma once

#include <QString>
#include <QTimer>
#include <array>
#include <memory>

#include "app/Managers.h"
#include "app/SearchRounds.h"
#include "app/Settings.h"

class CCameraView;
class CFirmwareView;

// What the controller asks of the window that shows it. Called on the controller's thread.
class ControllerView {
public:
    virtual void LockPageButtons(bool locked) = 0;
    virtual void ShowBalloon(const QString& title, const QString& text, int seconds) = 0;
    // The user's exit request was refused: say why, without waiting for an answer.
    virtual void ShowExitRefusal(const QString& text) = 0;
    // The exit sequence begins: hide, and let the download page save its ticks.
    virtual void PrepareExitSequence() = 0;
    // The exit sequence has run; the program may end.
    virtual void ExitFinished() = 0;

protected:
    ~ControllerView() = default;
};

struct ControllerEnvironment {
    ManagerEnvironment managers;  // clock and connectivity are required
    SettingsStore* settings = nullptr;
    ControllerSettings controller;
    // Timer periods are divided by this (the front ends' time scale).
    double timeScale = 1;
};

// Who asks the program to end. Only the user's request can be refused (a camera upgrades); the
// others end the program as soon as no upload or restore is cut short.
enum class ExitOrigin { USER, SIGNAL, SESSION_END, DESTRUCTION };
enum class ExitAnswer { ACCEPTED, REFUSED, IGNORED };

// The main controller without its window: the managers, the timers 1 to 11 (exit steps, start-up
// work, daily check, one-shot hand-overs, connectivity watch), `Busy` and the exit. All calls on
// one thread, the one its timers run on.
class MainController {
public:
    static constexpr int TIMER_COUNT = 11;

    MainController(const ControllerEnvironment& environment, ControllerView& view);
    // Unless the exit sequence has run: the same steps, waited for here (see FinishNow).
    ~MainController();
    MainController(const MainController&) = delete;
    MainController& operator=(const MainController&) = delete;

    // Creates and wires the managers with the pages as their views, and arms the start-up work.
    void AssembleManagers(CFirmwareView* downloadPage, CCameraView* upgradePage);

    // `Busy` holds while the pages' work runs (start-up, reconnect, a search: SetBusy, cleared by
    // timer 5) and while an upgrade run lasts (SetRunActive); the page buttons are locked then.
    void SetBusy(bool busy);
    void SetRunActive(bool active);
    bool Busy() const { return busyWork_ || runActive_; }
    bool RunActive() const { return runActive_; }
    void ArmTimer(int id);
    bool TimerActive(int id) const { return timers_[id - 1].isActive(); }
    // Runs what timer `id` does when it fires (the timers call it; so may the tests).
    void Fire(int id);

    // Balloons.
    void NotifyDownloaded(const QString& series);
    void NotifyRunFinished(int succeeded, int failed);

    // Settings kept by the controller and stored at once.
    int LanguageId() const { return settings_.LanguageId; }
    int CheckHour() const { return settings_.CheckHour; }
    bool AutoStart() const { return settings_.AutoStart; }
    void SaveLanguage(int languageId);
    void SaveCheckHour(int hour);
    void SaveAutoStart(bool autoStart);

    // Exit. A request while one is handled is ignored, except that a request that must not be
    // refused takes over a user's one still waiting.
    ExitAnswer ExitRequest(ExitOrigin origin);
    bool ExitRequested() const { return exit_ != ExitState::NONE; }
    bool ExitSequenceDone() const { return exit_ == ExitState::DONE; }
    // A camera of a run is being identified or upgraded.
    bool CamerasUpgrading() const;
    // The exit steps without the timers, waiting on this thread: for a window that is destroyed
    // before its exit ran. Nothing is left for the destructor afterwards.
    void FinishNow();

    // The daily check and the connectivity watch, as their timers run them.
    void DailyCheck();
    void WatchOffline();
    void WatchOnline();
    bool DailyCheckDone() const { return dailyCheckDone_; }
    bool ConnectionRestored() const { return connectionRestored_; }

    Managers& M() { return *managers_; }
    SearchRounds& Searches() { return searches_; }

private:
    enum class ExitState { NONE, REQUESTED, STOPPED, SEQUENCE, DONE };

    void StartUpWork();
    void ExitWhenIdle();     // timer 1
    void ExitWhenStopped();  // timer 2
    // Whether the exit must wait before its next step.
    bool ExitHeld() const;
    void StopForExit();
    void RunExitSequence(bool withView);
    void ShowBusy();
    QString TrayText(const char* key) const;
    void Balloon(const QString& text, int seconds);

    ControllerEnvironment env_;
    ControllerView& view_;
    ControllerSettings settings_;
    bool busyWork_ = false;
    bool runActive_ = false;
    bool dailyCheckDone_ = false;
    bool connectionRestored_ = false;
    ExitState exit_ = ExitState::NONE;
    bool exitForced_ = false;
    QString lastDownloaded_;
    std::array<QTimer, TIMER_COUNT> timers_;
    SearchRounds searches_;
    std::unique_ptr<Managers> managers_;
};
