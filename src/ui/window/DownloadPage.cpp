/*
 * Drives the download page: a ticked list of firmware series over a DownloadPageState, with Select
 * All and Cancel All buttons, a busy window and a prompt shown while no firmware server is set.
 * Reports from the managers arrive on any thread and are posted to the GuiQueue, so the state
 * changes only on the GUI thread, in posting order; series found by a check go through a
 * GuiBatches instead. A tick or either button locks the page until its change takes effect,
 * counted in changesPending_. A store load, between OnBusyBegin and OnBusyEnd, also locks the
 * page, and whichever of the two ends last unlocks it.
 */
#include "ui/window/DownloadPage.h"

#include <QHeaderView>

#include "app/LayoutTexts.h"
#include "app/PageLinks.h"
#include "platform/Connectivity.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CProgressDlg.h"
#include "ui/controls/CskPicture.h"
#include "ui/controls/RowTableModel.h"
#include "ui/window/GuiQueue.h"
#include "ui/window/PageHost.h"
#include "ui/window/ServerPrompt.h"

namespace {
const QString STYLE = QStringLiteral("DownloadPage.Style");
const QString TEXTS = QStringLiteral("DownloadPage");
// Rows of a finished check written per queued step; the rest wait for the step's next run.
constexpr int CHECKED_ROWS_PER_STEP = 64;
// A busy end only reads each row's tick: about a millisecond per step.
constexpr int TICKED_ROWS_PER_STEP = 16384;
}  // namespace

// Members are built in declaration order: state_ loads its status texts first, so the model can
// refer to its rows, and found_ is given the queue built just before it.
DownloadPage::DownloadPage(QWidget* parent, PageHost& host, IConnectivity& connectivity)
    : PageBase(parent),
      host_(host),
      connectivity_(connectivity),
      state_(LoadDownloadStatusTexts(host.LanguageId())),
      queue_(new GuiQueue(this)),
      found_(*queue_, [this](FoundSeries& found) { state_.OnSeriesFound(found.series, found.checked); }),
      description_(MakePageLabel(this, Qt::black)),
      selectAll_(new QPushButton(this)),
      cancelAll_(new QPushButton(this)),
      model_(new RowTableModel(state_.Rows())),
      list_(MakePageList(this, model_, {{30}, {50, NUMBER_SAMPLE}, {175}, {363}})),
      busy_(new CProgressDlg(this)),
      prompt_(new ServerPrompt(this)) {
    // Hidden until a stop or a store load shows it through ShowBusy.
    busy_->move(226, 152);
    busy_->hide();
    prompt_->hide();
    // Tab: the list, then its buttons.
    QWidget::setTabOrder(list_, selectAll_);
    QWidget::setTabOrder(selectAll_, cancelAll_);
    connect(prompt_, &ServerPrompt::setServerRequested, this, [this] { host_.SetFirmwareServer(); });
    // Places and labels every control before any signal is connected; false leaves the status
    // texts that state_ was given in the initializer.
    ApplyTexts(false);
    connect(list_, &CBasicListCtrl::checkChanged, this, &DownloadPage::OnCheckChanged);
    connect(list_->horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { state_.SortByColumn(column); });
    connect(selectAll_, &QPushButton::clicked, this, [this] { ChangeAll(true); });
    connect(cancelAll_, &QPushButton::clicked, this, [this] { ChangeAll(false); });
    state_.SetDownloadedNotice([this](const QString& series) { host_.NotifyDownloaded(series); });
    state_.SetNewFirmwareNotice([this] { host_.ArmTimer(8); });
}

DownloadPage::~DownloadPage() {
    // Deleted here, before the members go: as a child it would otherwise be deleted only by the
    // QWidget destructor, after state_, whose rows its model refers to, is already gone.
    delete list_;
}

void DownloadPage::Attach(FirmwareQueries* firmware, SeriesRequests* requests) {
    firmware_ = firmware;
    state_.Attach(firmware, requests);
}

// again is true on a language change: the description label is reapplied and the status texts are
// reloaded into the state.
void DownloadPage::ApplyTexts(bool again) {
    const QString path = LayoutFilePath(host_.LanguageId());
    ApplyPageLabel(*description_, path, STYLE, QStringLiteral("DescriptionLabel"), again);
    PlaceByStyle(*selectAll_, path, STYLE, QStringLiteral("SelectAllButton"));
    PlaceByStyle(*cancelAll_, path, STYLE, QStringLiteral("DeselectAllButton"));
    PlaceByStyle(*list_, path, STYLE, QStringLiteral("FirmwareList"));
    model_->SetHeaderTexts({QString(), PageText(path, TEXTS, QStringLiteral("NoField")),
                            PageText(path, TEXTS, QStringLiteral("SeriesField")),
                            PageText(path, TEXTS, QStringLiteral("StatusField"))});
    list_->Columns()->Fit();
    list_->setAccessibleName(PageText(path, TEXTS, QStringLiteral("FirmwareListName")));
    model_->SetAccessibleTexts(PageText(path, TEXTS, QStringLiteral("SelectCell")),
                               CellKind::SERIES_NAME, QString());
    busy_->setAccessibleName(PageText(path, QStringLiteral("Main"), QStringLiteral("BusyName")));
    prompt_->SetTexts(PageText(path, TEXTS, QStringLiteral("NoServerNotice")),
                      PageText(path, TEXTS, QStringLiteral("SetServerButton")));
    // Inside the list's frame, below its header.
    const int header = list_->horizontalHeader()->height();
    // Computed after the list was placed: a list at (10,20) sized 400x300 with a 24-pixel header
    // gives the prompt (11,45) sized 398x274.
    prompt_->setGeometry(list_->geometry().adjusted(1, header + 1, -1, -1));
    if (again) state_.SetTexts(LoadDownloadStatusTexts(host_.LanguageId()));
}

void DownloadPage::ShowServerPrompt(bool shown) {
    prompt_->setVisible(shown);
    if (shown) prompt_->raise();
}

bool DownloadPage::BusyShown() const { return !busy_->isHidden(); }

void DownloadPage::Lock(bool locked) {
    for (QWidget* control : std::initializer_list<QWidget*>{selectAll_, cancelAll_, list_})
        SetEnabledKeepingFocus(*control, !locked);
}

// selectionActive_ is false while Select All or Cancel All is running, so the per-row signals it
// raises are ignored. A tick takes effect at once and ends its change here; an untick is a stop,
// shows the busy window, and ends only when the state runs the ChangeEnded callback.
void DownloadPage::OnCheckChanged(int row) {
    if (row < 0 || !selectionActive_) return;
    const bool checked = state_.Rows().IsChecked(row);
    BeginChange(!checked);
    if (checked) {
        state_.SetChecked(row, true);
        EndChange();
    } else {
        state_.SetChecked(row, false, ChangeEnded());
    }
}

// One change is counted for all the rows, not one per row.
void DownloadPage::ChangeAll(bool select) {
    BeginChange(!select);
    selectionActive_ = false;
    if (select) {
        state_.SelectAll();
        EndChange();
    } else {
        state_.CancelAll(ChangeEnded());
    }
    selectionActive_ = true;
}

// The page stays locked, and the main window busy, until the change has taken effect. A stop
// ends when its jobs report their end, which a stalled server can hold up until its time-out:
// meanwhile the busy window shows and the GUI thread goes on.
void DownloadPage::BeginChange(bool stopping) {
    // Each BeginChange is matched by one EndChange, called directly or posted through ChangeEnded.
    ++changesPending_;
    Lock(true);
    host_.SetBusy(true);
    host_.SetWaitCursor(true);
    if (stopping) ShowBusy(true);
}

// The callback may run on any thread: it only posts EndChange, so the counter and the widgets are
// touched on the GUI thread alone.
std::function<void()> DownloadPage::ChangeEnded() {
    return [this] { queue_->Post([this] { EndChange(); }); };
}

void DownloadPage::EndChange() {
    // Only the last pending change unlocks: with two changes pending, the first end leaves 1 and
    // returns.
    if (--changesPending_ > 0) return;
    host_.SetWaitCursor(false);
    if (loading_) return;  // the store load's end unlocks
    ShowBusy(false);
    host_.ArmTimer(5);
    Lock(false);
}

void DownloadPage::ShowBusy(bool show) {
    busy_->setVisible(show);
    if (show) busy_->raise();
}

void DownloadPage::OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                                      unsigned percent) {
    // Captured by value, so the posted call keeps its own copy of the report's strings and
    // numbers.
    queue_->Post([=, this] { state_.OnDownloadProgress(series, state, secondsLeft, percent); });
}

void DownloadPage::SetSeriesLatest(const QString& series, bool latest) {
    queue_->Post([=, this] { state_.SetSeriesLatest(series, latest); });
}

void DownloadPage::OnAllDownloadsDone() {
    queue_->Post([this] { host_.ArmTimer(6); });
}

// Goes through found_, which batches these reports rather than posting one call per report; the
// third argument is not used.
void DownloadPage::OnSeriesFound(const QString& series, bool checked, int) {
    found_.Add({series, checked});
}

void DownloadPage::OnSeriesRequested(const QString& series, bool nothingQueued) {
    // Read here: the answer belongs to the moment of the request.
    const bool connected = connectivity_.IsConnected();
    queue_->Post([=, this] { state_.OnSeriesRequested(series, nothingQueued, connected); });
}

void DownloadPage::OnSeriesRemoved(const QString& series) {
    queue_->Post([=, this] { state_.OnSeriesRemoved(series); });
}

void DownloadPage::OnCheckCompleted() {
    // Judged here, on the check's thread, in one pass over the library; the rows are then
    // written a slice at a time between the GUI thread's other work.
    FirmwareQueries* firmware = firmware_;
    // firmware_ was read once into a local: a Detach on the GUI thread meanwhile sets it to null,
    // and a null pointer leaves the map empty.
    QHash<QString, SeriesState> states;
    if (firmware) states = firmware->JudgeEverySeries();
    const bool connected = connectivity_.IsConnected();
    // One step object serves the whole job: begun separates the first run, which hands the states
    // over and writes the first 64 rows, from later runs, which go on 64 rows at a time. Each run
    // returns whether rows remain, so the queue runs it again ahead of later calls.
    queue_->PostSteps([this, connected, states = std::move(states), begun = false]() mutable {
        if (begun) return state_.ContinueCheckCompleted(CHECKED_ROWS_PER_STEP);
        begun = true;
        state_.OnCheckCompleted(connected, std::move(states), CHECKED_ROWS_PER_STEP);
        return state_.CheckCompletionPending();
    });
}

void DownloadPage::OnBusyBegin() {
    // Set in posting order on the GUI thread, so an EndChange after this leaves the page locked
    // for the load.
    queue_->Post([this] {
        loading_ = true;
        state_.OnBusyBegin();
        ShowBusy(true);
        Lock(true);
    });
}

void DownloadPage::OnBusyEnd() {
    // The first run clears loading_ and begins writing ticks, 16384 rows per step; later runs
    // continue until none remain. The page then unlocks, unless a change is still pending, whose
    // EndChange unlocks instead because loading_ is clear by then.
    queue_->PostSteps([this, begun = false]() mutable {
        if (!begun) {
            begun = true;
            loading_ = false;
            if (state_.OnBusyEnd(TICKED_ROWS_PER_STEP)) return true;
        } else if (state_.ContinueBusyEnd(TICKED_ROWS_PER_STEP)) {
            return true;
        }
        if (changesPending_ > 0) return false;  // the change's end unlocks
        host_.ArmTimer(5);
        ShowBusy(false);
        Lock(false);
        return false;
    });
}

// The language id is not used: ApplyTexts reads the host's.
void DownloadPage::ReloadTexts(int) { ApplyTexts(true); }

void DownloadPage::OnDiskFull() {
    queue_->Post([this] { host_.ArmTimer(9); });
}

// GUI thread, exit sequence: reports still on their way find the managers gone.
void DownloadPage::Detach() {
    // The queue goes first: it drops everything still posted, so no queued call reaches the state
    // after the state is detached.
    queue_->Detach();
    // Later OnCheckCompleted calls on the check's thread then skip judging.
    firmware_ = nullptr;
    state_.Detach();
}

void DownloadPage::OnStatesRefresh() {
    queue_->Post([this] { state_.OnStatesRefresh(); });
}
