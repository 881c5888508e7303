/*
 * Builds the frameless, rounded main window with its tray icon, three pages and picture controls,
 * and acts as the host and view that the pages and the MainController call back. The constructor
 * creates the controller, the tray, the pages and the buttons, then has the controller assemble
 * the managers around the pages and attaches the query and request adapters to them. Closing or
 * Escape sends the window to the tray. Only a close after an exit request reaches the controller
 * is accepted, and PrepareExitSequence hides everything and saves the download page's ticks.
 */
#include "ui/window/MainWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QAbstractButton>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "app/FirmwareServerSetup.h"
#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "app/PageLinks.h"
#include "app/ProcessStart.h"
#include "app/UpgradeRecorder.h"
#include "camera/CameraControl.h"
#include "firmware/HttpFirmwareTransport.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "platform/Trace.h"
#include "ui/Artwork.h"
#include "ui/MainControlStyles.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/ColumnWidths.h"
#include "ui/controls/CskPicture.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/HistoryDialog.h"
#include "ui/window/OptionsPage.h"
#include "ui/window/PageWidgets.h"
#include "ui/window/QtTranslations.h"
#include "ui/window/ServerDialog.h"
#include "ui/window/UpgradePage.h"
#include "ui/window/WindowShape.h"

namespace {
constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;
constexpr int CORNER = 40;  // width and height of the corner ellipses
const QString MAKER = QStringLiteral("Quorvane");
const QString TRAY_SECTION = QStringLiteral("TrayMenu");

int Index(MainControl control) { return static_cast<int>(control); }
}  // namespace

MainWindow::MainWindow(const WindowEnvironment& environment)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint),
      env_(environment),
      startedAtLogon_(environment.startedAtLogon) {
    // The controller comes before BuildTray, which reads the auto-start setting through it.
    ControllerEnvironment controller;
    controller.managers = env_.managers;
    controller.settings = env_.settings;
    controller.controller = env_.controller;
    controller.timeScale = env_.timeScale;
    controller_ = std::make_unique<MainController>(controller, *this);
    InstallQtTranslations(LanguageId());

    setWindowIcon(ProgramIcon());
    setWindowTitle(LayoutText(LanguageId(), QStringLiteral("Main"), QStringLiteral("Caption"),
                              LayoutDefault(QStringLiteral("Main"), QStringLiteral("Caption"),
                                            LayoutRead::First)));
    setFixedSize(WIDTH, HEIGHT);
    MakeRoundedWindow(*this, CORNER);
    BuildTray();

    // The pages come before AssembleManagers, which is given the download and upgrade pages as the
    // managers' views.
    downloadPage_ = new DownloadPage(this, *this, *env_.managers.connectivity);
    upgradePage_ = new UpgradePage(this, *this);
    upgradePage_->hide();
    optionPage_ = new OptionsPage(this, *this);
    optionPage_->hide();

    BuildControls();
    controller_->AssembleManagers(downloadPage_, upgradePage_);
    Managers& managers = controller_->M();
    // The adapters are owned by the window and handed to the pages as raw pointers.
    firmwareQueries_ = std::make_unique<ManagerFirmwareQueries>(*managers.Firmware());
    seriesRequests_ = std::make_unique<ControlSeriesRequests>(*managers.GetFirmwareControl());
    downloadPage_->Attach(firmwareQueries_.get(), seriesRequests_.get());
    upgradePage_->Attach(managers.Cameras(), firmwareQueries_.get(), managers.GetCameraControl());
    upgradePage_->SetHistory(managers.History());
    downloadPage_->List()->Columns()->Remember(env_.settings, QStringLiteral("FirmwareList"));
    upgradePage_->CameraListView()->Columns()->Remember(env_.settings, QStringLiteral("CameraList"));
    upgradePage_->ProgressListView()->Columns()->Remember(env_.settings,
                                                         QStringLiteral("ProgressList"));
    // The server prompt shows while no server URL is configured.
    downloadPage_->ShowServerPrompt(env_.managers.serverUrl.isEmpty());
    if (env_.settings) upgradePage_->RememberCameraAddresses(env_.settings->Backend());
}

// Destroyed before its exit ran (the program ends otherwise, or a test): the same steps, waited
// for here.
MainWindow::~MainWindow() { controller_->FinishNow(); }

// ---- controls and texts ----

void MainWindow::BuildControls() {
    // One picture per entry of MAIN_CONTROLS, stored at the index of its enum value.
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
                [this, command = command] { SwitchPage(command); });
    // Their pages are not reachable by these buttons while hidden.
    controls_[Index(MainControl::MANUAL)]->hide();
    controls_[Index(MainControl::OPTION)]->hide();
    CskPicture* firmware = controls_[Index(MainControl::FIRMWARE)];
    // The firmware button starts pressed and selected, for the page shown first; a locked button
    // is left as it is.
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
        // The version control shows the build's version in place of the layout's text.
        if (control == MainControl::VERSION) style.text = version;
        CskPicture* picture = controls_[Index(control)];
        // On a language change the style is read anew and reapplied; the first time it is applied
        // as read.
        if (again)
            picture->ReapplyStyle(style);
        else
            picture->ApplyStyle(style);
    }
}

QString MainWindow::TrayText(const char* key) const {
    const QString name = QLatin1String(key);
    // The layout's default for the key is passed for a language that lacks it.
    return LayoutText(LanguageId(), TRAY_SECTION, name,
                      LayoutDefault(TRAY_SECTION, name, LayoutRead::First));
}

// The menu reads in the window's language: the layout's Menu1 to Menu3.
void MainWindow::SetTrayMenuTexts() {
    showAction_->setText(TrayText("Menu1"));
    autoStartAction_->setText(TrayText("Menu2"));
    historyAction_->setText(TrayText("Menu4"));
    exitAction_->setText(TrayText("Menu3"));
}

void MainWindow::SetTrayTip() {
    // The tip's %s takes MAKER, and the result is cut to 127 characters.
    tray_->setToolTip(FillPlaceholder(TrayText("Tip"), u"%s", MAKER).left(127));
}

void MainWindow::ChangeLanguage(int languageId) {
    // The language is saved first; then Qt's translations, the caption, the controls, the tray and
    // each page are redone in it.
    controller_->SaveLanguage(languageId);
    InstallQtTranslations(languageId);
    const QString main = QStringLiteral("Main");
    const QString caption = QStringLiteral("Caption");
    setWindowTitle(LayoutText(languageId, main, caption,
                              LayoutDefault(main, caption, LayoutRead::Reload)));
    ApplyControlTexts(true);
    SetTrayTip();
    SetTrayMenuTexts();
    downloadPage_->ReloadTexts(languageId);
    upgradePage_->ReloadTexts(languageId);
    optionPage_->ReloadTexts();
}

void MainWindow::BuildTray() {
    tray_ = new QSystemTrayIcon(ProgramIcon(), this);
    SetTrayTip();
    trayMenu_ = new QMenu(this);
    showAction_ = trayMenu_->addAction(QString());
    connect(showAction_, &QAction::triggered, this, &MainWindow::ShowMainWindow);
    autoStartAction_ = trayMenu_->addAction(QString());
    autoStartAction_->setCheckable(true);
    autoStartAction_->setChecked(controller_->AutoStart());
    connect(autoStartAction_, &QAction::triggered, this, &MainWindow::ToggleAutoStart);
    historyAction_ = trayMenu_->addAction(QString());
    connect(historyAction_, &QAction::triggered, this, &MainWindow::ShowHistory);
    exitAction_ = trayMenu_->addAction(QString());
    connect(exitAction_, &QAction::triggered, this, [this] { ExitRequest(ExitOrigin::USER); });
    SetTrayMenuTexts();
    // The check mark follows the stored setting each time the menu opens.
    connect(trayMenu_, &QMenu::aboutToShow, this,
            [this] { autoStartAction_->setChecked(controller_->AutoStart()); });
    tray_->setContextMenu(trayMenu_);
    // A single or double click brings the window back; other activations, such as the context
    // menu, do nothing here.
    connect(tray_, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    TrayClicked();
            });
    // The icon and menu are built even without a notification area, but shown only when one
    // exists.
    if (env_.trayAvailable) tray_->show();
}

// ---- window behaviour ----

void MainWindow::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // The product name is the window's caption, in the window's language.
    PaintRoundedBackground(painter, *this, CORNER, artwork::WINDOW_BACKGROUND, windowTitle(),
                           event->region());
}

void MainWindow::setVisible(bool visible) {
    // After a start at log-on the window stays hidden until "Show Main Window".
    if (visible && startedAtLogon_) return;
    QWidget::setVisible(visible);
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    QWidget* focused = focusWidget();
    switch (event->key()) {
        case Qt::Key_Escape:
            // Not while typing: an editor or a box keeps the window.
            if (qobject_cast<QLineEdit*>(focused) || qobject_cast<QComboBox*>(focused)) return;
            CloseToTray();
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter presses the focused button, as a user expects; it never hides the window.
            if (auto* button = qobject_cast<QAbstractButton*>(focused))
                if (button->isEnabled()) button->click();
            return;
        default:
            QWidget::keyPressEvent(event);
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // Any other close, such as the window manager's, is refused and the window goes to the tray.
    if (controller_->ExitRequested()) {
        event->accept();
        return;
    }
    event->ignore();
    CloseToTray();
}

// The window is moved by dragging any point of its background: by the compositor where the
// platform can (Wayland ignores a window's own moves), else by the window itself.
void MainWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // ownDrag_ is false when the compositor takes the move, and mouseMoveEvent then does nothing.
    ownDrag_ = !StartSystemMove(*this);
    // A press at global (500,300) with the frame at (400,200) keeps (100,100); a move to (520,310)
    // then puts the frame at (420,210).
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    if (ownDrag_ && (event->buttons() & Qt::LeftButton))
        move(event->globalPosition().toPoint() - dragOffset_);
}

void MainWindow::CloseToTray() {
    // Without a notification area a hidden window could be neither seen nor ended.
    if (env_.trayAvailable)
        hide();
    else
        showMinimized();
}

void MainWindow::ShowMainWindow() {
    // The menu entry ends the log-on hiding; a click on the icon does not.
    startedAtLogon_ = false;
    BringBack();
}

void MainWindow::TrayClicked() {
    // While hidden after a log-on start, clicks on the icon are ignored.
    if (startedAtLogon_) return;
    BringBack();
}

void MainWindow::BringBack() {
    // A Wayland client cannot undo a minimise: the window is mapped anew instead (on X11 this
    // does the same as restoring it).
    if (isMinimized()) hide();
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::ToggleAutoStart() { SaveAutoStart(!controller_->AutoStart()); }

void MainWindow::SaveAutoStart(bool autoStart) {
    controller_->SaveAutoStart(autoStart);
    // The menu's check mark follows at once, without waiting for the menu to open again.
    autoStartAction_->setChecked(autoStart);
}

void MainWindow::SaveCheckHour(int hour) { controller_->SaveCheckHour(hour); }

void MainWindow::SwitchPage(Command command) {
    // No page change while the controller is busy.
    if (controller_->Busy()) return;
    // The options page is filled from the current settings each time it is chosen.
    if (command == OPTION)
        optionPage_->Fill(controller_->LanguageId(), controller_->CheckHour(),
                          controller_->AutoStart());
    // Compared before selected_ is updated: true only when a different page is chosen.
    const bool opened = command != selected_;
    QWidget* const pages[] = {downloadPage_, upgradePage_, optionPage_};
    // MANUAL has no page: all three pages are hidden and the window itself is passed as the focus
    // target.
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
        // The chosen button is pressed and selected; a button still pressed from before is shown
        // as hovered and released.
        if (id == command) {
            button->SetDown(true);
            button->SetState(SkinStyle::SELECTED);
        } else if (button->IsDown()) {
            button->SetState(SkinStyle::HOVER);
            button->SetDown(false);
        }
    }
    selected_ = command;
    // Opening the upgrade page with its button searches; showing the window again does not.
    if (opened && command == UPGRADE) upgradePage_->Open();
}

void MainWindow::LockPageButtons(bool locked) {
    for (const MainControl control :
         {MainControl::FIRMWARE, MainControl::UPGRADE, MainControl::OPTION, MainControl::MANUAL})
        controls_[Index(control)]->SetLocked(locked);
}

// ---- PageHost and ControllerView ----

void MainWindow::SetWaitCursor(bool on) {
    waitCursor_ = on;
    if (on)
        setCursor(Qt::WaitCursor);
    else
        unsetCursor();
}

bool MainWindow::ShowMessage(const QString& text, bool yesNo) {
    QMessageBox box(QMessageBox::Information, windowTitle(), text,
                    yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, this);
    // True only for Yes: an Ok box always returns false.
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::OpenWebPage(const QString& url) {
    // An opener given in the environment takes the place of the desktop's.
    if (env_.openWebPage)
        env_.openWebPage(url);
    else
        QDesktopServices::openUrl(QUrl(url));
}

void MainWindow::SetFirmwareServer() {
    // An injected transport (tests) serves the check; otherwise one of its own, so that a check
    // still running at exit uses nothing the exit deletes.
    IFirmwareTransport* transport = env_.managers.transport;
    IClock* clock = env_.managers.clock;
    const QString caBundle = env_.managers.firmwareCaBundle;
    // The lambda captures only the transport, the clock and the bundle path, not the window.
    auto check = [transport, clock, caBundle](const QString& url) {
        if (transport) return CheckFirmwareServer(*transport, url);
        HttpFirmwareTransport own(*clock, caBundle);
        return CheckFirmwareServer(own, url);
    };
    auto* dialog = new ServerDialog(this, LanguageId(), check);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The URL is used only on accept; the dialog deletes itself when closed.
    connect(dialog, &QDialog::accepted, this, [this, dialog] { UseFirmwareServer(dialog->Url()); });
    dialog->open();
}

void MainWindow::UseFirmwareServer(const QString& url) {
    // A server chosen after an exit request is ignored, retries included.
    if (controller_->ExitRequested()) return;
    // A store load is under way (start-up, reconnect): the next one begins after it.
    if (controller_->Busy()) {
        // The retry scales with timeScale: 1 gives 500 ms, 10 gives 50 ms, and 1000 gives 0,
        // raised to the 1 ms floor; a scale of 0 or below is taken as 1e-6.
        const int retryMs = std::max(1, static_cast<int>(500 / std::max(env_.timeScale, 1e-6)));
        QTimer::singleShot(retryMs, this, [this, url] { UseFirmwareServer(url); });
        return;
    }
    // The URL is saved, stored in the environment and given to the managers before the store load
    // starts, and the prompt goes because a server is now set.
    if (env_.settings) env_.settings->SaveUserServerUrl(url);
    env_.managers.serverUrl = url;
    downloadPage_->ShowServerPrompt(false);
    controller_->M().SetServerUrl(url);
    // Busy is set before the load starts, so another server chosen meanwhile waits through the
    // retry above.
    controller_->SetBusy(true);
    controller_->M().StartStoreLoad();
}

TrayBalloon TrayBalloon::Information(const QString& title, const QString& text, int seconds) {
    // Title and text are cut to 63 and 255 characters, and seconds become milliseconds: 5 gives
    // 5000.
    return {title.left(63), text.left(255), QSystemTrayIcon::Information, seconds * 1000};
}

void MainWindow::ShowBalloon(const QString& title, const QString& text, int seconds) {
    // The balloon is kept in lastBalloon_ exactly as shown.
    lastBalloon_ = TrayBalloon::Information(title, text, seconds);
    tray_->showMessage(lastBalloon_.title, lastBalloon_.text, lastBalloon_.icon,
                       lastBalloon_.milliseconds);
}

void MainWindow::ShowHistory() {
    const UpgradeRecorder* history = controller_->M().History();
    // Without a recorder no dialog opens.
    if (!history) return;
    auto* dialog = new HistoryDialog(this, history->StorageFolder(), LanguageId());
    dialog->show();
}

// ---- exit ----

ExitAnswer MainWindow::ExitRequest(ExitOrigin origin) { return controller_->ExitRequest(origin); }

// Not waited for: the tray's Exit returns at once, and a request made meanwhile is not stacked on
// it (one box at most).
void MainWindow::ShowExitRefusal(const QString& text) {
    if (exitRefusal_) return;
    exitRefusal_ = new QMessageBox(QMessageBox::Information, windowTitle(), text, QMessageBox::Ok,
                                   this);
    exitRefusal_->setAttribute(Qt::WA_DeleteOnClose);
    exitRefusal_->open();
}

void MainWindow::SessionEnding(const std::function<bool()>& cancelEnd) {
    // The session end is cancelled only while cameras are upgrading, no exit was already requested
    // and cancelEnd succeeds; otherwise it becomes an exit request from the session end.
    if (controller_->CamerasUpgrading() && !controller_->ExitRequested() && cancelEnd()) {
        TraceLine(QStringLiteral(
            "RUVOzeverIriv - The end of the session was cancelled: cameras are upgrading"));
        return;
    }
    ExitRequest(ExitOrigin::SESSION_END);
}

void MainWindow::PrepareExitSequence() {
    // An open refusal box is closed first; the window and the tray icon are then hidden and the
    // download page's ticks are saved.
    if (exitRefusal_) exitRefusal_->close();
    hide();
    tray_->hide();
    downloadPage_->SaveSelection();
}
