// The window with a camera added by address, inside the network namespaces of
// scripts/netns/netns.sh --far-cams: the camera lives behind a router, where neither search
// reaches it. Driven by keys and clicks on the offscreen platform; waits run FWUP_TIME_SCALE
// times faster. Exits 77 (a skip) outside the harness.
#include <QApplication>
#include <QInputDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "FirmwareServer.h"
#include "NetnsTestEnv.h"
#include "app/FrontEndClock.h"
#include "app/FrontEndStart.h"
#include "app/Settings.h"
#include "net/HttpRequests.h"
#include "platform/Connectivity.h"
#include "platform/SettingsBackend.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "ui/MainControlStyles.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/ListItemDelegate.h"
#include "ui/window/CameraAddressMenu.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/MainWindow.h"
#include "ui/window/UpgradePage.h"

namespace {

// Filled once by main before QTest::qExec runs the slot; the test reads the routed camera
// addresses and the far namespace from it.
NetnsTestEnv netns;
// The simulated camera's MAC, used both in the camsim description and later to ask camsim for that
// camera's HTTP port.
const QString MAC = QStringLiteral("02:77:14:00:00:01");
// The longest wait: for the upgrade to reach Success and for the upgrade to end, the steps that
// outlast the camera's own reboot.
constexpr int LONG_WAIT_MS = 120000;

// Runs `act` on the next modal dialog of type T once it is open.
template <typename T, typename Act>
void OnNextModal(Act act) {
    // A zero timer runs only once the event loop turns, that is once the caller enters a modal
    // exec or a QTRY wait, so `act` can be armed before the action that opens the dialog.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        // Rescheduling instead of looping lets the event loop open the dialog in between; it keeps
        // retrying without limit until a T is the active modal widget.
        if (!dialog) return OnNextModal<T>(act);  // not open yet
        act(*dialog);
    });
}

// Returns the visible address dialog that Ctrl+N on the camera list opened, or nullptr when the
// window never becomes active or no visible QInputDialog hangs below the page.
QInputDialog* OpenDialog(UpgradePage& page) {
    // The shortcut belongs to the active window: a message box before may have taken that.
    page.window()->activateWindow();
    if (!QTest::qWaitForWindowActive(page.window())) return nullptr;
    QTest::keyClick(page.CameraListView(), Qt::Key_N, Qt::ControlModifier);
    // A dialog closed before may still wait for its deletion.
    for (QInputDialog* dialog : page.findChildren<QInputDialog*>())
        if (dialog->isVisible()) return dialog;
    return nullptr;
}

// Flattens the menu into its top-level texts, each followed by its submenu's texts indented by two
// spaces, so kept addresses show up as "  <address>" under the remove entry.
QStringList MenuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        texts.append(action->text());
        if (action->menu())
            for (QAction* inner : action->menu()->actions()) texts.append(QStringLiteral("  ") + inner->text());
    }
    return texts;
}

}  // namespace

class WindowAddressTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void CameraBehindARouterAddedByAddressIsUpgraded() {
        // value(0) would give an empty string on an empty list, but main exits before that case
        // reaches the test.
        const QString address = netns.farAddresses.value(0);
        FirmwareServer server;
        server.Add({"QC-3120 Series", "QC-3120", "V2", "2.0.0", "qc3120_200.bin",
                    "CAMSIM-FIRMWARE version=2.0.0\n" + QByteArray(30000, 'x'), {}});
        server.PublishCatalogue();
        CamsimProcess camsim;
        QString error;
        // The camera reports 1.0.0 against the published 2.0.0, so the window lists newer firmware
        // for it; the faults entry is passed to camsim as it stands.
        const QJsonObject camera{{"mac", MAC},
                                 {"address", address},
                                 {"friendlyName", "Far"},
                                 {"modelName", "QC-3120"},
                                 {"hardwareVersion", "V2"},
                                 {"firmwareVersion", "1.0.0"},
                                 {"faults", QJsonArray{"reboot=1000"}}};
        // camsim runs inside the far namespace, behind the router, which is why the search below
        // cannot find it.
        QVERIFY2(camsim.Start({camera}, netns.farNamespace, error), qPrintable(error));

        TempDir settingsFolder;
        TempDir storage;
        auto backend = MakeFileSettingsBackend(settingsFolder.File(QStringLiteral("user")),
                                               settingsFolder.File(QStringLiteral("system")));
        // Written before SettingsStore is built, so ManagerEnvironmentFromSettings reads this
        // server address as the firmware server.
        backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                            server.BaseUrl());
        SettingsStore settings(*backend);
        WindowEnvironment environment;
        environment.managers = ManagerEnvironmentFromSettings(settings);
        // The fixture's HTTPS certificates are trusted through the shared test CA; no fake
        // transport is set, so the real HTTP client and system connectivity are used.
        environment.managers.firmwareCaBundle = TestCertificates::Shared().CaFile();
        environment.managers.storageFolder = storage.Path();
        environment.managers.connectivity = &SystemConnectivity();
        environment.settings = &settings;
        environment.controller = settings.ReadControllerSettings();
        // Language 9 gives the English texts that the message boxes and menu entries are compared
        // with below.
        environment.controller.LanguageId = 9;
        environment.timeScale = FrontEndTimeScale();
        auto window = std::make_unique<MainWindow>(environment);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // The series downloaded through the download page.
        DownloadPage& downloads = *window->Downloads();
        const RowModel& series = downloads.State().Rows();
        QTRY_COMPARE_WITH_TIMEOUT(series.RowCount(), 1, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 20000);
        // Clicks the tick box of row 0 where the delegate draws it inside the first cell, as a
        // pointer would; the series then downloads until its status reads Latest.
        const QRect cell = downloads.List()->visualRect(downloads.List()->model()->index(0, 0));
        QTest::mouseClick(downloads.List()->viewport(), Qt::LeftButton, {},
                          ListItemDelegate::CheckRect(cell).center());
        QTRY_COMPARE_WITH_TIMEOUT(series.CellText(0, CellKind::DOWNLOAD_STATUS),
                                  QStringLiteral("Latest"), 30000);

        // The search does not reach the camera.
        QTest::mouseClick(window->Control(int(MainControl::UPGRADE)), Qt::LeftButton);
        UpgradePage& page = *window->Upgrades();
        const RowModel& cameras = page.State().CameraRows();
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().GetCameraControl()->Searching(), 30000);
        // FindRow gives -1 when no row's ADDRESS cell equals the address.
        QCOMPARE(cameras.FindRow(CellKind::ADDRESS, address), -1);

        // The context menu offers the dialog, and nothing to remove yet.
        std::unique_ptr<QMenu> menu(page.AddressMenu()->BuildMenu());
        QCOMPARE(MenuTexts(*menu), (QStringList{"Add camera by address…", "Remove camera address"}));
        // Entry 1 is the removal entry; with no address kept it is disabled.
        QVERIFY(!menu->actions().at(1)->isEnabled());

        // A loopback address is refused with the page's message.
        QInputDialog* dialog = OpenDialog(page);
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Add camera by address"));
        QString shown;
        // Armed before accept, so it is waiting when the refusal box opens: it records the text
        // and presses Ok.
        OnNextModal<QMessageBox>([&shown](QMessageBox& box) {
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        dialog->setTextValue(QStringLiteral("127.0.0.1"));
        dialog->accept();
        QTRY_VERIFY(!shown.isEmpty());
        QVERIFY2(shown.startsWith(QStringLiteral("\"127.0.0.1\" is not a camera address.")),
                 qPrintable(shown));
        // The refused address is not kept.
        QVERIFY(page.AddressMenu()->Addresses().isEmpty());

        // An address where nothing answers is kept, with a message once it was asked; the menu
        // removes it again.
        const QString empty = address.section(u'.', 0, 2) + QStringLiteral(".2");
        // The far address with its last octet replaced by 2, e.g. a.b.c.7 becomes a.b.c.2; the
        // check makes sure the harness put no camera there.
        QVERIFY(!netns.farAddresses.contains(empty));
        shown.clear();
        OnNextModal<QMessageBox>([&shown](QMessageBox& box) {
            shown = box.text();
            box.button(QMessageBox::Ok)->click();
        });
        dialog = OpenDialog(page);
        QVERIFY(dialog);
        dialog->setTextValue(empty);
        dialog->accept();
        // The message comes only after the address was asked and nothing answered, hence the
        // longer timeout.
        QTRY_COMPARE_WITH_TIMEOUT(shown, QStringLiteral("No camera answered at ") + empty +
                                             QStringLiteral(". It stays on the list and is asked "
                                                            "again at every search."),
                                  10000);
        // BuildMenu makes a new menu from the current addresses; reset deletes the previous one.
        menu.reset(page.AddressMenu()->BuildMenu());
        QCOMPARE(MenuTexts(*menu), (QStringList{"Add camera by address…", "Remove camera address",
                                                QStringLiteral("  ") + empty}));
        // The remove entry's submenu holds one action per kept address; its first and only one
        // here is `empty`.
        menu->actions().at(1)->menu()->actions().at(0)->trigger();
        QVERIFY(page.AddressMenu()->Addresses().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 30000);
        // Lets the search following the removal settle before the next Ctrl+N.
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().GetCameraControl()->Searching(), 30000);

        // Ctrl+N, the camera's address: remembered, and the search that follows lists it.
        dialog = OpenDialog(page);
        QVERIFY(dialog);
        dialog->setTextValue(address);
        dialog->accept();
        QTRY_COMPARE_WITH_TIMEOUT(page.AddressMenu()->Addresses().size(), 1, 5000);
        // Persisted under the application key as the single address, so the next start searches it
        // again.
        QCOMPARE(backend->ReadValue(SettingsKey::Application, QStringLiteral("CameraAddresses")),
                 std::optional<QString>(address));
        QTRY_VERIFY_WITH_TIMEOUT(cameras.FindRow(CellKind::ADDRESS, address) >= 0, 30000);
        const int row = cameras.FindRow(CellKind::ADDRESS, address);
        // remove drops every 'v' from the copied text, so a "v2.0.0" display still compares equal
        // to 2.0.0.
        QCOMPARE(cameras.CellText(row, CellKind::LATEST_FIRMWARE).remove(u'v'),
                 QStringLiteral("2.0.0"));
        QTRY_VERIFY(!window->Busy());

        // Upgraded like a found camera: Success once it answered on its address again.
        QTest::mouseClick(page.SelectAllButton(), Qt::LeftButton);
        // Select All ticks every camera row; the handler answers Yes to the confirmation that the
        // Upgrade click opens.
        OnNextModal<QMessageBox>(
            [](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(page.UpgradeButton(), Qt::LeftButton);
        // Checked right after the click, since the confirmation was already answered inside it.
        QVERIFY(page.ProgressViewShown());
        const RowModel& progress = page.State().ProgressRows();
        QTRY_COMPARE_WITH_TIMEOUT(progress.RowCount(), 1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(progress.CellText(0, CellKind::UPGRADE_STATUS),
                                  QStringLiteral("Success"), LONG_WAIT_MS);
        // Asks camsim itself, on the camera's HTTP port, so the device's own reported version is
        // checked, not only the window's row.
        QCOMPARE(FetchCamsimUpgradeState(address, camsim.HttpPort(MAC), 3000)
                     .value("firmwareVersion")
                     .toString(),
                 QStringLiteral("2.0.0"));
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().IsUpgrading(), LONG_WAIT_MS);
        QTRY_VERIFY(page.BackButton()->isEnabled());
        // Back returns to the camera list once the upgrade has ended, and the following search
        // must find the camera at its address again.
        QTest::mouseClick(page.BackButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(cameras.FindRow(CellKind::ADDRESS, address) >= 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 30000);

        QTRY_VERIFY_WITH_TIMEOUT(!window->M().GetCameraControl()->Searching(), 30000);

        // The same menu removes it: forgotten in the settings, and the next search lists it no
        // more.
        menu.reset(page.AddressMenu()->BuildMenu());
        QCOMPARE(MenuTexts(*menu), (QStringList{"Add camera by address…", "Remove camera address",
                                                QStringLiteral("  ") + address}));
        menu->actions().at(1)->menu()->actions().at(0)->trigger();
        QVERIFY(page.AddressMenu()->Addresses().isEmpty());
        QCOMPARE(backend->ReadValue(SettingsKey::Application, QStringLiteral("CameraAddresses")),
                 std::optional<QString>(QString()));
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().GetCameraControl()->Searching(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy(), 30000);
        // Checked only after that search ended, so a stale row would still be caught.
        QCOMPARE(cameras.FindRow(CellKind::ADDRESS, address), -1);
        window->close();
    }
};

int main(int argc, char* argv[]) {
    HttpInitialize();  // before any thread starts
    QApplication app(argc, argv);
    QString skipReason;
    // A failed read or a harness without any routed address skips; the fallback message covers a
    // reader that gave no reason.
    if (!ReadNetnsTestEnv(netns, skipReason) || netns.farAddresses.isEmpty()) {
        std::fprintf(stderr, "skipped: %s\n",
                     skipReason.isEmpty() ? "the harness must provide a routed address"
                                          : qPrintable(skipReason));
        return 77;
    }
    // Without the namespace's default route the test cannot run, which counts as a failure (1),
    // not a skip.
    if (!AddNamespaceDefaultRoute(netns)) return 1;
    WindowAddressTest test;
    // qExec's result becomes the process's exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "WindowAddressTest.moc"
