/*
 * Asks for a firmware server address and checks it before accepting. OK normalises the address and
 * runs the check function on a detached thread. The result returns to the GUI thread through a
 * queued call. While a check runs, OK is disabled and the address is read-only, so one dialog has
 * one check in flight, while Cancel stays usable. A zero result stores the address and accepts the
 * dialog; any other result shows the CheckFailed text filled with the address and the code.
 */
#include "ui/window/ServerDialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QCoreApplication>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <thread>

#include "app/FirmwareServerSetup.h"
#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"

namespace {
const QString SECTION = QStringLiteral("ServerDialog");

QString Text(int languageId, const char* key) {
    const QString name = QLatin1String(key);
    return LayoutText(languageId, SECTION, name, LayoutDefault(SECTION, name, LayoutRead::First));
}
}  // namespace

ServerDialog::ServerDialog(QWidget* parent, int languageId, Check check)
    : QDialog(parent),
      languageId_(languageId),
      check_(std::move(check)),
      address_(new QLineEdit(this)),
      status_(new QLabel(this)),
      buttons_(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this)) {
    setWindowTitle(Text(languageId, "Title"));
    auto* label = new QLabel(Text(languageId, "AddressLabel"), this);
    label->setBuddy(address_);
    address_->setPlaceholderText(QStringLiteral("https://"));
    address_->setAccessibleName(label->text());
    status_->setWordWrap(true);
    status_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(address_);
    layout->addWidget(status_);
    layout->addWidget(buttons_);
    setMinimumWidth(420);
    // OK does not close the dialog: accepted leads to StartCheck, and accept() is called only by
    // OnChecked after a check returned 0.
    connect(buttons_, &QDialogButtonBox::accepted, this, &ServerDialog::StartCheck);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

QString ServerDialog::Status() const { return status_->text(); }

void ServerDialog::StartCheck() {
    QString url = address_->text();
    // NormaliseServerUrl rewrites url in place. An address it rejects fills CheckFailed with the
    // trimmed input and the code -1, and no thread starts.
    if (!NormaliseServerUrl(url)) {
        status_->setText(FillPlaceholder(
            FillPlaceholder(Text(languageId_, "CheckFailed"), u"%s", address_->text().trimmed()),
            u"%d", QStringLiteral("-1")));
        return;
    }
    status_->setText(FillPlaceholder(Text(languageId_, "Checking"), u"%s", url));
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(false);
    address_->setReadOnly(true);
    // The answer comes back to the GUI thread; a dialog closed meanwhile drops it.
    QPointer<ServerDialog> self(this);
    // check_ and url are copied into the thread, so the worker never reads the dialog's members,
    // which may be destroyed before check returns.
    std::thread([self, check = check_, url] {
        const int result = check(url);
        QMetaObject::invokeMethod(
            qApp, [self, url, result] { if (self) self->OnChecked(url, result); },
            Qt::QueuedConnection);
    }).detach();
}

void ServerDialog::OnChecked(const QString& url, int result) {
    // The controls are unlocked before the result is judged, so a failed check lets the user edit
    // and press OK again.
    buttons_->button(QDialogButtonBox::Ok)->setEnabled(true);
    address_->setReadOnly(false);
    if (result == 0) {
        // url_ keeps the normalised address that was checked, not the text in the edit.
        url_ = url;
        accept();
        return;
    }
    status_->setText(FillPlaceholder(
        FillPlaceholder(Text(languageId_, "CheckFailed"), u"%s", url), u"%d",
        QString::number(result)));
    address_->setFocus();
}
