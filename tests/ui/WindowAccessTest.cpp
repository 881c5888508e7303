// The window as people without a mouse, with a screen reader or on a first run meet it: the
// accessible tree (names and roles), the keyboard alone from start to a confirmed upgrade, status
// announcements, Qt's own texts in Chinese, and setting the firmware server through the dialog.
// Offscreen; the searches are limited to an adapter that does not exist.
#include <QAccessible>
#include <QMenu>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <memory>
#include <thread>

#include "FirmwareFakes.h"
#include "FirmwareServer.h"
#include "app/Settings.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "platform/Clock.h"
#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "ui/MainControlStyles.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/StatusAnnouncer.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/MainWindow.h"
#include "ui/window/QtTranslations.h"
#include "ui/window/ServerDialog.h"
#include "ui/window/ServerPrompt.h"
#include "ui/window/UpgradePage.h"

namespace {

const QString CATALOGUE = QStringLiteral(
    "<Firmwares><Firmware Series=\"QC-3120 Series\" ProductName=\"P\" Model=\"QC-3120\" "
    "HWVer=\"V1\" FWVer=\"1.0\" Filename=\"a.bin\" MD5=\"00000000000000000000000000000000\" "
    "Size=\"4\"/></Firmwares>");

struct Node {
    QAccessible::Role role;
    QString name;
    QString description;
    bool password;
    QAccessibleInterface* interface;
};

// Every interface below `root`, depth first, as a screen reader walking the tree meets them.
void Walk(QAccessibleInterface* root, std::vector<Node>& nodes, int depth = 0) {
    if (!root || depth > 40) return;
    nodes.push_back({root->role(), root->text(QAccessible::Name),
                     root->text(QAccessible::Description), root->state().passwordEdit != 0, root});
    for (int i = 0; i < root->childCount(); ++i) Walk(root->child(i), nodes, depth + 1);
}

const Node* Find(const std::vector<Node>& nodes, QAccessible::Role role, const QString& name) {
    for (const Node& n : nodes)
        if (n.role == role && n.name == name) return &n;
    return nullptr;
}

bool Has(const std::vector<Node>& nodes, QAccessible::Role role, const QString& name) {
    return Find(nodes, role, name) != nullptr;
}

QString Describe(const std::vector<Node>& nodes) {
    QStringList lines;
    for (const Node& n : nodes) lines.append(QStringLiteral("%1 \"%2\"").arg(n.role).arg(n.name));
    return lines.join(u'\n');
}

// Presses Enter in the next message box once it is open: its default button.
void EnterInNextMessage(QString* text) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return EnterInNextMessage(text);
        *text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    });
}

// Keys go where a person's would: to the widget with the focus.
void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    QWidget* focused = QApplication::focusWidget();
    QVERIFY(focused);
    QTest::keyClick(focused, key, modifiers);
}

// Tab until `target` has the focus, at most `limit` times.
bool TabTo(const QWidget* target, int limit = 40) {
    for (int i = 0; i < limit && QApplication::focusWidget() != target; ++i) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused ? focused : QApplication::activeWindow(), Qt::Key_Tab);
    }
    return QApplication::focusWidget() == target;
}


}  // namespace

class WindowAccessTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<TempDir> dir_;
    std::unique_ptr<ISettingsBackend> backend_;
    std::unique_ptr<SettingsStore> settings_;
    std::unique_ptr<FakeTransport> server_;
    std::unique_ptr<FakeConnectivity> connectivity_;
    std::unique_ptr<FakeDiskSpace> disk_;
    std::unique_ptr<ScaledClock> clock_;

    WindowEnvironment Environment() {
        WindowEnvironment environment;
        environment.managers.storageFolder = dir_->Path();
        environment.managers.serverUrl = QStringLiteral("http://fw.test");
        environment.managers.searchAdapters = QStringLiteral("fut-no-such-adapter");
        environment.managers.clock = clock_.get();
        environment.managers.connectivity = connectivity_.get();
        environment.managers.diskSpace = disk_.get();
        environment.managers.transport = server_.get();
        environment.settings = settings_.get();
        environment.controller = settings_->ReadControllerSettings();
        environment.timeScale = 100;
        environment.openWebPage = [](const QString&) {};
        return environment;
    }

    static void WaitForStartUp(MainWindow& window) {
        QTRY_VERIFY(!window.TimerActive(3));
        QTRY_VERIFY(!window.Busy());
    }

    // A camera found by the search, as the camera control reports it.
    static void FindCamera(MainWindow& window, const QString& name) {
        CameraRecord camera;
        camera.macAddress = QStringLiteral("00:11:22:33:44:55");
        camera.name = name;
        camera.announcedModel = QStringLiteral("QC-3120");
        camera.host = QStringLiteral("10.231.147.200");
        camera.firmwareVersion = QStringLiteral("0.9");
        window.M().Cameras()->AddOrUpdate(camera.macAddress, camera);
        UpgradePage& page = *window.Upgrades();
        std::thread([&] { page.QueueFoundCamera(camera); }).join();
        QTRY_COMPARE(page.State().CameraRows().RowCount(), 1);
    }

    static void ShowActive(MainWindow& window) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }

private Q_SLOTS:
    void init() {
        dir_ = std::make_unique<TempDir>();
        backend_ = MakeFileSettingsBackend(dir_->File(QStringLiteral("user")),
                                           dir_->File(QStringLiteral("system")));
        settings_ = std::make_unique<SettingsStore>(*backend_);
        server_ = std::make_unique<FakeTransport>();
        server_->SetCatalogue(0, CATALOGUE);
        connectivity_ = std::make_unique<FakeConnectivity>(true);
        disk_ = std::make_unique<FakeDiskSpace>();
        clock_ = std::make_unique<ScaledClock>(100.0);
    }

    void AccessibleTreeNamesEveryControl() {
        MainWindow window(Environment());
        ShowActive(window);
        WaitForStartUp(window);
        std::vector<Node> nodes;
        Walk(QAccessible::queryAccessibleInterface(&window), nodes);
        const auto has = [&](QAccessible::Role role, const char* name) {
            return Has(nodes, role, QString::fromUtf8(name));
        };
        QVERIFY2(has(QAccessible::Table, "Firmware series"), qPrintable(Describe(nodes)));
        QVERIFY(has(QAccessible::Cell, "Select QC-3120 Series"));  // the tick cell
        QVERIFY(has(QAccessible::PageTab, "Firmware"));
        QVERIFY(has(QAccessible::PageTab, "Upgrade"));
        QVERIFY(has(QAccessible::Animation, "Working"));
        QVERIFY(has(QAccessible::Button, "Select All"));

        window.SwitchPage(MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        FindCamera(window, QStringLiteral("Lobby"));
        nodes.clear();
        Walk(QAccessible::queryAccessibleInterface(&window), nodes);
        QVERIFY2(has(QAccessible::Table, "Cameras"), qPrintable(Describe(nodes)));
        QVERIFY(has(QAccessible::Table, "Upgrade progress"));
        QVERIFY(has(QAccessible::Cell, "Select Lobby"));
        QVERIFY2(has(QAccessible::Button, "Upgrade the ticked cameras"), "not the tab's name");
        QVERIFY(has(QAccessible::Button, "Search"));
        QVERIFY(has(QAccessible::Cell, "Lobby"));  // the password cell, named for its camera
        // Every control a person can reach has a name.
        for (const Node& n : nodes)
            if (n.role == QAccessible::Button || n.role == QAccessible::PageTab ||
                n.role == QAccessible::Table || n.role == QAccessible::EditableText ||
                n.role == QAccessible::ComboBox || n.role == QAccessible::CheckBox)
                QVERIFY2(!n.name.isEmpty(), qPrintable(QStringLiteral("role %1").arg(n.role)));

        // The walk reaches the password editor, as the one child of its cell: a password text
        // named for its camera, its prompt as description.
        CBasicListCtrl* cameras = window.Upgrades()->CameraListView();
        CPromptEdit* editor = cameras->Editor(0, CellKind::PASSWORD);
        QVERIFY(editor);
        QAccessibleInterface* edit = QAccessible::queryAccessibleInterface(editor);
        const Node* walked = Find(nodes, QAccessible::EditableText, QStringLiteral("Lobby"));
        QVERIFY2(walked, "no editor in the walked tree");
        QVERIFY(walked->password);
        QCOMPARE(walked->description, QStringLiteral("<Enter password>"));
        QCOMPARE(walked->interface, edit);
        QAccessibleInterface* cell = nullptr;  // the password cell, its prompt as description
        for (const Node& n : nodes)
            if (n.role == QAccessible::Cell && n.description == walked->description)
                cell = n.interface;
        QVERIFY(cell);
        QCOMPARE(cell->text(QAccessible::Name), QStringLiteral("Lobby"));
        QCOMPARE(cell->childCount(), 1);
        QCOMPARE(cell->child(0), edit);

        // The list's focus child is the editor while it has the focus, else the current cell.
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(cameras);
        editor->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(editor->hasFocus());
        QCOMPARE(list->focusChild(), edit);
        cameras->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(cameras->hasFocus());
        QAccessibleInterface* current = list->focusChild();
        QVERIFY(current);
        QCOMPARE(current->role(), QAccessible::Cell);
        QCOMPARE(current->tableCellInterface()->rowIndex(), cameras->currentIndex().row());
    }

    // Status changes are told to assistive technology, at most one per second: the first at once,
    // the latest after the quiet second. (Offscreen Qt drops the events themselves: no screen
    // reader listens, so the announcer's own notice is counted.)
    void StatusChangesAreAnnouncedRateLimited() {
        MainWindow window(Environment());
        WaitForStartUp(window);
        UpgradePage& page = *window.Upgrades();
        auto* announcer = page.ProgressListView()->findChild<StatusAnnouncer*>();
        QVERIFY(announcer);
        QSignalSpy announced(announcer, &StatusAnnouncer::announced);
        CameraRecord camera;
        camera.macAddress = QStringLiteral("00:11:22:33:44:66");
        camera.name = QStringLiteral("Dock");
        std::thread([&] {
            page.AddUpgradeRow(camera);
            for (int seconds = 125; seconds > 120; --seconds)
                page.OnUpgradeNotice(camera.macAddress, 3, seconds, 40, 0);
        }).join();
        QTRY_COMPARE(page.State().ProgressRows().CellText(0, CellKind::UPGRADE_STATUS),
                     QStringLiteral("40% (02:01 left)"));
        QCOMPARE(announced.count(), 1);  // five changes, one spoken at once
        QCOMPARE(announced.at(0).at(0).toString(), QStringLiteral("40% (02:05 left)"));
        QVERIFY(announced.wait(3000));  // the latest, after the quiet second
        QCOMPARE(announced.count(), 2);
        QCOMPARE(announced.at(1).at(0).toString(), QStringLiteral("40% (02:01 left)"));
    }

    // From start, Tab, Shift+Tab, Space and Enter only: tick a series, open the upgrade page,
    // type a password, reach Upgrade, press it and answer Yes; the password survives Enter.
    void KeyboardOnlyFromStartToAnUpgrade() {
        MainWindow window(Environment());
        ShowActive(window);
        WaitForStartUp(window);
        CBasicListCtrl* series = window.Downloads()->List();
        QVERIFY(TabTo(series));
        Press(Qt::Key_Space);
        QVERIFY(window.Downloads()->State().Rows().IsChecked(0));
        QTRY_VERIFY(!window.Busy());
        CskPicture* upgradeTab = window.Control(3);
        QVERIFY(TabTo(upgradeTab));
        Press(Qt::Key_Return);
        QCOMPARE(window.SelectedPage(), MainWindow::UPGRADE);
        QVERIFY(window.isVisible());
        UpgradePage& page = *window.Upgrades();
        QTRY_VERIFY(page.UpgradeButton()->isEnabled());  // the search settled
        FindCamera(window, QStringLiteral("Lobby"));
        page.State().SetCameraChecked(0, true);
        CPromptEdit* password = page.CameraListView()->Editor(0, CellKind::PASSWORD);
        QVERIFY(TabTo(password));
        QTest::keyClicks(password, QStringLiteral("s3cret"));
        Press(Qt::Key_Return);  // commits and moves on
        QVERIFY(window.isVisible());
        QCOMPARE(page.State().CameraRows().CellText(0, CellKind::PASSWORD), QStringLiteral("s3cret"));
        QVERIFY2(QApplication::focusWidget() != password, "Enter moved on");
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), password);  // and Shift+Tab comes back
        QVERIFY(TabTo(page.UpgradeButton(), 10));
        QString asked;
        EnterInNextMessage(&asked);
        Press(Qt::Key_Return);
        QVERIFY2(asked.contains(QLatin1String("minutes")), qPrintable(asked));
        QVERIFY(window.isVisible());
        QVERIFY2(page.ProgressViewShown(), "Yes started the upgrade");
        QCOMPARE(password->text(), QStringLiteral("s3cret"));
    }

    void EscapeHidesButNotWhileTyping() {
        MainWindow window(Environment());
        ShowActive(window);
        WaitForStartUp(window);
        window.SwitchPage(MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        FindCamera(window, QStringLiteral("Lobby"));
        CPromptEdit* password = window.Upgrades()->CameraListView()->Editor(0, CellKind::PASSWORD);
        password->setFocus(Qt::TabFocusReason);
        QTest::keyClicks(password, QStringLiteral("typed"));
        Press(Qt::Key_Escape);
        QVERIFY2(window.isVisible(), "Escape in an editor keeps the window");
        QCOMPARE(password->text(), QStringLiteral("typed"));
        Press(Qt::Key_Escape);  // now on the list
        QVERIFY(!window.isVisible());
    }

    // The close button hides the window (into the tray, or minimised where there is none) and
    // never ends the program; the second start's request shows it again. The Wayland window test
    // runs this one under weston too, where no pointer can click.
    void CloseButtonLeavesTheWindowReachable() {
        for (const bool tray : {true, false}) {
            WindowEnvironment environment = Environment();
            environment.trayAvailable = tray;
            MainWindow window(environment);
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            WaitForStartUp(window);
            CskPicture* close = window.Control(static_cast<int>(MainControl::EXIT));
            QVERIFY(close && close->isVisible());
            QTest::mouseClick(close, Qt::LeftButton, {}, close->rect().center());
            QTRY_VERIFY2(tray ? !window.isVisible() : window.isMinimized(),
                         tray ? "into the tray" : "minimised without a tray");
            QVERIFY(!window.ExitRequested());
            window.ShowMainWindow();  // what the second start's request calls
            QTRY_VERIFY(window.isVisible() && !window.isMinimized());
            QVERIFY(QTest::qWaitForWindowExposed(&window));
        }
    }

    // Without a tray the close paths minimise; the second start's request brings the window back,
    // mapped anew (a Wayland client cannot undo a minimise itself).
    void SecondStartRestoresAMinimisedWindow() {
        WindowEnvironment environment = Environment();
        environment.trayAvailable = false;
        MainWindow window(environment);
        ShowActive(window);
        window.CloseToTray();
        QVERIFY(window.isMinimized());
        window.ShowMainWindow();  // what the second start's request calls
        QVERIFY(window.isVisible());
        QVERIFY(!window.isMinimized());
        WaitForStartUp(window);
    }

    // Qt's standard buttons read in the window's language.
    void StandardButtonsInChinese() {
        QVERIFY(InstallQtTranslations(2052));
        QMessageBox box(QMessageBox::Information, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No);
        const QString yes = box.button(QMessageBox::Yes)->text();
        QVERIFY2(yes.contains(QStringLiteral("是")), qPrintable(yes));
        QVERIFY(InstallQtTranslations(9));
        QMessageBox english(QMessageBox::Information, QString(), QString(), QMessageBox::Yes);
        QCOMPARE(english.button(QMessageBox::Yes)->text(), QStringLiteral("&Yes"));
    }

    // In Chinese the tray menu, the password prompt and the countdown read in Chinese too, and
    // the number header fits its column.
    void ChineseWindowTexts() {
        WindowEnvironment environment = Environment();
        environment.controller.LanguageId = 2052;
        MainWindow window(environment);
        WaitForStartUp(window);
        QStringList menu;
        for (const QAction* action : window.TrayMenu()->actions()) menu.append(action->text());
        QCOMPARE(menu, (QStringList{QStringLiteral("显示主窗口"), QStringLiteral("登录时自动启动"),
                                    QStringLiteral("升级历史…"), QStringLiteral("退出")}));
        window.SwitchPage(MainWindow::UPGRADE);
        QTRY_VERIFY(!window.Busy());
        FindCamera(window, QStringLiteral("大厅"));
        UpgradePage& page = *window.Upgrades();
        QCOMPARE(page.CameraListView()->Editor(0, CellKind::PASSWORD)->placeholderText(),
                 QStringLiteral("<输入密码>"));
        CameraRecord camera;
        camera.macAddress = QStringLiteral("00:11:22:33:44:66");
        std::thread([&] {
            page.AddUpgradeRow(camera);
            page.OnUpgradeNotice(camera.macAddress, 3, 43, 87, 0);
        }).join();
        QTRY_COMPARE(page.State().ProgressRows().CellText(0, CellKind::UPGRADE_STATUS),
                     QStringLiteral("87% （剩余 00:43）"));
        const CBasicListCtrl& list = *page.CameraListView();
        const QFontMetrics header(list.Header()->HeaderFont());
        QVERIFY(list.columnWidth(1) >= header.horizontalAdvance(QStringLiteral("序号")) + 10);
    }

    // A first run without a server: the page says why its list is empty; the address set through
    // the dialog is checked against the firmware server and the series appear without a restart.
    void FirstRunSetsTheServerThroughTheDialog() {
        FirmwareServer fixture;
        fixture.Add({QStringLiteral("QC-3120 Series"), QStringLiteral("QC-3120"), QStringLiteral("V2"),
                     QStringLiteral("2.0.0"), QStringLiteral("qc.bin"), QByteArray(64, 'x'), {}});
        fixture.PublishCatalogue();
        WindowEnvironment environment = Environment();
        environment.managers.serverUrl.clear();
        environment.managers.transport = nullptr;  // the real HTTP client
        environment.managers.firmwareCaBundle = TestCertificates::Shared().CaFile();
        MainWindow window(environment);
        ShowActive(window);
        WaitForStartUp(window);
        DownloadPage& page = *window.Downloads();
        QCOMPARE(page.State().Rows().RowCount(), 0);
        QVERIFY(page.Prompt()->isVisible());
        QCOMPARE(page.Prompt()->Notice(),
                 QStringLiteral("No firmware server is set, so no firmware series can be listed."));

        page.Prompt()->Button()->click();
        ServerDialog* dialog = window.findChild<ServerDialog*>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        auto ok = [dialog] {
            dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        };
        dialog->AddressEdit()->setText(fixture.BaseUrl() + QStringLiteral("/missing"));
        ok();
        QTRY_VERIFY(dialog->Status().contains(QLatin1String("-101")));  // refused, stays open
        QVERIFY(dialog->isVisible());
        dialog->AddressEdit()->setText(fixture.BaseUrl() + QStringLiteral("/"));
        ok();
        QTRY_VERIFY(!window.findChild<ServerDialog*>() || !dialog->isVisible());
        QTRY_COMPARE(page.State().Rows().RowCount(), 1);
        QCOMPARE(page.State().Rows().CellText(0, CellKind::SERIES_NAME),
                 QStringLiteral("QC-3120 Series"));
        QVERIFY(!page.Prompt()->isVisible());
        QCOMPARE(settings_->ServerUrl(), fixture.BaseUrl());  // kept for the next start
        QTRY_VERIFY(!window.Busy());
    }
};

QTEST_MAIN(WindowAccessTest)
#include "WindowAccessTest.moc"
