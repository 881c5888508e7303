#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// Laid over the download page's empty list while no firmware server is set: why the list is
// empty, and the button that sets a server ("Set firmware server…").
class ServerPrompt : public QWidget {
    Q_OBJECT

public:
    explicit ServerPrompt(QWidget* parent);

    void SetTexts(const QString& notice, const QString& button);
    QPushButton* Button() const { return button_; }
    QString Notice() const;

Q_SIGNALS:
    void setServerRequested();

private:
    QLabel* notice_;
    QPushButton* button_;
};
