#pragma once

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/Managers.h"
#include "app/SearchRounds.h"
#include "app/Settings.h"
#include "ui/window/PageHost.h"

class CskPicture;
class ControlSeriesRequests;
class DownloadPage;
class ManagerFirmwareQueries;
class OptionsPage;
class QAction;
class QMenu;
class UpgradePage;

// A balloon as the tray was asked to show it.
struct TrayBalloon {
    QString title;
    QString text;
    QSystemTrayIcon::MessageIcon icon = QSystemTrayIcon::NoIcon;
    int milliseconds = 0;

    // Cut to what the notification area takes: the text to 255 characters, the title to 63.
    static TrayBalloon Information(const QString& title, const QString& text, int seconds);
};

// What the main window is started with.
struct WindowEnvironment {
    ManagerEnvironment managers;  // clock and connectivity are required
    SettingsStore* settings = nullptr;
    ControllerSettings controller;
    bool startedAtLogon = false;
    // Timer periods are divided by this (the front ends' time scale).
    double timeScale = 1;
    // Whether the desktop has a notification area; without one the close paths minimise.
    bool trayAvailable = true;
    // Shows a camera's web page; default: the user's browser.
    std::function<void(const QString& url)> openWebPage;
};

// The main window and main controller: the frameless skinned window with its page buttons, the
// tray icon with its menu and balloons, the controller's timers (start-up work, daily check,
// connectivity watch, exit), and the managers with the pages as their views.
class MainWindow : public QWidget, public PageHost {
    Q_OBJECT

public:
    enum Command { FIRMWARE = 1022, UPGRADE = 1008, OPTION = 1026, MANUAL = 1044 };
    static constexpr int TIMER_COUNT = 11;

    explicit MainWindow(const WindowEnvironment& environment);
    ~MainWindow() override;

    // PageHost.
    void SetBusy(bool busy) override;
    void SetWaitCursor(bool on) override;
    void ArmTimer(int id) override;
    void NotifyDownloaded(const QString& series) override;
    int LanguageId() const override { return controller_.LanguageId; }
    bool ShowMessage(const QString& text, bool yesNo) override;
    void OpenWebPage(const QString& url) override;
    void SetFirmwareServer() override;
    void ChangeLanguage(int languageId) override;
    void SaveCheckHour(int hour) override;
    void SaveAutoStart(bool autoStart) override;

    // Commands.
    void SwitchPage(Command command);
    void ShowMainWindow();        // tray menu "Show Main Window"
    void ToggleAutoStart();       // tray menu "Automatic startup when system boot"
    void ExitRequest();           // tray menu "Exit"
    void TrayClicked();           // left click or double click on the tray icon
    void CloseToTray();           // Exit button, Enter, Escape, close

    // State, for the tests and the screenshots.
    bool Busy() const { return busy_; }
    bool WaitCursor() const { return waitCursor_; }
    bool StartedAtLogon() const { return startedAtLogon_; }
    bool AutoStart() const { return controller_.AutoStart; }
    bool DailyCheckDone() const { return dailyCheckDone_; }
    bool ConnectionRestored() const { return connectionRestored_; }
    bool TimerActive(int id) const { return timers_[id - 1].isActive(); }
    Command SelectedPage() const { return selected_; }
    CskPicture* Control(int index) const { return controls_[index]; }
    DownloadPage* Downloads() const { return downloadPage_; }
    UpgradePage* Upgrades() const { return upgradePage_; }
    OptionsPage* Options() const { return optionPage_; }
    int CheckHour() const { return controller_.CheckHour; }
    Managers& M() { return *managers_; }
    QSystemTrayIcon* Tray() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QAction* AutoStartAction() const { return autoStartAction_; }
    const TrayBalloon& LastBalloon() const { return lastBalloon_; }
    // The daily check and the connectivity watch, as their timers run them.
    void DailyCheck();
    void WatchOffline();
    void WatchOnline();

Q_SIGNALS:
    // The exit sequence has run; the program may end.
    void exitFinished();

public Q_SLOTS:
    void setVisible(bool visible) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void BuildControls();
    void ApplyControlTexts(bool again);
    void BuildTray();
    void SetTrayTip();
    void SetTrayMenuTexts();
    void Fire(int id);
    // Keeps a checked server address and loads the library from it.
    void UseFirmwareServer(const QString& url);
    void StartUpWork();
    void ExitWhenIdle();    // timer 1
    void ExitWhenStopped(); // timer 2
    void RunExitSequence();
    void LockPageButtons(bool locked);
    void BringBack();  // shown, restored, raised
    void Balloon(const TrayBalloon& balloon);
    QString TrayText(const char* key) const;
    int Period(int ms) const;

    WindowEnvironment env_;
    ControllerSettings controller_;
    bool busy_ = false;
    bool waitCursor_ = false;
    bool startedAtLogon_ = false;
    bool dailyCheckDone_ = false;
    bool connectionRestored_ = false;
    bool exited_ = false;
    QString lastDownloaded_;
    TrayBalloon lastBalloon_;
    QPoint dragOffset_;
    bool ownDrag_ = false;  // the platform cannot move the window for us
    Command selected_ = FIRMWARE;
    std::array<QTimer, TIMER_COUNT> timers_;
    std::array<CskPicture*, 8> controls_{};
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* showAction_ = nullptr;
    QAction* autoStartAction_ = nullptr;
    QAction* exitAction_ = nullptr;
    DownloadPage* downloadPage_ = nullptr;
    UpgradePage* upgradePage_ = nullptr;
    OptionsPage* optionPage_ = nullptr;
    SearchRounds searches_;
    std::unique_ptr<Managers> managers_;
    std::unique_ptr<ManagerFirmwareQueries> firmwareQueries_;
    std::unique_ptr<ControlSeriesRequests> seriesRequests_;
};
