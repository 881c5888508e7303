/*
 * Drives the upgrade page. The camera view lists found cameras for selection. Upgrade hands the
 * confirmed cameras and passwords to the camera control and switches to the progress view, and
 * Back returns to searching. The CCameraView overrides may be called on any thread, so each only
 * posts a closure to queue_, which applies it to state_ on the GUI thread. Found cameras are only
 * queued in state_, and queueTimer_ lists them in short time slices. Lock and Unlock bracket
 * searches and runs; EndRunIfComplete closes a run once state_ reports every camera's outcome.
 */
#include "ui/window/UpgradePage.h"

#include <QElapsedTimer>
#include <QHeaderView>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "app/UpgradeHistoryQuery.h"
#include "app/UpgradeRecorder.h"
#include "camera/CameraControl.h"
#include "discovery/CameraRecord.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"
#include "ui/controls/CProgressDlg.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/RowTableModel.h"
#include "ui/window/CameraAddressMenu.h"
#include "ui/window/GuiQueue.h"
#include "ui/window/PageHost.h"
#include "ui/window/ReportFile.h"
#include "upgrade/UpgradeNotice.h"

namespace {
const QString STYLE = QStringLiteral("Upgrade1Page.Style");
const QString TEXTS = QStringLiteral("Upgrade1Page");
// A search keeps the page locked behind the busy animation for this long, until searchTimer_
// unlocks it.
constexpr int SEARCH_SETTLE_MS = 1000;
constexpr int QUEUE_TICK_MS = 100;
// How long one turn of listing may hold the GUI thread before it lets the window repaint.
constexpr int LIST_SLICE_MS = 6;
}  // namespace

UpgradePage::UpgradePage(QWidget* parent, PageHost& host)
    : PageBase(parent),
      host_(host),
      state_(LoadUpgradeStatusTexts(host.LanguageId())),
      queue_(new GuiQueue(this)),
      description_(MakePageLabel(this, Qt::black)),
      warning_(MakePageLabel(this, QColor(255, 0, 0))),
      search_(new QPushButton(this)),
      upgrade_(new QPushButton(this)),
      back_(new QPushButton(this)),
      selectAll_(new QPushButton(this)),
      cancelAll_(new QPushButton(this)),
      saveReport_(new QPushButton(this)),
      cameraModel_(new RowTableModel(state_.CameraRows())),
      progressModel_(new RowTableModel(state_.ProgressRows())),
      cameraList_(MakePageList(this, cameraModel_,
                               {{25}, {34, NUMBER_SAMPLE}, {94}, {94, MODEL_SAMPLE},
                                {90, ADDRESS_SAMPLE}, {110, VERSION_SAMPLE}, {86, VERSION_SAMPLE},
                                {85}})),
      progressList_(MakePageList(this, progressModel_,
                                 // The status column takes what is left (it stretches), so
                                 // that the full address leaves it on the page.
                                 {{35, NUMBER_SAMPLE}, {145}, {95, MODEL_SAMPLE},
                                  {90, ADDRESS_SAMPLE}, {200}})),
      busy_(new CProgressDlg(this)) {
    busy_->move(226, 152);
    busy_->hide();
    // The 40-pixel multi-line header gives room to the firmware headers that ApplyTexts breaks at
    // their dots.
    cameraList_->Header()->SetHeight(40);
    cameraList_->Header()->SetMultiLine(true);
    // First placement of the texts, with again false so the firmware headers get their line
    // breaks.
    ApplyTexts(false);
    // The page starts on the camera view, with the progress widgets hidden.
    ShowProgressView(false);
    // Tab: the list and its password editors, then the buttons in reading order.
    QWidget* const order[] = {cameraList_, selectAll_, cancelAll_, search_,
                              upgrade_,    progressList_, back_};
    // Links each widget to the next one, so the seven widgets take six calls, from cameraList_
    // through to back_.
    for (size_t i = 1; i < std::size(order); ++i) QWidget::setTabOrder(order[i - 1], order[i]);

    connect(search_, &QPushButton::clicked, this, &UpgradePage::StartSearch);
    connect(upgrade_, &QPushButton::clicked, this, &UpgradePage::Upgrade);
    connect(back_, &QPushButton::clicked, this, &UpgradePage::Back);
    connect(selectAll_, &QPushButton::clicked, this, [this] { state_.SelectAll(); });
    connect(cancelAll_, &QPushButton::clicked, this, [this] { state_.CancelAll(); });
    connect(saveReport_, &QPushButton::clicked, this, &UpgradePage::SaveReport);
    connect(progressList_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenProgressRow(index.row()); });
    connect(cameraList_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { state_.SortCameraList(column); });
    connect(progressList_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { state_.SortProgressList(column); });

    // Single-shot, and start() restarts it, so the page unlocks one second after the latest
    // search, not the first.
    searchTimer_.setSingleShot(true);
    connect(&searchTimer_, &QTimer::timeout, this, [this] {
        ShowBusy(false);
        Unlock();
    });
    connect(&queueTimer_, &QTimer::timeout, this, &UpgradePage::ListQueuedCameras);
    // Runs for the page's lifetime; a tick with nothing queued returns at once.
    queueTimer_.start(QUEUE_TICK_MS);
}

UpgradePage::~UpgradePage() {
    // Deleting the lists here matters: left to QWidget's destructor, they would be deleted as
    // children after the member state_, whose rows their models use, was already destroyed.
    delete cameraList_;
    delete progressList_;
}

void UpgradePage::Attach(CameraList* cameras, FirmwareQueries* firmware, CameraControl* control) {
    control_ = control;
    state_.Attach(cameras, firmware, control);
}

void UpgradePage::RememberCameraAddresses(ISettingsBackend& settings) {
    // The first callback reads control_ on each call, so the menu sees null after Detach. The
    // second searches again, except while the page is locked (search_ disabled) or a run's
    // progress is shown.
    addressMenu_ = new CameraAddressMenu(
        *this, *cameraList_, host_, settings, [this] { return control_; },
        [this] {
            if (search_->isEnabled() && !ProgressViewShown()) StartSearch();
        });
}

// again is false at construction and true on a language change. Only set-up breaks the firmware
// headers, and only a reload refreshes state_'s status texts.
void UpgradePage::ApplyTexts(bool again) {
    const int language = host_.LanguageId();
    const QString path = LayoutFilePath(language);
    ApplyPageLabel(*description_, path, STYLE, QStringLiteral("DescriptionLabel"), again);
    ApplyPageLabel(*warning_, path, STYLE, QStringLiteral("Description1Label"), again);
    const std::pair<QPushButton*, const char*> buttons[] = {{search_, "SearchButton"},
                                                            {upgrade_, "UpgradeButton"},
                                                            {back_, "BackButton"},
                                                            {selectAll_, "SelectAllButton"},
                                                            {cancelAll_, "DeselectAllButton"},
                                                            {saveReport_, "SaveReportButton"}};
    for (const auto& [button, key] : buttons) PlaceByStyle(*button, path, STYLE, QLatin1String(key));
    PlaceByStyle(*cameraList_, path, STYLE, QStringLiteral("CameraList"));
    // Both lists take the CameraList placement: they share one area, and ShowProgressView shows
    // one at a time.
    PlaceByStyle(*progressList_, path, STYLE, QStringLiteral("CameraList"));
    auto text = [&](const char* key) { return PageText(path, TEXTS, QLatin1String(key)); };
    // The two firmware headers break at their dots on the 40-pixel header, at set-up only.
    auto broken = [&](const char* key) {
        QString header = text(key);
        // For example, a header "x.y" reads as x over y at set-up but stays "x.y" after a reload.
        return again ? header : header.replace(u'.', u'\n');
    };
    // Eight headers for the camera list's eight columns; the first one has no text.
    cameraModel_->SetHeaderTexts({QString(), text("NoField"), text("UPnPField"), text("ModelField"),
                                  text("IPField"), broken("FirmwareField"),
                                  broken("ServerFirmwareField"), text("PasswordField")});
    progressModel_->SetHeaderTexts({text("NoField"), text("UPnPField"), text("ModelField"),
                                    text("IPField"), text("StatusField")});
    cameraList_->Columns()->Fit();
    progressList_->Columns()->Fit();
    cameraList_->setAccessibleName(text("CameraListName"));
    progressList_->setAccessibleName(text("ProgressListName"));
    cameraModel_->SetAccessibleTexts(text("SelectCell"), CellKind::CAMERA_NAME,
                                     text("PasswordPrompt"));
    // Distinct from the Upgrade page tab.
    upgrade_->setAccessibleName(text("UpgradeButtonName"));
    busy_->setAccessibleName(PageText(path, QStringLiteral("Main"), QStringLiteral("BusyName")));
    if (again) state_.SetTexts(LoadUpgradeStatusTexts(language));
}

void UpgradePage::ShowProgressView(bool progress) {
    const std::initializer_list<QWidget*> cameraView{cameraList_, search_,    upgrade_,
                                                     selectAll_,  cancelAll_, description_};
    // Save report belongs only to the progress view; the busy animation is in neither set and is
    // shown by ShowBusy.
    const std::initializer_list<QWidget*> progressView{progressList_, warning_, back_, saveReport_};
    if (progress)
        SwapVisibleKeepingFocus(progressView, cameraView, *progressList_);
    else
        SwapVisibleKeepingFocus(cameraView, progressView, *cameraList_);
}

bool UpgradePage::BusyShown() const { return !busy_->isHidden(); }

bool UpgradePage::ProgressViewShown() const { return !progressList_->isHidden(); }

// Showing the page again (a restored or re-shown window) only redraws it; work starts from a
// user's command.
void UpgradePage::Open() {
    if (ProgressViewShown()) return;
    StartSearch();
}

void UpgradePage::StartSearch() {
    // The lists are emptied before the new search, so its results are not mixed with an older
    // search's.
    state_.ClearCameraLists();
    // Without a control (before Attach or after Detach), the page still locks and unlocks on the
    // timer.
    if (control_) control_->StartSearch();
    Lock();
    ShowBusy(true);
    searchTimer_.start(SEARCH_SETTLE_MS);
}

void UpgradePage::Back() {
    ShowProgressView(false);
    StartSearch();
}

void UpgradePage::Upgrade() {
    // A missing control, a requested exit or an active run make the click do nothing, so a second
    // click cannot start a second run.
    if (!control_ || host_.ExitRequested() || state_.RunInProgress()) return;
    const int language = host_.LanguageId();
    const UpgradePageState::HandOver handOver =
        state_.HandOverCredentials(QStringLiteral("admin"));
    // state_ decides whether the run can start; if not, a missing password picks its message,
    // otherwise no camera was selected.
    if (handOver.CanStart()) {
        // The notice carries the estimated minutes; declining it leaves the page unchanged.
        if (!host_.ShowMessage(UpgradeNoticeMessage(language, handOver.minutes), true)) return;
        // The box ran the event loop: the program may have begun to end meanwhile.
        if (!control_ || host_.ExitRequested() || state_.RunInProgress()) return;
        state_.BeginRun();
        host_.SetRunActive(true);
        ShowProgressView(true);
        // Back and Save report stay disabled through the run until Unlock, called when
        // EndRunIfComplete ends it.
        back_->setEnabled(false);
        saveReport_->setEnabled(false);
        // The cameras and passwords the user confirmed, not what a search added since.
        control_->StartIdentification(handOver.cameras);
    } else if (!handOver.missingPassword.isEmpty()) {
        host_.ShowMessage(MissingPasswordMessage(language), false);
    } else {
        host_.ShowMessage(NoCameraSelectedMessage(language), false);
    }
}

void UpgradePage::OpenProgressRow(int row) {
    QString url;
    UpgradePageState::CertificateChange change;
    // state_ decides what the row opens and fills url or change as that case needs.
    switch (state_.OpenProgressRow(row, url, &change)) {
        case UpgradePageState::RowOpening::NOTHING:
            return;
        case UpgradePageState::RowOpening::WEB_PAGE:
            host_.OpenWebPage(url);
            return;
        case UpgradePageState::RowOpening::STILL_UPGRADING: {
            const QString section = QStringLiteral("UI_PopupMessage");
            const QString key = QStringLiteral("Msg5");
            host_.ShowMessage(LayoutText(host_.LanguageId(), section, key,
                                         LayoutDefault(section, key, LayoutRead::First)),
                              false);
            return;
        }
        case UpgradePageState::RowOpening::CERTIFICATE_CHANGED:
            // Only a confirmed question trusts the camera's new certificate; a refusal leaves it
            // untrusted.
            if (host_.ShowMessage(TrustCertificateQuestion(host_.LanguageId(), change.camera,
                                                           change.pinned, change.offered),
                                  true))
                state_.TrustCertificate(change.camera);
            return;
    }
}

// Every camera queued since the last tick rather than one per tick: a fleet is listed as fast as
// it is found (one per tick took 100 s for 1,000 cameras). Slices keep the window repainting.
void UpgradePage::ListQueuedCameras() {
    // Worked example: if listing one camera took 0.1 ms, a slice would list about 60 cameras
    // before 6 ms passed and then yield.
    QElapsedTimer slice;
    slice.start();
    while (state_.ShowNextQueuedCamera()) {
        if (slice.elapsed() < LIST_SLICE_MS) continue;
        // listingResumes_ keeps at most one continuation pending. A timer tick in between lists
        // one slice of its own without scheduling another.
        if (!listingResumes_) {
            listingResumes_ = true;
            // A zero-delay single shot runs after the events already waiting, so the window
            // repaints between slices.
            QTimer::singleShot(0, this, [this] {
                listingResumes_ = false;
                ListQueuedCameras();
            });
        }
        return;
    }
}

void UpgradePage::SaveReport() {
    AskReportPath(this, host_.LanguageId(), QDate::currentDate(),
                  [this](const QString& path) { SaveReportTo(path); });
}

bool UpgradePage::SaveReportTo(const QString& path) {
    // Without SetHistory the outcome list is empty, and the file is still written.
    const std::vector<HistoryRecord> outcomes =
        history_ ? history_->LatestRunOutcomes() : std::vector<HistoryRecord>();
    return WriteReportFile(this, host_.LanguageId(), path, HistoryCsv(outcomes));
}

void UpgradePage::ShowBusy(bool show) {
    busy_->setVisible(show);
    // raise keeps the animation above the lists, which are its siblings on this page.
    if (show) busy_->raise();
}

void UpgradePage::Lock() {
    // Only these four buttons are disabled; the lists and the select buttons stay usable.
    for (QPushButton* b : {upgrade_, search_, back_, saveReport_})
        SetEnabledKeepingFocus(*b, false);
    // A run holds Busy by itself, to its end; an exit that must not wait for it need not.
    if (!state_.RunInProgress()) host_.SetBusy(true);
}

void UpgradePage::Unlock() {
    host_.ArmTimer(5);
    for (QPushButton* b : {upgrade_, search_, back_, saveReport_}) SetEnabledKeepingFocus(*b, true);
}

void UpgradePage::ClearCameraLists() {
    // Runs on the caller's thread: only the closure crosses threads, and state_ is touched when
    // queue_ runs it on the GUI thread.
    queue_->Post([this] { state_.ClearCameraLists(); });
}

void UpgradePage::QueueFoundCamera(const CameraRecord& record) {
    // The key is copied into the closure because record is a reference that may be gone when the
    // closure runs.
    queue_->Post([this, key = record.macAddress] { state_.QueueFoundCamera(key); });
}

void UpgradePage::AddUpgradeRow(const CameraRecord& record) {
    // The whole record is copied into the closure for the same reason.
    queue_->Post([this, record] { state_.AddUpgradeRow(record); });
}

void UpgradePage::OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                  int result) {
    // [=, this] copies every notice value. A NOTICE_FINISHED notice also checks whether the run
    // has ended.
    queue_->Post([=, this] {
        state_.OnUpgradeNotice(key, code, seconds, percent, result);
        if (code == NOTICE_FINISHED) EndRunIfComplete();
    });
}

void UpgradePage::ShowBusyAnimation(bool show) {
    queue_->Post([this, show] { ShowBusy(show); });
}

void UpgradePage::LockControls() {
    queue_->Post([this] { Lock(); });
}

// The camera control and the upgrade manager each tell when they have nothing left; a run has
// ended only when every camera of it has its outcome.
void UpgradePage::OnAllUpgradesFinished() {
    queue_->Post([this] {
        // Inside a run this alone does not end it; outside one it just unlocks the page after a
        // search.
        if (state_.RunInProgress())
            EndRunIfComplete();
        else
            Unlock();
    });
}

void UpgradePage::EndRunIfComplete() {
    // Returns while any camera of the run still lacks its outcome.
    if (!state_.EndRunIfComplete()) return;
    const UpgradePageState::RunSummary summary = state_.Summary();
    ShowBusy(false);
    Unlock();
    host_.SetRunActive(false);
    // The host gets the counts of succeeded and failed cameras from state_'s summary.
    host_.NotifyRunFinished(summary.succeeded, summary.failed);
}

// The argument is unused: ApplyTexts reads the host's current language.
void UpgradePage::ReloadTexts(int) { ApplyTexts(true); }

// GUI thread, exit sequence: reports still on their way find the managers gone.
void UpgradePage::Detach() {
    // The queue is detached first, then control_, which Upgrade and the address menu read, is
    // cleared, and finally state_ lets go of its managers.
    queue_->Detach();
    control_ = nullptr;
    state_.Detach();
}
