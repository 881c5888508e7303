/*
 * Lays out the prompt with stretches above and below, so the plain-text notice and the button sit
 * centred, and forwards a click as setServerRequested. SetTexts fills both widgets and uses the
 * notice as the widget's accessible name.
 */
#include "ui/window/ServerPrompt.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

ServerPrompt::ServerPrompt(QWidget* parent)
    : QWidget(parent), notice_(new QLabel(this)), button_(new QPushButton(this)) {
    notice_->setWordWrap(true);
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(notice_);
    layout->addWidget(button_, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(button_, &QPushButton::clicked, this, &ServerPrompt::setServerRequested);
}

void ServerPrompt::SetTexts(const QString& notice, const QString& button) {
    notice_->setText(notice);
    button_->setText(button);
    setAccessibleName(notice);
}

QString ServerPrompt::Notice() const { return notice_->text(); }
