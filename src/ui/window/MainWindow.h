#pragma once

#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "app/MainController.h"
#include "ui/window/PageHost.h"

class CskPicture;
class ControlSeriesRequests;
class DownloadPage;
class ManagerFirmwareQueries;
class OptionsPage;
class QAction;
class QMenu;
class QMessageBox;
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

// The main window: the frameless skinned window with its page buttons, the tray icon with its menu
// and balloons, and the pages. It draws what the main controller holds and forwards the user's
// commands and the pages' requests to it.
class MainWindow : public QWidget, public PageHost, public ControllerView {
    Q_OBJECT

public:
    enum Command { FIRMWARE = 1022, UPGRADE = 1008, OPTION = 1026, MANUAL = 1044 };
    static constexpr int TIMER_COUNT = MainController::TIMER_COUNT;

    explicit MainWindow(const WindowEnvironment& environment);
    // Runs the exit sequence unless it has run.
    ~MainWindow() override;

    // PageHost.
    void SetBusy(bool busy) override { controller_->SetBusy(busy); }
    void SetRunActive(bool active) override { controller_->SetRunActive(active); }
    void NotifyRunFinished(int succeeded, int failed) override {
        controller_->NotifyRunFinished(succeeded, failed);
    }
    bool ExitRequested() const override { return controller_->ExitRequested(); }
    void SetWaitCursor(bool on) override;
    void ArmTimer(int id) override { controller_->ArmTimer(id); }
    void NotifyDownloaded(const QString& series) override { controller_->NotifyDownloaded(series); }
    int LanguageId() const override { return controller_->LanguageId(); }
    bool ShowMessage(const QString& text, bool yesNo) override;
    void OpenWebPage(const QString& url) override;
    void ChangeLanguage(int languageId) override;
    void SaveCheckHour(int hour) override;
    void SaveAutoStart(bool autoStart) override;

    // Commands.
    void SwitchPage(Command command);
    void ShowMainWindow();        // tray menu "Show Main Window"
    void ToggleAutoStart();       // tray menu "Automatic startup when system boot"
    // Tray menu "Exit", a termination signal, the end of the session: one exit path.
    ExitAnswer ExitRequest(ExitOrigin origin = ExitOrigin::USER);
    // The desktop session ends. While cameras upgrade `cancelEnd` asks the session manager to
    // cancel it (false where the desktop does not allow that); otherwise, or when it could not,
    // the program ends as soon as no upload or restore would be cut short.
    void SessionEnding(const std::function<bool()>& cancelEnd);
    void TrayClicked();           // left click or double click on the tray icon
    void CloseToTray();           // Exit button, Enter, Escape, close

    // State, for the tests and the screenshots.
    bool Busy() const { return controller_->Busy(); }
    bool WaitCursor() const { return waitCursor_; }
    bool StartedAtLogon() const { return startedAtLogon_; }
    bool AutoStart() const { return controller_->AutoStart(); }
    bool DailyCheckDone() const { return controller_->DailyCheckDone(); }
    bool ConnectionRestored() const { return controller_->ConnectionRestored(); }
    bool TimerActive(int id) const { return controller_->TimerActive(id); }
    Command SelectedPage() const { return selected_; }
    CskPicture* Control(int index) const { return controls_[index]; }
    DownloadPage* Downloads() const { return downloadPage_; }
    UpgradePage* Upgrades() const { return upgradePage_; }
    OptionsPage* Options() const { return optionPage_; }
    int CheckHour() const { return controller_->CheckHour(); }
    Managers& M() { return controller_->M(); }
    MainController& Controller() { return *controller_; }
    QSystemTrayIcon* Tray() const { return tray_; }
    QMenu* TrayMenu() const { return trayMenu_; }
    QAction* AutoStartAction() const { return autoStartAction_; }
    const TrayBalloon& LastBalloon() const { return lastBalloon_; }
    // The daily check and the connectivity watch, as their timers run them.
    void DailyCheck() { controller_->DailyCheck(); }
    void WatchOffline() { controller_->WatchOffline(); }
    void WatchOnline() { controller_->WatchOnline(); }

    // ControllerView.
    void LockPageButtons(bool locked) override;
    void ShowBalloon(const QString& title, const QString& text, int seconds) override;
    void ShowExitRefusal(const QString& text) override;
    void PrepareExitSequence() override;
    void ExitFinished() override { Q_EMIT exitFinished(); }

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
    QString TrayText(const char* key) const;

    WindowEnvironment env_;
    bool waitCursor_ = false;
    bool startedAtLogon_ = false;
    TrayBalloon lastBalloon_;
    QPoint dragOffset_;
    Command selected_ = FIRMWARE;
    std::array<CskPicture*, 8> controls_{};
    QSystemTrayIcon* tray_ = nullptr;
    QMenu* trayMenu_ = nullptr;
    QAction* autoStartAction_ = nullptr;
    DownloadPage* downloadPage_ = nullptr;
    UpgradePage* upgradePage_ = nullptr;
    OptionsPage* optionPage_ = nullptr;
    QPointer<QMessageBox> exitRefusal_;
    std::unique_ptr<MainController> controller_;
    std::unique_ptr<ManagerFirmwareQueries> firmwareQueries_;
    std::unique_ptr<ControlSeriesRequests> seriesRequests_;
};
