// The program's window end to end inside the network namespaces of scripts/netns/netns.sh: the
// window here in the tool namespace with the HTTPS firmware server fixture on its 127.0.0.1, the
// simulated fleet in the cameras' namespace, driven by clicks and key presses on the offscreen
// platform. Waits run FWUP_TIME_SCALE times faster. Exits 77 (a skip) outside the harness.
#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonObject>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>

#include "CamsimProcess.h"
#include "CamsimState.h"
#include "FirmwareServer.h"
#include "NetnsTestEnv.h"
#include "WindowShot.h"
#include "app/FrontEndClock.h"
#include "app/FrontEndStart.h"
#include "app/Settings.h"
#include "firmware/FirmwareXml.h"
#include "net/HttpRequests.h"
#include "platform/Connectivity.h"
#include "platform/SettingsBackend.h"
#include "platform/Trace.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "ui/MainControlStyles.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/ListItemDelegate.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/HistoryDialog.h"
#include "ui/window/MainWindow.h"
#include "ui/window/UpgradePage.h"

namespace {

const QString CANARY = QStringLiteral("window-canary-5c1e");  // the password of one camera
const QString WRONG = QStringLiteral("window-wrong-77e0");    // typed for it first
constexpr int LONG_WAIT_MS = 120000;

NetnsTestEnv netns;

QByteArray CamsimImage(const QString& version) {
    QByteArray image = "CAMSIM-FIRMWARE version=" + version.toUtf8() + "\n";
    image.append(QByteArray(30000, 'x'));
    return image;
}

QString Mac(int index) { return QStringLiteral("02:77:13:00:00:%1").arg(index, 2, 10, QChar(u'0')); }
QString Address(int index) { return netns.camAddresses.value(index - 1); }

QJsonObject Camera(int index, const QString& name, QJsonObject fields) {
    fields.insert("mac", Mac(index));
    fields.insert("address", Address(index));
    fields.insert("friendlyName", name);
    fields.insert("hardwareVersion", "V2");
    QJsonArray faults = fields.value("faults").toArray();
    faults.append("reboot=1000");  // one real second
    fields.insert("faults", faults);
    return fields;
}

// 1 and 2: QC-3120 (2 with a password of its own), 3: the 74xR family (two images), 4: a QC-3120
// that never comes back from its reboot.
QJsonArray Fleet() {
    const QJsonObject qc{{"modelName", "QC-3120"}, {"firmwareVersion", "1.0.0"}};
    QJsonObject withPassword = qc;
    withPassword.insert("password", CANARY);
    QJsonObject neverBack = qc;
    neverBack.insert("faults", QJsonArray{"never-back"});
    return {Camera(1, "Lobby", qc), Camera(2, "Yard", withPassword),
            Camera(3, "Dock",
                   {{"modelName", "Quorvane-74xR"}, {"productName", "KX-740R"},
                    {"firmwareVersion", "2.5.0"}}),
            Camera(4, "Gate", neverBack)};
}

// Presses a button of the next message box once it is open.
void AnswerNextMessage(QMessageBox::StandardButton button, QString* text) {
    QTimer::singleShot(0, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return AnswerNextMessage(button, text);  // not open yet
        *text = box->text();
        box->button(button)->click();
    });
}

QAction* TrayAction(MainWindow& window, const QString& text) {
    for (QAction* action : window.TrayMenu()->actions())
        if (action->text() == text) return action;
    return nullptr;
}

void ClickCheckBox(CBasicListCtrl& list, int row) {
    const QRect cell = list.visualRect(list.model()->index(row, 0));
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, ListItemDelegate::CheckRect(cell).center());
}

// The name of a skinned control showing the keyboard focus frame though no key was pressed.
QString FocusFrameShown(QWidget& window) {
    for (const CskPicture* control : window.findChildren<CskPicture*>())
        if (control->ShowsFocusFrame()) return control->Style().text;
    return {};
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The lines of a saved report, header first.
QStringList ReportLines(const QString& path) {
    return QString::fromUtf8(ReadAll(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

}  // namespace

class WindowEndToEndTest : public QObject {
    Q_OBJECT

private:
    // The page of the window as the screen shows it, kept in the build's screenshots folder.
    static void Screenshot(MainWindow& window, const QString& name) {
        QDir().mkpath(QStringLiteral(FUT_SCREENSHOT_DIR));
        const QString file = QStringLiteral(FUT_SCREENSHOT_DIR "/") + name + QStringLiteral(".png");
        QVERIFY(Rounded(window.grab()).save(file));
    }

private Q_SLOTS:
    void FromStartToExit() {
        FirmwareServer server;
        server.Add({"QC-3120 Series", "QC-3120", "V2", "2.0.0", "qc3120_200.bin",
                    CamsimImage("2.0.0"), {}});
        server.Add({"KX-740R Series", "Quorvane-74xR", "V2", "3.0.0", "kx740_300.bin",
                    CamsimImage("3.0.0"), "KX-740R"});
        server.Add({"KX-740R Series", "Quorvane-74xR", "V2", "3.1.0", "kx740_310.bin",
                    CamsimImage("3.1.0"), "KX-740R"});
        server.Add({"PT-2100 Series", "PT-2100", "V1", "1.2.0", "pt2100_120.bin",
                    CamsimImage("1.2.0"), {}});
        server.PublishCatalogue();
        CamsimProcess camsim;
        QString error;
        QVERIFY2(camsim.Start(Fleet(), netns.camsNamespace, error), qPrintable(error));

        TempDir settingsFolder;
        TempDir storage;
        auto backend = MakeFileSettingsBackend(settingsFolder.File(QStringLiteral("user")),
                                               settingsFolder.File(QStringLiteral("system")));
        backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                            server.BaseUrl());
        SettingsStore settings(*backend);
        SetTraceFile(storage.File(QStringLiteral("trace.log")));
        // The window as the program starts it, on a desktop with a notification area.
        WindowEnvironment environment;
        environment.managers = ManagerEnvironmentFromSettings(settings);
        environment.managers.firmwareCaBundle = TestCertificates::Shared().CaFile();
        environment.settings = &settings;
        environment.controller = settings.ReadControllerSettings();
        environment.controller.LanguageId = 9;
        environment.timeScale = FrontEndTimeScale();
        environment.trayAvailable = true;
        environment.managers.storageFolder = storage.Path();
        environment.managers.connectivity = &SystemConnectivity();
        QVERIFY(environment.timeScale > 1);
        QVERIFY2(SystemConnectivity().IsConnected(), "the tool namespace needs its default route");
        auto window = std::make_unique<MainWindow>(environment);
        QSignalSpy exited(window.get(), &MainWindow::exitFinished);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));

        // Store load and check: the three series of the catalogue, none ticked.
        DownloadPage& downloads = *window->Downloads();
        const RowModel& series = downloads.State().Rows();
        QTRY_COMPARE_WITH_TIMEOUT(series.RowCount(), 3, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy() && !window->TimerActive(3), 20000);
        for (int row = 0; row < 3; ++row) QVERIFY(!series.IsChecked(row));

        // Tick two series; each downloads and its balloon is requested.
        const QStringList ticked{QStringLiteral("QC-3120 Series"), QStringLiteral("KX-740R Series")};
        QStringList balloons;
        for (const QString& name : ticked) {
            const int row = series.FindRow(CellKind::SERIES_NAME, name);
            QVERIFY(row >= 0);
            ClickCheckBox(*downloads.List(), row);
            QVERIFY(series.IsChecked(row));
            QCOMPARE(FocusFrameShown(*window), QString());
            QTRY_VERIFY_WITH_TIMEOUT(window->LastBalloon().text.startsWith(name), 30000);
            balloons.append(window->LastBalloon().text);
            QTRY_VERIFY(!window->Busy());
        }
        for (const QString& name : ticked) {
            const int row = series.FindRow(CellKind::SERIES_NAME, name);
            QTRY_COMPARE(series.CellText(row, CellKind::DOWNLOAD_STATUS), QStringLiteral("Latest"));
            QVERIFY(series.IsHighlighted(row));
            QVERIFY2(balloons.contains(name + QStringLiteral(" has been downloaded.")),
                     qPrintable(balloons.join(u'|')));
        }
        QCOMPARE(window->LastBalloon().title, QStringLiteral("Information"));
        Screenshot(*window, QStringLiteral("in-use-download-en"));

        // Upgrade page: the search lists the fleet with the latest firmware in the library.
        QTest::mouseClick(window->Control(int(MainControl::UPGRADE)), Qt::LeftButton);
        QCOMPARE(window->SelectedPage(), MainWindow::UPGRADE);
        UpgradePage& page = *window->Upgrades();
        const RowModel& cameras = page.State().CameraRows();
        QTRY_COMPARE_WITH_TIMEOUT(cameras.RowCount(), 4, 30000);
        QTRY_VERIFY(!window->Busy());
        struct Listed {
            int index;
            QString latest;
            bool fixedPassword;
        };
        // Without a login the search cannot read the product name of camera 2.
        for (const Listed& e : {Listed{1, "2.0.0", true}, Listed{2, "", false},
                                Listed{3, "3.1.0", true}, Listed{4, "2.0.0", true}}) {
            const int row = cameras.FindRow(CellKind::ADDRESS, Address(e.index));
            QVERIFY2(row >= 0, qPrintable(Address(e.index)));
            QCOMPARE(cameras.CellText(row, CellKind::LATEST_FIRMWARE).remove(u'v'), e.latest);
            QCOMPARE(cameras.IsPasswordFixed(row), e.fixedPassword);
        }

        // A wrong password typed for camera 2, masked; every camera ticked.
        const int yard = cameras.FindRow(CellKind::ADDRESS, Address(2));
        CPromptEdit* password = page.CameraListView()->Editor(yard, CellKind::PASSWORD);
        QVERIFY(password);
        QCOMPARE(password->echoMode(), QLineEdit::Password);
        QTest::keyClicks(password, WRONG);
        QCOMPARE(cameras.CellText(yard, CellKind::PASSWORD), WRONG);
        QTest::mouseClick(page.SelectAllButton(), Qt::LeftButton);
        for (int row = 0; row < 4; ++row) QVERIFY(cameras.IsChecked(row));
        Screenshot(*window, QStringLiteral("in-use-cameras-en"));

        // Upgrade, Yes: a 74xR-family camera makes it the longer warning.
        QString shown;
        AnswerNextMessage(QMessageBox::Yes, &shown);
        QTest::mouseClick(page.UpgradeButton(), Qt::LeftButton);
        QVERIFY2(shown.contains(QStringLiteral("around 10.5 minutes")), qPrintable(shown));
        QVERIFY(page.ProgressViewShown());
        QCOMPARE(FocusFrameShown(*window), QString());

        // Every status each row showed, as the list was told; the page in use pictured once a
        // camera has finished while another is part way.
        const RowModel& progress = page.State().ProgressRows();
        QStringList statuses;
        bool pictured = false;
        const QRegularExpression partWay(QStringLiteral("^[1-9][0-9]?% \\("));
        connect(page.ProgressListView()->model(), &QAbstractItemModel::dataChanged, this, [&] {
            QStringList now;
            for (int row = 0; row < progress.RowCount(); ++row) {
                const QString status = progress.CellText(row, CellKind::UPGRADE_STATUS);
                now.append(status);
                // Which camera showed which outcome, for the message of a failed check.
                if (!status.isEmpty() && !status.contains(QStringLiteral("% (")))
                    now.append(progress.CellText(row, CellKind::CAMERA_NAME) + u':' + status);
            }
            statuses += now;
            if (!pictured && now.contains(QStringLiteral("Success")) &&
                !now.filter(partWay).isEmpty()) {
                pictured = true;
                Screenshot(*window, QStringLiteral("in-use-upgrading-en"));
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(!statuses.filter(QStringLiteral("% (")).isEmpty(), 60000);

        // Exit is refused while a camera upgrades.
        QAction* exit = TrayAction(*window, QStringLiteral("Exit"));
        QVERIFY(exit);
        QVERIFY(window->M().IsUpgrading());
        shown.clear();
        AnswerNextMessage(QMessageBox::Ok, &shown);
        exit->trigger();
        QTRY_COMPARE(shown, QStringLiteral("Some cameras are still upgrading, please wait."));
        QVERIFY(!window->TimerActive(1));
        QVERIFY(window->isVisible());

        // What a user does while the cameras upgrade changes nothing the page shows.
        const RowModel& progressRows = page.State().ProgressRows();
        const auto runStillShown = [&] {
            QVERIFY(page.ProgressViewShown());
            QCOMPARE(progressRows.RowCount(), 4);
            QVERIFY(window->Busy());
        };
        QTRY_COMPARE(progressRows.RowCount(), 4);
        window->showMinimized();
        window->showNormal();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        runStillShown();
        QTest::keyClick(window.get(), Qt::Key_Escape);
        QVERIFY(!window->isVisible());
        window->TrayClicked();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        runStillShown();
        TrayAction(*window, QStringLiteral("Show Main Window"))->trigger();
        runStillShown();
        QTest::mouseClick(window->Control(int(MainControl::FIRMWARE)), Qt::LeftButton);
        QCOMPARE(window->SelectedPage(), MainWindow::UPGRADE);  // locked while the run lasts
        runStillShown();

        // Each row ends in its outcome; the camera given a wrong password in "Password error",
        // the camera that never comes back in error -10.
        const QString outcomes[] = {"Success", "Password error", "Success", "Upgrade error(-10)"};
        QTRY_COMPARE_WITH_TIMEOUT(progress.RowCount(), 4, LONG_WAIT_MS);
        for (int index = 1; index <= 4; ++index) {
            const int row = progress.FindRow(CellKind::ADDRESS, Address(index));
            QVERIFY(row >= 0);
            QTRY_COMPARE_WITH_TIMEOUT(progress.CellText(row, CellKind::UPGRADE_STATUS),
                                      outcomes[index - 1], LONG_WAIT_MS);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().IsUpgrading(), LONG_WAIT_MS);
        QTRY_VERIFY(page.BackButton()->isEnabled());
        QVERIFY(!window->Busy());
        QStringList outcomesSeen;
        for (const QString& status : statuses)
            if (!status.isEmpty() && !status.contains(QStringLiteral("% (")) && !outcomesSeen.contains(status))
                outcomesSeen.append(status);
        QVERIFY2(window->LastBalloon().text == QStringLiteral("Upgrade finished: 2 succeeded, 2 failed"),
                 qPrintable(window->LastBalloon().text + " | " + outcomesSeen.join(u'|')));
        QVERIFY(pictured);
        Screenshot(*window, QStringLiteral("in-use-upgraded-en"));

        // The run's report, through the file dialog that "Save report" opens; the same run from
        // the tray's upgrade history.
        QVERIFY(page.SaveReportButton()->isVisible());
        QVERIFY(page.SaveReportButton()->isEnabled());
        QTest::mouseClick(page.SaveReportButton(), Qt::LeftButton);
        auto* pathDialog = page.findChild<QFileDialog*>(QStringLiteral("reportPathDialog"));
        QVERIFY(pathDialog);
        QVERIFY(pathDialog->selectedFiles().value(0).endsWith(
            QStringLiteral("upgrade-report-%1.csv")
                .arg(QDate::currentDate().toString(Qt::ISODate))));
        const QString report = storage.File(QStringLiteral("report.csv"));
        pathDialog->selectFile(report);
        static_cast<QDialog*>(pathDialog)->accept();  // public there, as the OK button calls it
        const QStringList reportLines = ReportLines(report);
        QCOMPARE(reportLines.size(), 5);
        for (int index = 1; index <= 4; ++index) {
            const QString line = reportLines.filter(Mac(index)).value(0);
            const QString expected[] = {",0,Success,", ",-301,Password error,", ",0,Success,",
                                        ",-10,Upgrade error(-10),"};
            QVERIFY2(line.contains(expected[index - 1]), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(",window,")), qPrintable(line));
        }
        QAction* historyAction = window->HistoryAction();
        QVERIFY(historyAction);
        QCOMPARE(historyAction->text(), QStringLiteral("Upgrade history…"));
        historyAction->trigger();
        auto* history = window->findChild<HistoryDialog*>();
        QVERIFY(history);
        QTRY_VERIFY(history->isVisible());
        QCOMPARE(history->Runs()->rowCount(), 1);
        QCOMPARE(history->Runs()->item(0, 1)->text(), QStringLiteral("4"));
        QCOMPARE(history->Runs()->item(0, 2)->text(), QStringLiteral("2"));
        QCOMPARE(history->Runs()->item(0, 3)->text(), QStringLiteral("2"));
        const QString runReport = storage.File(QStringLiteral("run.csv"));
        QVERIFY(history->SaveRunReport(0, runReport));
        QCOMPARE(ReportLines(runReport), reportLines);
        history->close();

        // Camera 2 saw the search's default login and the wrong password once each, no more,
        // though the searches ran again and again while the others rebooted.
        QJsonObject yardState = FetchCamsimUpgradeState(Address(2), camsim.HttpPort(Mac(2)), 3000);
        QVERIFY2(yardState.value("refusedLogins").toInt() >= 1 &&
                     yardState.value("refusedLogins").toInt() <= 2,
                 qPrintable(QString::number(yardState.value("refusedLogins").toInt())));
        QCOMPARE(yardState.value("images").toInt(), 0);

        // Back to the list: the right password for camera 2 alone, and a second run.
        QTest::mouseClick(page.BackButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!window->Busy() && !page.ProgressViewShown(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(cameras.FindRow(CellKind::ADDRESS, Address(2)) >= 0, 30000);
        QTRY_VERIFY(!window->Busy());
        const int retry = cameras.FindRow(CellKind::ADDRESS, Address(2));
        QVERIFY(!cameras.IsPasswordFixed(retry));
        QTest::mouseClick(page.CancelAllButton(), Qt::LeftButton);
        ClickCheckBox(*page.CameraListView(), retry);
        CPromptEdit* retyped = page.CameraListView()->Editor(retry, CellKind::PASSWORD);
        QVERIFY(retyped);
        retyped->clear();
        QTest::keyClicks(retyped, CANARY);
        QCOMPARE(cameras.CellText(retry, CellKind::PASSWORD), CANARY);
        QVERIFY(cameras.IsChecked(retry));
        for (int row = 0; row < cameras.RowCount(); ++row) QCOMPARE(cameras.IsChecked(row), row == retry);
        QTRY_VERIFY(page.UpgradeButton()->isEnabled());
        shown.clear();
        AnswerNextMessage(QMessageBox::Yes, &shown);
        QTest::mouseClick(page.UpgradeButton(), Qt::LeftButton);
        QVERIFY2(page.ProgressViewShown(), qPrintable(shown));
        const auto yardStatus = [&] {
            const int row = progress.FindRow(CellKind::ADDRESS, Address(2));
            return row < 0 ? QString() : progress.CellText(row, CellKind::UPGRADE_STATUS);
        };
        QTRY_COMPARE_WITH_TIMEOUT(yardStatus(), QStringLiteral("Success"), LONG_WAIT_MS);
        QTRY_VERIFY_WITH_TIMEOUT(!window->M().IsUpgrading(), LONG_WAIT_MS);
        QTRY_VERIFY(page.BackButton()->isEnabled());
        // Its reboots sent the searches looking for it, which logged in to nothing meanwhile.
        yardState = FetchCamsimUpgradeState(Address(2), camsim.HttpPort(Mac(2)), 3000);
        QCOMPARE(yardState.value("reboots").toInt(), 2);
        QVERIFY2(yardState.value("refusedLogins").toInt() <= 2,
                 qPrintable(QString::number(yardState.value("refusedLogins").toInt())));
        // The cameras themselves: the new firmware, the 74xR family both images.
        const QString versions[] = {"2.0.0", "2.0.0", "3.1.0", "1.0.0"};
        for (int index = 1; index <= 4; ++index) {
            const QJsonObject state =
                FetchCamsimUpgradeState(Address(index), camsim.HttpPort(Mac(index)), 3000);
            QCOMPARE(state.value("firmwareVersion").toString(), versions[index - 1]);
        }

        // The outcomes stay while the pages are switched; Back searches again.
        QTest::mouseClick(window->Control(int(MainControl::FIRMWARE)), Qt::LeftButton);
        QCOMPARE(window->SelectedPage(), MainWindow::FIRMWARE);
        QTest::mouseClick(window->Control(int(MainControl::UPGRADE)), Qt::LeftButton);
        QVERIFY(page.ProgressViewShown());
        // (the second run's: camera 2 alone)
        QCOMPARE(progressRows.CellText(progressRows.FindRow(CellKind::ADDRESS, Address(2)),
                                       CellKind::UPGRADE_STATUS),
                 QStringLiteral("Success"));
        QTest::mouseClick(page.BackButton(), Qt::LeftButton);
        QVERIFY(!page.ProgressViewShown());
        QVERIFY(window->Busy());
        // The camera that never came back does not answer.
        QTRY_COMPARE_WITH_TIMEOUT(cameras.RowCount(), 3, 30000);
        QTRY_VERIFY(!window->Busy());

        // Exit from the tray menu, accepted now: the exit sequence in its order.
        exit->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(exited.count(), 1, 30000);
        QVERIFY(!window->isVisible());
        QStringList deletions;
        for (const QString& line :
             QString::fromUtf8(ReadAll(storage.File(QStringLiteral("trace.log")))).split(u'\n'))
            if (line.contains(QStringLiteral("spend time"))) deletions.append(line);
        QCOMPARE(deletions.size(), 5);
        const char* order[] = {"Delete firmware control", "Delete camera control",
                               "Delete download manager", "Delete upgrade manager",
                               "Delete firmware manager"};
        for (int i = 0; i < 5; ++i)
            QVERIFY2(deletions[i].contains(QLatin1String(order[i])), qPrintable(deletions[i]));
        window.reset();
        SetTraceFile(QString());

        // The ticks are in the store.
        FirmwareEntries entries;
        QVERIFY(ParseFirmwareEntries(ReadAll(storage.File(QStringLiteral("firmware.xml"))), entries));
        QVERIFY(!entries.empty());
        for (const FirmwareEntry& entry : entries)
            QCOMPARE(entry.Checked, ticked.contains(entry.Series) ? QStringLiteral("1")
                                                                   : QStringLiteral("0"));

        // The typed password is in no file of the settings or the library.
        for (const QString& folder : {settingsFolder.Path(), storage.Path()}) {
            QDirIterator files(folder, QDir::Files, QDirIterator::Subdirectories);
            while (files.hasNext()) {
                const QString file = files.next();
                QVERIFY2(!ReadAll(file).contains(CANARY.toUtf8()), qPrintable(file));
            }
        }
    }
};

int main(int argc, char* argv[]) {
    HttpInitialize();  // before any thread starts
    QApplication app(argc, argv);
    QString skipReason;
    if (!ReadNetnsTestEnv(netns, skipReason) || netns.camAddresses.size() < 4) {
        std::fprintf(stderr, "skipped: %s\n",
                     skipReason.isEmpty() ? "the harness must provide 4 camera addresses"
                                          : qPrintable(skipReason));
        return 77;
    }
    if (!AddNamespaceDefaultRoute(netns)) return 1;
    WindowEndToEndTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowEndToEndTest.moc"
