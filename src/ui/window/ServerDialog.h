#pragma once

#include <QDialog>
#include <functional>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

// Asks for the firmware server's address and checks it by fetching its catalogue before it is
// accepted. The check runs on a worker thread: the window stays responsive for the up to 30
// seconds a server that does not answer takes.
class ServerDialog : public QDialog {
    Q_OBJECT

public:
    // Fetches the catalogue below an address; 0 when one arrived (runs on a worker thread).
    using Check = std::function<int(const QString& url)>;

    ServerDialog(QWidget* parent, int languageId, Check check);

    QLineEdit* AddressEdit() const { return address_; }
    QString Status() const;
    // The checked address, after the dialog was accepted.
    QString Url() const { return url_; }

private:
    void StartCheck();
    void OnChecked(const QString& url, int result);

    int languageId_;
    Check check_;
    QLineEdit* address_;
    QLabel* status_;
    QDialogButtonBox* buttons_;
    QString url_;
};
