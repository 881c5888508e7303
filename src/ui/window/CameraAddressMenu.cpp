/*
 * Keeps the user's list of camera addresses, edited through the list's context menu, a Ctrl+N
 * shortcut and a text dialog. Each change is saved to settings, handed to the camera control if
 * one is attached, and followed by a search. After an add, a timer polls the control's address
 * search until that address has an outcome. It then shows a message when nothing answered or what
 * answered was no camera.
 */
#include "ui/window/CameraAddressMenu.h"

#include <QAbstractItemView>
#include <QInputDialog>
#include <QMenu>
#include <QShortcut>

#include "app/CameraAddressSettings.h"
#include "app/LayoutTexts.h"
#include "camera/CameraControl.h"
#include "discovery/AddressSearch.h"
#include "ui/window/PageHost.h"
#include "ui/window/PageWidgets.h"

namespace {
// Section of the layout texts from which every menu title and message of this class is read.
const QString TEXTS = QStringLiteral("Upgrade1Page");
const QKeySequence ADD_SHORTCUT(Qt::CTRL | Qt::Key_N);
// Together with FOLLOW_TICKS, an added address is followed for at most 600 ticks of 100 ms, about
// 60 seconds.
constexpr int FOLLOW_TICK_MS = 100;
// An address not asked by then (no search could start) is not followed further.
constexpr int FOLLOW_TICKS = 600;
}  // namespace

CameraAddressMenu::CameraAddressMenu(QWidget& page, QAbstractItemView& list, PageHost& host,
                                     ISettingsBackend& settings,
                                     std::function<CameraControl*()> control,
                                     std::function<void()> search)
    : QObject(&page),
      page_(page),
      list_(list),
      host_(host),
      settings_(settings),
      control_(std::move(control)),
      search_(std::move(search)),
      addresses_(ReadCameraAddresses(settings)) {
    list_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&list_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu* menu = BuildMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        // The request position is in viewport coordinates, so it is mapped from the viewport. The
        // menu deletes itself when closed.
        menu->popup(list_.viewport()->mapToGlobal(at));
    });
    // Only while the camera list shows: the progress view has nothing to add to.
    followTimer_.setInterval(FOLLOW_TICK_MS);
    connect(&followTimer_, &QTimer::timeout, this, &CameraAddressMenu::CheckAddedAddress);
    auto* shortcut = new QShortcut(ADD_SHORTCUT, &page_);
    connect(shortcut, &QShortcut::activated, this, [this] {
        if (list_.isVisible()) OpenAddDialog();
    });
}

QString CameraAddressMenu::Text(const char* key) const {
    return PageText(LayoutFilePath(host_.LanguageId()), TEXTS, QLatin1String(key));
}

QMenu* CameraAddressMenu::BuildMenu() {
    auto* menu = new QMenu(&list_);
    QAction* add = menu->addAction(Text("AddCameraMenu"), this, [this] { OpenAddDialog(); });
    add->setShortcut(ADD_SHORTCUT);
    QMenu* remove = menu->addMenu(Text("RemoveAddressMenu"));
    // With no stored address, the removal submenu is shown but disabled.
    remove->setEnabled(!addresses_.isEmpty());
    for (const CameraAddress& address : addresses_)
        remove->addAction(address.Text(), this, [this, address] { RemoveAddress(address); });
    return menu;
}

QInputDialog* CameraAddressMenu::OpenAddDialog() {
    auto* dialog = new QInputDialog(&page_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(Text("AddCameraTitle"));
    dialog->setLabelText(Text("AddCameraPrompt"));
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setAccessibleName(Text("AddCameraTitle"));
    // Handled once the event that closed the dialog is over: a message box must not open
    // from inside the dialog's own accept.
    connect(dialog, &QInputDialog::textValueSelected, this,
            [this](const QString& text) { AddAddress(text); }, Qt::QueuedConnection);
    dialog->open();
    return dialog;
}

bool CameraAddressMenu::AddAddress(const QString& text) {
    CameraAddress address;
    if (ParseCameraAddress(text, address) != AddressError::None) {
        host_.ShowMessage(Text("AddressInvalidMsg").replace(QStringLiteral("%s"), text.trimmed()),
                          false);
        return false;
    }
    // A duplicate is not stored twice but is still saved, applied and followed, so re-adding an
    // address repeats its search.
    if (!addresses_.contains(address)) addresses_.append(address);
    Apply();
    followed_ = address;
    followTicksLeft_ = FOLLOW_TICKS;
    followTimer_.start();
    return true;
}

void CameraAddressMenu::CheckAddedAddress() {
    CameraControl* control = control_();
    AddressSearch* search = control ? control->GetAddressSearch() : nullptr;
    // Following ends when no control or search exists, when the ticks run out, or when the address
    // was removed meanwhile. Because of the pre-decrement, the 600th tick stops without checking.
    if (!search || --followTicksLeft_ <= 0 || !addresses_.contains(followed_)) {
        followTimer_.stop();
        return;
    }
    const auto outcomes = search->Outcomes();
    const auto found = outcomes.find(followed_.Text());
    if (found == outcomes.end()) return;
    followTimer_.stop();
    // Any other outcome ends the following silently.
    const char* key = found->second == AddressProbeOutcome::NotACamera ? "NotACameraMsg"
                      : found->second == AddressProbeOutcome::NoAnswer ? "NoCameraAnsweredMsg"
                                                                       : nullptr;
    if (key) host_.ShowMessage(Text(key).replace(QStringLiteral("%s"), followed_.Text()), false);
}

void CameraAddressMenu::RemoveAddress(const CameraAddress& address) {
    addresses_.removeAll(address);
    Apply();
}

void CameraAddressMenu::Apply() {
    // Saved first, so the addresses persist even with no control attached.
    SaveCameraAddresses(settings_, addresses_);
    if (CameraControl* control = control_()) control->SetCameraAddresses(addresses_);
    search_();
}
