#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "app/PageLinks.h"
#include "app/ProcessStart.h"
#include "camera/CameraControl.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "ui/Artwork.h"
#include "ui/MainControlStyles.h"
#include "ui/controls/CskPicture.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/OptionsPage.h"
#include "ui/window/PageWidgets.h"
#include "ui/window/UpgradePage.h"

namespace {
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int CORNER = 40;  // width and height of the corner ellipses
const QString MAKER = QStringLiteral("Quorvane");
const QString TRAY_SECTION = QStringLiteral("TrayMenu");

// Period and whether it repeats, by timer id.
struct TimerSpec {
    int ms;
    bool repeating;
};
constexpr TimerSpec TIMERS[MainWindow::TIMER_COUNT] = {
    {500, true},   {250, true},  {500, false}, {30000, true}, {100, false}, {100, false},
    {100, false},  {100, false}, {100, false}, {3000, true},  {3000, true}};

int Index(MainControl control) { return static_cast<int>(control); }
}  // namespace

MainWindow::MainWindow(const WindowEnvironment& environment)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      env_(environment),
      controller_(environment.controller),
      startedAtLogon_(environment.startedAtLogon),
      searches_(*environment.managers.clock) {
    setWindowIcon(ProgramIcon());
    setWindowTitle(LayoutText(LanguageId(), QStringLiteral("Main"), QStringLiteral("Caption"),
                              LayoutDefault(QStringLiteral("Main"), QStringLiteral("Caption"),
                                            LayoutRead::First)));
    setFixedSize(WIDTH, HEIGHT);
    move(0, 0);
    QPainterPath rounded;
    rounded.addRoundedRect(QRectF(0, 0, WIDTH, HEIGHT), CORNER / 2.0, CORNER / 2.0);
    setMask(QRegion(rounded.toFillPolygon().toPolygon()));

    for (int id = 1; id <= TIMER_COUNT; ++id) {
        QTimer& timer = timers_[id - 1];
        timer.setInterval(Period(TIMERS[id - 1].ms));
        timer.setSingleShot(!TIMERS[id - 1].repeating);
        connect(&timer, &QTimer::timeout, this, [this, id] { Fire(id); });
    }
    BuildTray();

    downloadPage_ = new DownloadPage(this, *this, *env_.managers.connectivity);
    upgradePage_ = new UpgradePage(this, *this);
    upgradePage_->hide();
    optionPage_ = new OptionsPage(this, *this);
    optionPage_->hide();

    // The deletions of the exit sequence wait for worker threads; the window, hidden by then,
    // keeps its events flowing. Earlier waits only sleep.
    env_.managers.messagePump = [this](int ms) {
        if (!exited_) {
            QThread::msleep(static_cast<unsigned long>(ms));
            return;
        }
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    managers_ = std::make_unique<Managers>(env_.managers);
    managers_->AssembleManagers(downloadPage_, upgradePage_);
    managers_->GetCameraControl()->SetSearchFactory(searches_.Factory());
    firmwareQueries_ = std::make_unique<ManagerFirmwareQueries>(*managers_->Firmware());
    seriesRequests_ = std::make_unique<ControlSeriesRequests>(*managers_->GetFirmwareControl());
    downloadPage_->Attach(firmwareQueries_.get(), seriesRequests_.get());
    upgradePage_->Attach(managers_->Cameras(), firmwareQueries_.get(),
                         managers_->GetCameraControl());
    if (env_.settings) upgradePage_->RememberCameraAddresses(env_.settings->Backend());

    BuildControls();
    ArmTimer(3);
}

MainWindow::~MainWindow() {
    if (!exited_) {
        managers_->StopManagers();
        RunExitSequence();
    }
}

int MainWindow::Period(int ms) const {
    return std::max(1, static_cast<int>(ms / std::max(env_.timeScale, 1e-6)));
}

// ---- controls and texts ----

void MainWindow::BuildControls() {
    for (const MainControl control : MAIN_CONTROLS) {
        auto* picture = new CskPicture(this);
        controls_[Index(control)] = picture;
    }
    ApplyControlTexts(false);
    connect(controls_[Index(MainControl::EXIT)], &CskPicture::clicked, this,
            &MainWindow::CloseToTray);
    connect(controls_[Index(MainControl::MIN)], &CskPicture::clicked, this,
            &QWidget::showMinimized);
    const std::pair<MainControl, Command> pages[] = {{MainControl::FIRMWARE, FIRMWARE},
                                                     {MainControl::UPGRADE, UPGRADE},
                                                     {MainControl::OPTION, OPTION},
                                                     {MainControl::MANUAL, MANUAL}};
    for (const auto& [control, command] : pages)
        connect(controls_[Index(control)], &CskPicture::clicked, this,
                [this, command] { SwitchPage(command); });
    controls_[Index(MainControl::MANUAL)]->hide();
    controls_[Index(MainControl::OPTION)]->hide();
    CskPicture* firmware = controls_[Index(MainControl::FIRMWARE)];
    if (!firmware->IsLocked()) {
        firmware->SetDown(true);
        firmware->SetInsideAndTracking(true);
        firmware->SetState(SkinStyle::SELECTED);
    }
}

void MainWindow::ApplyControlTexts(bool again) {
    const QString path = LayoutFilePath(LanguageId());
    const QString version = BuildVersionText(QCoreApplication::applicationVersion());
    for (const MainControl control : MAIN_CONTROLS) {
        SkinStyle style =
            ReadMainStyle(control, path, again ? LayoutRead::Reload : LayoutRead::First);
        if (control == MainControl::VERSION) style.text = version;
        CskPicture* picture = controls_[Index(control)];
        if (again)
            picture->ReapplyStyle(style);
        else
            picture->ApplyStyle(style);
    }
}

QString MainWindow::TrayText(const char* key) const {
    const QString name = QLatin1String(key);
    return LayoutText(LanguageId(), TRAY_SECTION, name,
                      LayoutDefault(TRAY_SECTION, name, LayoutRead::First));
}

void MainWindow::SetTrayTip() {
    tray_->setToolTip(FillPlaceholder(TrayText("Tip"), u"%s", MAKER).left(127));
}

void MainWindow::ChangeLanguage(int languageId) {
    controller_.LanguageId = languageId;
    const QString main = QStringLiteral("Main");
    const QString caption = QStringLiteral("Caption");
    setWindowTitle(LayoutText(languageId, main, caption,
                              LayoutDefault(main, caption, LayoutRead::Reload)));
    ApplyControlTexts(true);
    SetTrayTip();
    downloadPage_->ReloadTexts(languageId);
    upgradePage_->ReloadTexts(languageId);
    optionPage_->ReloadTexts();
    if (env_.settings) env_.settings->SaveLanguage(languageId);
}

void MainWindow::BuildTray() {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    SetTrayTip();
    trayMenu_ = new QMenu(this);
    connect(trayMenu_->addAction(QStringLiteral("Show Main Window")), &QAction::triggered, this,
            &MainWindow::ShowMainWindow);
    autoStartAction_ = trayMenu_->addAction(QStringLiteral("Automatic startup when system boot"));
    autoStartAction_->setCheckable(true);
    autoStartAction_->setChecked(controller_.AutoStart);
    connect(autoStartAction_, &QAction::triggered, this, &MainWindow::ToggleAutoStart);
    connect(trayMenu_->addAction(QStringLiteral("Exit")), &QAction::triggered, this,
            &MainWindow::ExitRequest);
    // The check mark follows the stored setting each time the menu opens.
    connect(trayMenu_, &QMenu::aboutToShow, this,
            [this] { autoStartAction_->setChecked(controller_.AutoStart); });
    tray_->setContextMenu(trayMenu_);
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    TrayClicked();
            });
    if (env_.trayAvailable) tray_->show();
}

// ---- window behaviour ----

void MainWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawPixmap(0, 0, ArtworkPixmap(artwork::WINDOW_BACKGROUND, devicePixelRatioF()));
}

void MainWindow::setVisible(bool visible) {
    // After a start at log-on the window stays hidden until "Show Main Window".
    if (visible && startedAtLogon_) return;
    QWidget::setVisible(visible);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Escape:
        case Qt::Key_Return:
        case Qt::Key_Enter:
            CloseToTray();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (exited_) {
        event->accept();
        return;
    }
    event->ignore();
    CloseToTray();
}

// The window is moved by dragging any point of its background.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() & Qt::LeftButton) move(event->globalPosition().toPoint() - dragOffset_);
}

void MainWindow::CloseToTray() {
    // Without a notification area a hidden window could be neither seen nor ended.
    if (env_.trayAvailable)
        hide();
    else
        showMinimized();
}

void MainWindow::ShowMainWindow() {
    startedAtLogon_ = false;
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::TrayClicked() {
    if (startedAtLogon_) return;
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::ToggleAutoStart() { SaveAutoStart(!controller_.AutoStart); }

void MainWindow::SaveAutoStart(bool autoStart) {
    controller_.AutoStart = autoStart;
    autoStartAction_->setChecked(autoStart);
    if (env_.settings) env_.settings->SaveAutoStart(autoStart);
}

void MainWindow::SaveCheckHour(int hour) {
    controller_.CheckHour = hour;
    if (env_.settings) env_.settings->SaveCheckHour(hour);
}

void MainWindow::SwitchPage(Command command) {
    if (busy_) return;
    if (command == OPTION)
        optionPage_->Fill(controller_.LanguageId, controller_.CheckHour, controller_.AutoStart);
    QWidget* const pages[] = {downloadPage_, upgradePage_, optionPage_};
    QWidget* const shown = command == FIRMWARE  ? pages[0]
                           : command == UPGRADE ? pages[1]
                           : command == OPTION  ? pages[2]
                                                : nullptr;
    if (shown) shown->setVisible(true);
    for (QWidget* page : pages)
        if (page != shown) SwapVisibleKeepingFocus({}, {page}, shown ? *shown : *this);
    const std::pair<MainControl, Command> buttons[] = {{MainControl::FIRMWARE, FIRMWARE},
                                                       {MainControl::UPGRADE, UPGRADE},
                                                       {MainControl::OPTION, OPTION},
                                                       {MainControl::MANUAL, MANUAL}};
    for (const auto& [control, id] : buttons) {
        CskPicture* button = controls_[Index(control)];
        if (id == command) {
            button->SetDown(true);
            button->SetState(SkinStyle::SELECTED);
        } else if (button->IsDown()) {
            button->SetState(SkinStyle::HOVER);
            button->SetDown(false);
        }
    }
    selected_ = command;
}

void MainWindow::LockPageButtons(bool locked) {
    for (const MainControl control :
         {MainControl::FIRMWARE, MainControl::UPGRADE, MainControl::OPTION, MainControl::MANUAL})
        controls_[Index(control)]->SetLocked(locked);
}

// ---- PageHost ----

void MainWindow::SetBusy(bool busy) {
    busy_ = busy;
    LockPageButtons(busy);
}

void MainWindow::SetWaitCursor(bool on) {
    waitCursor_ = on;
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

void MainWindow::ArmTimer(int id) { timers_[id - 1].start(); }

void MainWindow::NotifyDownloaded(const QString& series) {
    lastDownloaded_ = series;
    ArmTimer(7);
}

bool MainWindow::ShowMessage(const QString& text, bool yesNo) {
    QMessageBox box(QMessageBox::Information, windowTitle(), text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::OpenWebPage(const QString& url) {
    if (env_.openWebPage)
        env_.openWebPage(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

TrayBalloon TrayBalloon::Information(const QString& title, const QString& text, int seconds) {
    return {title.left(63), text.left(255), QSystemTrayIcon::Information, seconds * 1000};
}

void MainWindow::Balloon(const TrayBalloon& balloon) {
    lastBalloon_ = balloon;
    tray_->showMessage(balloon.title, balloon.text, balloon.icon, balloon.milliseconds);
}

// ---- the controller's timers ----

void MainWindow::Fire(int id) {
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
            Balloon(TrayBalloon::Information(
                TrayText("BalloonTitle"),
                FillPlaceholder(TrayText("DownloadedBalloonInfo"), u"%s", lastDownloaded_), 10));
            break;
        case 8:
            Balloon(TrayBalloon::Information(TrayText("BalloonTitle"),
                                             TrayText("NewAvailableBalloonInfo"), 10));
            break;
        case 9:
            Balloon(TrayBalloon::Information(
                QStringLiteral("Information"),
                QStringLiteral("There are not enough space, please release some space."), 20));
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

void MainWindow::StartUpWork() {
    SetBusy(true);
    managers_->StartStoreLoad();
    if (env_.managers.connectivity->IsConnected()) {
        ArmTimer(4);
    } else {
        managers_->Offline() = true;
        ArmTimer(10);
    }
}

void MainWindow::DailyCheck() {
    const QTime now = env_.managers.clock->LocalNow().time();
    if (now.hour() == controller_.CheckHour && now.minute() == 0 && !dailyCheckDone_) {
        dailyCheckDone_ = true;
        // A check due while downloads run is skipped for the day.
        if (!managers_->DownloadsRunning()) managers_->StartDailyCheck();
    } else if (now.hour() != controller_.CheckHour && now.minute() >= 1) {
        dailyCheckDone_ = false;
    }
}

void MainWindow::WatchOffline() {
    if (!env_.managers.connectivity->IsConnected() || connectionRestored_) return;
    connectionRestored_ = true;
    timers_[9].stop();
    managers_->Offline() = false;
    SetBusy(true);
    managers_->StartStoreLoad();
    ArmTimer(11);
    ArmTimer(4);
}

void MainWindow::WatchOnline() {
    if (env_.managers.connectivity->IsConnected()) return;
    timers_[10].stop();
    connectionRestored_ = false;
    ArmTimer(10);
}

// ---- exit ----

void MainWindow::ExitRequest() {
    if (managers_->IsUpgrading()) {
        ShowMessage(ExitRefusalMessage(LanguageId()), false);
        return;
    }
    ArmTimer(1);
}

void MainWindow::ExitWhenIdle() {
    if (busy_) return;
    timers_[0].stop();
    timers_[3].stop();
    managers_->StopManagers();
    ArmTimer(2);
}

void MainWindow::ExitWhenStopped() {
    if (managers_->DownloadsRunning() || busy_) return;
    timers_[1].stop();
    RunExitSequence();
    Q_EMIT exitFinished();
}

void MainWindow::RunExitSequence() {
    exited_ = true;
    for (QTimer& timer : timers_) timer.stop();
    hide();
    tray_->hide();
    downloadPage_->SaveSelection();
    managers_->RunExitSequence();
}
