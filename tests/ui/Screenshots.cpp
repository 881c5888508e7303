// Renders the window's building blocks in each language into PNG files: the main window's skinned
// controls on their background with a page, and a sheet of every control and state. Fails when a
// Chinese text would be drawn without a font that has its characters.
//
//     ui_screenshots <output folder>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

#include "WindowShot.h"

#include "app/LayoutTexts.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "firmware/DownloadStates.h"
#include "platform/Clock.h"
#include "platform/Connectivity.h"
#include "ui/window/DownloadPage.h"
#include "ui/window/MainWindow.h"
#include "ui/window/UpgradePage.h"
#include "ui/Artwork.h"
#include "ui/MainControlStyles.h"
#include "ui/StandardControls.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"
#include "ui/controls/CProgressDlg.h"
#include "ui/controls/CPromptEdit.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/RowTableModel.h"
#include "ui/window/PageWidgets.h"
#include "ui/window/WindowShape.h"

namespace {

// Pairs the id handed to LayoutPath and the layout readers with the short tag that ends each
// output file name and starts each font error line.
struct Language {
    int id;
    const char* tag;
};
// The order here is the order in which files are written and languages are checked;
// CheckChineseFonts skips the entry with id 9, so it probes only the other two layouts.
constexpr Language LANGUAGES[] = {{9, "en"}, {2052, "cn"}, {1028, "ch"}};

// A widget that paints one piece of artwork as its background.
class Backdrop : public QWidget {
public:
    // Only the artwork name is stored; the pixmap is fetched on every paint at the widget's
    // current device pixel ratio, so it follows a change of screen scale.
    Backdrop(const QString& image, QWidget* parent = nullptr) : QWidget(parent), image_(image) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // Drawn at the top-left without scaling; the caller sets the widget's size, and any part
        // of the pixmap outside it is clipped.
        painter.drawPixmap(0, 0, ArtworkPixmap(image_, devicePixelRatioF()));
    }

private:
    QString image_;
};

// The window's background with the product name of the layout file on its band.
class WindowBackdrop : public QWidget {
public:
    // Takes the caption read from the layout's Main section; it is painted on the band, not set as
    // the window title.
    explicit WindowBackdrop(QString productName) : productName_(std::move(productName)) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        // The event's region limits painting to the area being redrawn; the 40 and the artwork
        // name are handed to the shared painter as they are.
        PaintRoundedBackground(painter, *this, 40, artwork::WINDOW_BACKGROUND, productName_,
                               event->region());
    }

private:
    QString productName_;
};

// Looks for the layout file only in the build-set FUT_LAYOUT_DIR; the slash is joined by literal
// concatenation, so the macro has to expand to a string literal.
QString LayoutPath(int languageId) {
    return LayoutFilePathIn(languageId, {QStringLiteral(FUT_LAYOUT_DIR "/")});
}

// All four text colours are the same, so the label looks alike in every state; the layout entry
// read from the file, or the default for key in the section TextSectionOf maps to, is taken into
// the style after the flags and colours. The label is owned by page through Qt parenting.
CskPicture* PageLabel(QWidget* page, const QString& path, const QString& section,
                      const QString& key, QColor colour) {
    SkinStyle style;
    style.flags = SkinStyle::TEXT_LABEL;
    style.cursor = artwork::POINTER;
    style.textColors = {colour, colour, colour, colour};
    style.TakeLayout(ReadLayoutStyle(path, section, key,
                                     LayoutDefault(TextSectionOf(section), key, LayoutRead::First)));
    auto* label = new CskPicture(page);
    label->ApplyStyle(style);
    return label;
}

// A plain QPushButton placed by the same layout lookup as PageLabel, owned by page and returned so
// that callers can move it.
QPushButton* PageButton(QWidget* page, const QString& path, const QString& section,
                        const QString& key) {
    auto* button = new QPushButton(page);
    PlaceStandardControl(*button, ReadLayoutStyle(path, section, key,
                                                  LayoutDefault(TextSectionOf(section), key,
                                                                LayoutRead::First)));
    return button;
}

// Lets timers run (the busy animation) for a moment.
void Settle(int milliseconds) {
    // Spins the event loop until at least the given time has passed; each pass handles events for
    // up to 20 ms and returns sooner when none are queued, so nothing here waits for a particular
    // event.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < milliseconds) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// One skinned picture per entry of MAIN_CONTROLS, in that order, all owned by window; WindowShot
// indexes the result with int(MainControl::...), which needs the enum values to match the
// positions in MAIN_CONTROLS.
std::vector<CskPicture*> MainControls(QWidget* window, const QString& path) {
    std::vector<CskPicture*> controls;
    for (const MainControl control : MAIN_CONTROLS) {
        auto* picture = new CskPicture(window);
        picture->ApplyStyle(ReadMainStyle(control, path, LayoutRead::First));
        controls.push_back(picture);
    }
    return controls;
}

// Falls back to the built-in default for the same section and key; both names are read as Latin-1.
QString Text(const QString& path, const char* section, const char* key) {
    const QString name = QLatin1String(section), k = QLatin1String(key);
    return ReadProfileText(path, name, k, LayoutDefault(name, k, LayoutRead::First));
}

// A page list placed by its style entry, with its header texts and column widths.
CBasicListCtrl* PageList(QWidget* page, const QString& path, const QString& section,
                         const QString& key, RowTableModel* model, const QStringList& headers,
                         std::vector<ColumnFit> columns) {
    // The table model is reparented to the list and dies with it, but the RowModel it wraps does
    // not, so the caller has to keep that alive longer, as keep does in the sample builders.
    auto* list = new CBasicListCtrl(page);
    list->SetListFont(14);
    model->setParent(list);
    model->SetHeaderTexts(headers);
    list->SetRowModel(model);
    // No built-in default is passed here, unlike PageLabel and PageButton.
    PlaceStandardControl(*list, ReadLayoutStyle(path, section, key, QString()));
    // Widths are set after placement; each ColumnFit holds a width and, in some entries such as
    // {50, NUMBER_SAMPLE}, a sample as well.
    list->SetColumns(new ColumnWidths(*list, std::move(columns)));
    return list;
}

// The download page with a sample of series in every status.
void DownloadPageSample(QWidget* page, const QString& path, std::vector<std::unique_ptr<RowModel>>& keep) {
    const QString section = QStringLiteral("DownloadPage.Style");
    PageLabel(page, path, section, QStringLiteral("DescriptionLabel"), Qt::black);
    PageButton(page, path, section, QStringLiteral("SelectAllButton"));
    PageButton(page, path, section, QStringLiteral("DeselectAllButton"));
    // The row model goes into keep, which outlives the list and its RowTableModel; its four
    // columns match the four headers and widths passed below, in the same order.
    keep.push_back(std::make_unique<RowModel>(std::vector<CellKind>{
        CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::SERIES_NAME, CellKind::DOWNLOAD_STATUS}));
    RowModel& rows = *keep.back();
    auto* model = new RowTableModel(rows);
    // The first header is empty and sits above the 30-pixel check column.
    PageList(page, path, section, QStringLiteral("FirmwareList"), model,
             {QString(), Text(path, "DownloadPage", "NoField"), Text(path, "DownloadPage", "SeriesField"),
              Text(path, "DownloadPage", "StatusField")},
             {{30}, {50, NUMBER_SAMPLE}, {175}, {363}});
    // Five series, one per status text; the downloading one has its percentage and time left
    // written out as a literal.
    const std::pair<const char*, QString> series[] = {
        {"QC-3120 Series", Text(path, "DownloadPage", "LatestStatus")},
        {"KX-740R Series", QStringLiteral("37% (01:02:05 left)")},
        {"PT-2100 Series", Text(path, "DownloadPage", "WaitingStatus")},
        {"QD-5200 Series", Text(path, "DownloadPage", "NetworkBreakStatus")},
        {"NV-1010 Series", Text(path, "DownloadPage", "OlderStatus")},
    };
    int number = 1;
    for (const auto& [name, status] : series) {
        // Only numbers 1 to 3 are checked, and only number 1 is highlighted, so the shot shows
        // both check states and one highlighted row.
        const int row = rows.AppendRow({{CellKind::CHECK_STATE, number <= 3 ? "1" : "0"},
                                        {CellKind::NUMBER, QString::number(number)},
                                        {CellKind::SERIES_NAME, QLatin1String(name)},
                                        {CellKind::DOWNLOAD_STATUS, status}});
        rows.SetHighlighted(row, number == 1);
        ++number;
    }
}

// The upgrade page's camera list: a fixed password, a typed one, prompts.
void UpgradePageSample(QWidget* page, const QString& path, std::vector<std::unique_ptr<RowModel>>& keep) {
    const QString section = QStringLiteral("Upgrade1Page.Style");
    PageLabel(page, path, section, QStringLiteral("DescriptionLabel"), Qt::black);
    for (const char* key : {"SelectAllButton", "DeselectAllButton", "SearchButton", "UpgradeButton"})
        PageButton(page, path, section, QLatin1String(key));
    // Eight columns, matching the eight headers and widths below; AppendRow gets no PASSWORD cell,
    // which is filled only for one row.
    keep.push_back(std::make_unique<RowModel>(std::vector<CellKind>{
        CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::CAMERA_NAME, CellKind::MODEL,
        CellKind::ADDRESS, CellKind::CURRENT_FIRMWARE, CellKind::LATEST_FIRMWARE,
        CellKind::PASSWORD}));
    RowModel& rows = *keep.back();
    auto* model = new RowTableModel(rows);
    const char* u = "Upgrade1Page";
    CBasicListCtrl* list = PageList(
        page, path, section, QStringLiteral("CameraList"), model,
        {QString(), Text(path, u, "NoField"), Text(path, u, "UPnPField"), Text(path, u, "ModelField"),
         Text(path, u, "IPField"), Text(path, u, "FirmwareField"),
         Text(path, u, "ServerFirmwareField"), Text(path, u, "PasswordField")},
        {{25}, {34, NUMBER_SAMPLE}, {94}, {94, MODEL_SAMPLE}, {90, ADDRESS_SAMPLE},
         {110, VERSION_SAMPLE}, {86, VERSION_SAMPLE}, {85}});
    // A taller, multi-line header leaves room for header texts that wrap.
    list->Header()->SetHeight(40);
    list->Header()->SetMultiLine(true);
    struct Camera {
        const char* name;
        const char* model;
        const char* address;
        const char* latest;
    };
    const Camera cameras[] = {
        {"Lobby", "QC-3120", "192.168.100.254", "2.4.12.104"},
        {"Dock", "KX-740R", "172.16.255.255", "3.1.0.7"},
        {"Server", "QC-3120", "10.0.1.11", "2.4.1.2"},
        {"Gate", "PT-2100", "10.0.1.45", ""},
    };
    int number = 1;
    for (const Camera& camera : cameras) {
        // Every camera but the fourth is checked; number++ inside the initializer advances the
        // counter once per row.
        const int row = rows.AppendRow({{CellKind::CHECK_STATE, number != 4 ? "1" : "0"},
                                        {CellKind::NUMBER, QString::number(number++)},
                                        {CellKind::CAMERA_NAME, QLatin1String(camera.name)},
                                        {CellKind::MODEL, QLatin1String(camera.model)},
                                        {CellKind::ADDRESS, QLatin1String(camera.address)},
                                        {CellKind::CURRENT_FIRMWARE, "v2.3.7.8"},
                                        {CellKind::LATEST_FIRMWARE, QLatin1String(camera.latest)}});
        // Rows are zero-based while number starts at 1: row 0 (Lobby) gets a fixed password, row 1
        // (Dock) a typed one, and the other two keep their prompts.
        rows.SetPasswordFixed(row, row == 0);
        if (row == 1) rows.SetCell(row, CellKind::PASSWORD, QStringLiteral("admin123"));
    }
}

// CAMERAS is handled only by WindowInUse; WindowShot treats every value other than DOWNLOAD as the
// upgrade page.
enum class Page { DOWNLOAD, UPGRADE, CAMERAS };

// Assembles the window by hand from layout pieces instead of running MainWindow: backdrop, main
// controls and one page sample, grabbed at 800 by 600.
QImage WindowShot(int languageId, Page shown) {
    const QString path = LayoutPath(languageId);
    // Declared before window so that it is destroyed after it, since locals go in reverse order
    // and the lists owned by window hold models over these rows.
    std::vector<std::unique_ptr<RowModel>> rows;  // outlives the lists' table models
    WindowBackdrop window(Text(path, "Main", "Caption"));
    window.resize(800, 600);
    const std::vector<CskPicture*> controls = MainControls(&window, path);
    // The option and manual controls are hidden in these hand-built shots.
    controls[int(MainControl::OPTION)]->hide();
    controls[int(MainControl::MANUAL)]->hide();
    // The download page selects the firmware control, any other page the upgrade control; it is
    // pressed, tracked and set SELECTED so that the shot shows its selected look.
    CskPicture* selected =
        controls[int(shown == Page::DOWNLOAD ? MainControl::FIRMWARE : MainControl::UPGRADE)];
    selected->SetDown(true);
    selected->SetInsideAndTracking(true);
    selected->SetState(SkinStyle::SELECTED);

    auto* page = new Backdrop(artwork::PAGE_BACKGROUND, &window);
    // The page sits directly under the 166-pixel band and is 703 wide, as on the sheet.
    page->setGeometry(51, 166, 703, 370);
    if (shown == Page::DOWNLOAD)
        DownloadPageSample(page, path, rows);
    else
        UpgradePageSample(page, path, rows);
    window.show();
    Settle(50);
    // The grab goes through Rounded; the sheet is saved as a plain rectangle.
    return Rounded(window.grab());
}

// The window offline: the store loads from an empty folder and no request leaves the machine.
class Offline : public IConnectivity {
public:
    bool IsConnected() override { return false; }
};

// Pumps events until done returns true or ten seconds pass; a timeout is silent, so a shot can
// still be taken of a window that never reached the awaited state.
void WaitUntil(const std::function<bool()>& done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// The n-th sample camera of the window's lists.
CameraRecord SampleCamera(int n, const char* name, const char* model, const char* address,
                          const char* firmware) {
    CameraRecord record;
    // The MAC ends in n as two zero-padded decimal digits, so n = 3 gives 00:1A:2B:3C:4D:03; it is
    // the key for AddOrUpdate and for queueing rows, so the same n would update a single record.
    record.macAddress = QStringLiteral("00:1A:2B:3C:4D:%1").arg(n, 2, 10, QLatin1Char('0'));
    record.name = QLatin1String(name);
    record.announcedModel = QLatin1String(model);
    record.host = QLatin1String(address);
    record.firmwareVersion = QLatin1String(firmware);
    return record;
}

// The program's own window in use: series downloading on the download page, cameras counting
// down on the upgrade page. The searches are limited to an adapter that does not exist.
QImage WindowInUse(int languageId, Page shown, const QString& storage) {
    // offline is passed by address and declared before window, so it outlives the window that uses
    // it.
    Offline offline;
    WindowEnvironment environment;
    // storage is the temporary folder main creates once per language and shares among its three
    // window shots.
    environment.managers.storageFolder = storage;
    environment.managers.serverUrl = QStringLiteral("http://127.0.0.1:9");
    environment.managers.searchAdapters = QStringLiteral("fut-no-such-adapter");
    environment.managers.clock = &SystemClock();
    environment.managers.connectivity = &offline;
    environment.controller.LanguageId = languageId;
    environment.trayAvailable = false;
    // No tray, and any page the window asks to open is ignored.
    environment.openWebPage = [](const QString&) {};
    MainWindow window(environment);
    window.show();
    // The sample states below are set only after start-up has settled, with timer 3 inactive and
    // the window not busy, or after the ten-second limit.
    WaitUntil([&] { return !window.TimerActive(3) && !window.Busy(); });

    DownloadPageState& downloads = window.Downloads()->State();
    const char* series[] = {"QC-3120 Series", "KX-740R Series", "PT-2100 Series",
                            "QD-5200 Series", "NV-1010 Series"};
    // All five series are reported as found first, so the later calls address existing rows by
    // name.
    for (const char* name : series) downloads.OnSeriesFound(QLatin1String(name), true);
    // No image is stored in this folder, so a finished series is shown as the library would.
    downloads.SetSeriesLatest(QLatin1String(series[0]), true);
    downloads.Rows().SetHighlighted(0, true);
    downloads.OnDownloadProgress(QLatin1String(series[1]), DL_PROGRESS, 3725, 37);
    downloads.OnSeriesRequested(QLatin1String(series[2]), false, true);
    downloads.OnDownloadProgress(QLatin1String(series[3]), DL_NETWORK_ERROR, 0, 0);
    downloads.SetSeriesLatest(QLatin1String(series[4]), false);
    downloads.Rows().SetChecked(4, false);

    if (shown == Page::DOWNLOAD) {
        // Where the keyboard is: the list's current row framed.
        window.activateWindow();
        window.Downloads()->List()->setFocus(Qt::TabFocusReason);
        // Index (1, 0) makes the second row current, which the focused list frames.
        window.Downloads()->List()->setCurrentIndex(window.Downloads()->List()->model()->index(1, 0));
    }
    if (shown == Page::CAMERAS) {
        // The wait after switching lets any work the switch starts finish before cameras are
        // added.
        window.SwitchPage(MainWindow::UPGRADE);
        WaitUntil([&] { return !window.Busy(); });
        UpgradePage& page = *window.Upgrades();
        // Full-length addresses, versions and models: the columns fit them.
        struct Camera {
            const char* name;
            const char* model;
            const char* address;
            const char* firmware;
        };
        const Camera cameras[] = {{"Lobby", "QC-3120", "192.168.100.254", "2.4.12.104"},
                                  {"Loading dock", "KX-740R", "172.16.255.255", "3.0.0"},
                                  {"Server room", "QC-3120", "10.231.147.200", "100"}};
        int n = 0;
        for (const Camera& camera : cameras) {
            CameraRecord record = SampleCamera(++n, camera.name, camera.model, camera.address,
                                               camera.firmware);
            // n was incremented inside the SampleCamera call, so here it is the camera's 1-based
            // position and only the third camera is left unselected.
            record.selected = n != 3;
            // Each record is stored under its MAC and then queued by that key; the rows are not
            // there at once, so the code waits until three are counted.
            window.M().Cameras()->AddOrUpdate(record.macAddress, record);
            page.State().QueueFoundCamera(record.macAddress);
        }
        WaitUntil([&] { return page.State().CameraRows().RowCount() == 3; });
        window.activateWindow();
        // When no editor is returned for row 1's password cell, the typing step is skipped and the
        // shot is still taken.
        CPromptEdit* editor = page.CameraListView()->Editor(1, CellKind::PASSWORD);
        if (editor) {
            CBasicListCtrl* list = page.CameraListView();
            // Scrolls row 1's last column into view before focusing the editor and typing.
            list->scrollTo(list->model()->index(1, list->model()->columnCount() - 1));
            editor->setFocus(Qt::TabFocusReason);
            editor->setText(QStringLiteral("admin123"));
        }
    }
    if (shown == Page::UPGRADE) {
        window.SwitchPage(MainWindow::UPGRADE);
        WaitUntil([&] { return !window.Busy(); });
        UpgradePage& page = *window.Upgrades();
        struct Camera {
            const char* name;
            const char* model;
            const char* address;
            // code, seconds, percent and result are passed unchanged to OnUpgradeNotice for each
            // camera.
            int code, seconds, percent, result;
        };
        const Camera cameras[] = {{"Lobby", "QC-3120", "192.168.100.254", 32, 0, 100, 0},
                                  {"Dock", "KX-740R", "10.0.1.9", 3, 125, 40, 0},
                                  {"Server room", "QC-3120", "10.0.1.11", 0, 0, 0, 0},
                                  {"Gate", "PT-2100", "10.0.1.45", 32, 0, 100, -301},
                                  {"Parking", "QD-5200", "10.0.1.52", 32, 0, 100, -10}};
        int n = 0;
        for (const Camera& camera : cameras) {
            const CameraRecord record =
                SampleCamera(++n, camera.name, camera.model, camera.address, "");
            window.M().Cameras()->AddOrUpdate(record.macAddress, record);
            // Store, row and notice come in that order, so each notice is sent for a MAC that
            // already has a record and an upgrade row.
            page.State().AddUpgradeRow(record);
            page.State().OnUpgradeNotice(record.macAddress, camera.code, camera.seconds,
                                         camera.percent, camera.result);
        }
        // Switches the upgrade page to its progress view for the rows just added.
        page.ShowProgressView(true);
    }
    Settle(100);
    // The image is taken before the exit request, so it shows the window as set up.
    const QImage image = Rounded(window.grab());
    // The wait for the window to hide and for timers 1 and 2 to stop lets shutdown finish before
    // window and offline go out of scope.
    window.ExitRequest();
    WaitUntil([&] { return !window.isVisible() && !window.TimerActive(1) && !window.TimerActive(2); });
    return image;
}

// Every control in its states, on the backgrounds they stand on.
QImage SheetShot(int languageId) {
    const QString path = LayoutPath(languageId);
    QWidget sheet;
    sheet.resize(800, 430);
    sheet.setAutoFillBackground(true);
    QPalette palette = sheet.palette();
    // Light grey fill for the part of the sheet below the band.
    palette.setColor(QPalette::Window, QColor(0xE4, 0xE9, 0xEE));
    sheet.setPalette(palette);

    // The band as the window draws it, so that the buttons' backgrounds meet it.
    auto* band = new QWidget(&sheet);
    band->setGeometry(0, 0, 800, 166);
    band->setAutoFillBackground(true);
    // The gradient spans the band's 166 pixels, the same height at which WindowShot places its
    // page.
    QLinearGradient slate(0, 0, 0, 166);
    slate.setColorAt(0, QColor(0x1E, 0x29, 0x33));
    slate.setColorAt(1, QColor(0x26, 0x33, 0x3F));
    // The palette copy still holds the grey Window colour; only its Window brush is replaced
    // before it goes to the band.
    palette.setBrush(QPalette::Window, slate);
    band->setPalette(palette);
    // Four firmware buttons, 190 apart from x 20, in states 0 to 3, so state 2 sits at x 400.
    for (int state = 0; state < 4; ++state) {
        SkinStyle style = ReadMainStyle(MainControl::FIRMWARE, path, LayoutRead::First);
        style.left = 20 + state * 190;
        style.top = 118;
        auto* button = new CskPicture(band);
        button->ApplyStyle(style);
        button->SetState(state);
    }
    for (int i = 0; i < 4; ++i) {
        // i 0 and 1 give EXIT buttons, 2 and 3 MIN buttons; odd i are SELECTED and even i NORMAL,
        // so each control shows both looks at 70-pixel steps.
        const MainControl control = i < 2 ? MainControl::EXIT : MainControl::MIN;
        SkinStyle style = ReadMainStyle(control, path, LayoutRead::First);
        style.left = 20 + i * 70;
        style.top = 6;
        auto* button = new CskPicture(band);
        button->ApplyStyle(style);
        button->SetState(i % 2 ? SkinStyle::SELECTED : SkinStyle::NORMAL);
    }
    for (const MainControl control : {MainControl::VERSION, MainControl::COPYRIGHT}) {
        SkinStyle style = ReadMainStyle(control, path, LayoutRead::First);
        style.left = control == MainControl::VERSION ? 320 : 420;
        style.top = 16;
        (new CskPicture(band))->ApplyStyle(style);
    }

    auto* page = new Backdrop(artwork::PAGE_BACKGROUND, &sheet);
    // Placed at y 180 with a height of 240, which leaves 10 pixels of the 430-pixel sheet below
    // it.
    page->setGeometry(20, 180, 703, 240);
    const QString upgrade = QStringLiteral("Upgrade1Page.Style");
    PageLabel(page, path, upgrade, QStringLiteral("DescriptionLabel"), Qt::black);
    // The warning line cut to a narrow label: it ends in "...".
    CskPicture* warning =
        PageLabel(page, path, upgrade, QStringLiteral("Description1Label"), QColor(255, 0, 0));
    // Starts from the label's current style and changes only top, width and wrapping; applying it
    // again replaces the placement read from the layout file.
    SkinStyle narrow = warning->Style();
    narrow.top = 48;
    narrow.width = 300;
    narrow.flags |= SkinStyle::NO_WORD_WRAP;
    warning->ApplyStyle(narrow);

    // One empty edit with the user prompt, one empty password edit with its prompt, and one
    // password edit with typed text, so the sheet shows all three looks.
    const QString userPrompt = QStringLiteral("<Enter username>");
    const QString passwordPrompt = QStringLiteral("<Enter password>");
    auto* user = new CPromptEdit(page);
    user->SetPrompt(userPrompt, true, CPromptEdit::GREY_TEXT);
    user->setGeometry(20, 90, 180, 26);
    auto* password = new CPromptEdit(page);
    password->SetPrompt(passwordPrompt, true, CPromptEdit::GREY_TEXT);
    password->setEchoMode(QLineEdit::Password);
    password->setGeometry(210, 90, 180, 26);
    auto* typed = new CPromptEdit(page);
    typed->SetPrompt(passwordPrompt, true, CPromptEdit::GREY_TEXT);
    typed->setEchoMode(QLineEdit::Password);
    typed->setText(QStringLiteral("secret"));
    typed->setGeometry(400, 90, 180, 26);

    auto* busy = new CProgressDlg(page);
    busy->move(20, 140);
    const QString upgradeSection = QStringLiteral("Upgrade1Page.Style");
    QPushButton* search = PageButton(page, path, upgradeSection, QStringLiteral("SearchButton"));
    QPushButton* go = PageButton(page, path, upgradeSection, QStringLiteral("UpgradeButton"));
    // The buttons keep their layout x but move to y 190, below the edits at 90 and the busy
    // animation at 140.
    search->move(search->x(), 190);
    go->move(go->x(), 190);

    // x runs left to right: check boxes at 300 and 324, then icons at 348, 376, 412 and 456 with
    // 12 pixels between them, and the pointer at 516.
    int x = 300;
    for (const QString& check : {artwork::CHECK_OFF, artwork::CHECK_ON}) {
        auto* box = new QLabel(page);
        box->setPixmap(ArtworkPixmap(check, sheet.devicePixelRatioF()));
        box->setGeometry(x, 150, 13, 13);
        x += 24;
    }
    for (const int size : {16, 24, 32, 48}) {
        auto* icon = new QLabel(page);
        // The program icon is drawn at four sizes, one after another in the same row.
        icon->setPixmap(ProgramIcon().pixmap(size));
        icon->setGeometry(x, 140, size, size);
        x += size + 12;
    }
    auto* pointer = new QLabel(page);
    pointer->setPixmap(ArtworkPixmap(artwork::POINTER, sheet.devicePixelRatioF()));
    pointer->setGeometry(x, 140, 24, 28);

    sheet.show();
    Settle(300);  // the busy animation a few frames in
    // Not passed through Rounded, unlike the window shots.
    return sheet.grab().toImage();
}

// Every text of the Chinese layout files has its characters in the face the file names for the
// skinned controls: no boxes instead of Chinese.
bool CheckChineseFonts(QTextStream& err) {
    // Every missing character is reported, not just the first, and any one of them makes the
    // result false.
    bool ok = true;
    for (const Language& language : LANGUAGES) {
        if (language.id == 9) continue;
        const QString path = LayoutPath(language.id);
        // The font comes from a throwaway picture styled as the firmware control, so the check
        // uses the face that control resolves to on this machine.
        const SkinStyle style = ReadMainStyle(MainControl::FIRMWARE, path, LayoutRead::First);
        CskPicture probe;
        probe.ApplyStyle(style);
        // inFont asks whether this resolved font itself has the character; fallback to other fonts
        // at draw time is not taken into account.
        const QFontMetrics metrics(probe.TextFont());
        for (const LayoutKey& key : LayoutInventory()) {
            // Only keys marked as holding text are read, with an empty default, so a key missing
            // from a file yields no characters to check.
            if (!key.hasText) continue;
            const QString text = ReadProfileText(path, key.section, key.key, QString());
            // Spaces are skipped; each other missing character adds one line naming tag, section,
            // key, character and the family actually used.
            for (const QChar c : text)
                if (!c.isSpace() && !metrics.inFont(c)) {
                    err << language.tag << " [" << key.section << "] " << key.key << ": no glyph for "
                        << c << " in " << QFontInfo(probe.TextFont()).family() << "\n";
                    ok = false;
                }
        }
    }
    return ok;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTextStream err(stderr);
    // Exit code 2 for a missing argument, 1 for a font gap or an unwritten file, and 0 otherwise.
    if (argc < 2) {
        err << "usage: ui_screenshots <output folder>\n";
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // mkpath's result is not checked; a folder that cannot be made shows up as failed saves below.
    QDir().mkpath(folder);
    const QString suffix = app.devicePixelRatio() > 1 ? QStringLiteral("@2x") : QString();
    // The font check runs first, and the shots are written even when it fails; its result affects
    // only the exit code.
    bool ok = CheckChineseFonts(err);
    for (const Language& language : LANGUAGES) {
        const QString tag = QLatin1String(language.tag);
        // One temporary folder per language, removed at the end of the loop body and shared by
        // that language's three window shots.
        QTemporaryDir storage;
        // All six images of a language are rendered, in array order, before any of them is saved.
        const std::pair<QString, QImage> shots[] = {
            {QStringLiteral("window-download-"), WindowInUse(language.id, Page::DOWNLOAD, storage.path())},
            {QStringLiteral("window-upgrade-"), WindowInUse(language.id, Page::UPGRADE, storage.path())},
            {QStringLiteral("window-cameras-"), WindowInUse(language.id, Page::CAMERAS, storage.path())},
            {QStringLiteral("download-"), WindowShot(language.id, Page::DOWNLOAD)},
            {QStringLiteral("upgrade-"), WindowShot(language.id, Page::UPGRADE)},
            {QStringLiteral("controls-"), SheetShot(language.id)},
        };
        for (const auto& [name, image] : shots) {
            // For example, folder out, name window-upgrade-, tag cn and no suffix give
            // out/window-upgrade-cn.png.
            const QString file = folder + QLatin1Char('/') + name + tag + suffix + ".png";
            // A null image or a failed save is reported and fails the run, but the remaining files
            // are still written.
            if (image.isNull() || !image.save(file)) {
                err << "could not write " << file << "\n";
                ok = false;
            }
        }
    }
    return ok ? 0 : 1;
}
