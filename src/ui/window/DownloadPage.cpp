#include "ui/window/DownloadPage.h"

#include <QHeaderView>

#include "app/LayoutTexts.h"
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
}  // namespace

DownloadPage::DownloadPage(QWidget* parent, PageHost& host, IConnectivity& connectivity)
    : PageBase(parent),
      host_(host),
      connectivity_(connectivity),
      state_(LoadDownloadStatusTexts(host.LanguageId())),
      queue_(new GuiQueue(this)),
      description_(MakePageLabel(this, Qt::black)),
      selectAll_(new QPushButton(this)),
      cancelAll_(new QPushButton(this)),
      model_(new RowTableModel(state_.Rows())),
      list_(MakePageList(this, model_, {{30}, {50, NUMBER_SAMPLE}, {175}, {363}})),
      busy_(new CProgressDlg(this)),
      prompt_(new ServerPrompt(this)) {
    busy_->move(226, 152);
    busy_->hide();
    prompt_->hide();
    // Tab: the list, then its buttons.
    QWidget::setTabOrder(list_, selectAll_);
    QWidget::setTabOrder(selectAll_, cancelAll_);
    connect(prompt_, &ServerPrompt::setServerRequested, this, [this] { host_.SetFirmwareServer(); });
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
    delete list_;
}

void DownloadPage::Attach(FirmwareQueries* firmware, SeriesRequests* requests) {
    state_.Attach(firmware, requests);
}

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

void DownloadPage::OnCheckChanged(int row) {
    if (row < 0 || !selectionActive_) return;
    Lock(true);
    host_.SetBusy(true);
    host_.SetWaitCursor(true);
    state_.SetChecked(row, state_.Rows().IsChecked(row));
    host_.SetWaitCursor(false);
    host_.ArmTimer(5);
    Lock(false);
}

void DownloadPage::ChangeAll(bool select) {
    Lock(true);
    host_.SetBusy(true);
    host_.SetWaitCursor(true);
    selectionActive_ = false;
    if (select)
        state_.SelectAll();
    else
        state_.CancelAll();
    selectionActive_ = true;
    host_.SetWaitCursor(false);
    host_.ArmTimer(5);
    Lock(false);
}

void DownloadPage::OnDownloadProgress(const QString& series, int state, unsigned secondsLeft,
                                      unsigned percent) {
    queue_->Post([=, this] { state_.OnDownloadProgress(series, state, secondsLeft, percent); });
}

void DownloadPage::SetSeriesLatest(const QString& series, bool latest) {
    queue_->Post([=, this] { state_.SetSeriesLatest(series, latest); });
}

void DownloadPage::OnAllDownloadsDone() {
    queue_->Post([this] { host_.ArmTimer(6); });
}

void DownloadPage::OnSeriesFound(const QString& series, bool checked, int) {
    queue_->Post([=, this] { state_.OnSeriesFound(series, checked); });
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
    queue_->Post([this] { state_.OnCheckCompleted(connectivity_.IsConnected()); });
}

void DownloadPage::OnBusyBegin() {
    queue_->Post([this] {
        state_.OnBusyBegin();
        busy_->show();
        busy_->raise();
        Lock(true);
    });
}

void DownloadPage::OnBusyEnd() {
    queue_->Post([this] {
        state_.OnBusyEnd();
        host_.ArmTimer(5);
        busy_->hide();
        Lock(false);
    });
}

void DownloadPage::ReloadTexts(int) { ApplyTexts(true); }

void DownloadPage::OnDiskFull() {
    queue_->Post([this] { host_.ArmTimer(9); });
}

// GUI thread, exit sequence: reports still on their way find the managers gone.
void DownloadPage::Detach() {
    queue_->Detach();
    state_.Detach();
}

void DownloadPage::OnStatesRefresh() {
    queue_->Post([this] { state_.OnStatesRefresh(); });
}
