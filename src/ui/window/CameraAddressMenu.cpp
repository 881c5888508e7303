#include "ui/window/CameraAddressMenu.h"

#include <QAbstractItemView>
#include <QInputDialog>
#include <QMenu>
#include <QShortcut>

#include "app/CameraAddressSettings.h"
#include "app/LayoutTexts.h"
#include "camera/CameraControl.h"
#include "ui/window/PageHost.h"
#include "ui/window/PageWidgets.h"

namespace {
const QString TEXTS = QStringLiteral("Upgrade1Page");
const QKeySequence ADD_SHORTCUT(Qt::CTRL | Qt::Key_N);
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
        menu->popup(list_.viewport()->mapToGlobal(at));
    });
    // Only while the camera list shows: the progress view has nothing to add to.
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
    if (!addresses_.contains(address)) addresses_.append(address);
    Apply();
    return true;
}

void CameraAddressMenu::RemoveAddress(const CameraAddress& address) {
    addresses_.removeAll(address);
    Apply();
}

void CameraAddressMenu::Apply() {
    SaveCameraAddresses(settings_, addresses_);
    if (CameraControl* control = control_()) control->SetCameraAddresses(addresses_);
    search_();
}
