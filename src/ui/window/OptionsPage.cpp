/*
 * Builds the options page's labels, lists, check box and Save button from the current language's
 * layout file and fills them from the settings in effect. On Save it passes to the host only the
 * values that differ from what was last filled or saved.
 */
#include "ui/window/OptionsPage.h"

#include <QCheckBox>
#include <QComboBox>

#include "app/LayoutTexts.h"
#include "ui/controls/CskPicture.h"
#include "ui/window/PageHost.h"

namespace {
const QString STYLE = QStringLiteral("OptionPage.Style");
constexpr int FALLBACK_HOUR_INDEX = 12;
}  // namespace

OptionsPage::OptionsPage(QWidget* parent, PageHost& host)
    : PageBase(parent),
      host_(host),
      languageLabel_(MakePageLabel(this, Qt::black)),
      hourLabel_(MakePageLabel(this, Qt::black)),
      autoStartLabel_(MakePageLabel(this, Qt::black)),
      languages_(new QComboBox(this)),
      hours_(new QComboBox(this)),
      autoStart_(new QCheckBox(this)),
      save_(new QPushButton(this)) {
    // This is the first placement; ReloadTexts passes true later. The hour row stays hidden, but
    // Fill still fills it and Save still reads it.
    ApplyTexts(false);
    hourLabel_->hide();
    hours_->hide();
    connect(save_, &QPushButton::clicked, this, &OptionsPage::Save);
}

void OptionsPage::ApplyTexts(bool again) {
    const QString path = LayoutFilePath(host_.LanguageId());
    // The labels come first because the accessible names below read the texts these calls load.
    ApplyPageLabel(*languageLabel_, path, STYLE, QStringLiteral("LangLabel"), again);
    ApplyPageLabel(*hourLabel_, path, STYLE, QStringLiteral("CheckTimeLabel"), again);
    ApplyPageLabel(*autoStartLabel_, path, STYLE, QStringLiteral("AutoStartLabel"), again);
    PlaceByStyle(*save_, path, STYLE, QStringLiteral("SaveButton"));
    PlaceByStyle(*languages_, path, STYLE, QStringLiteral("LangComboBox"));
    PlaceByStyle(*hours_, path, STYLE, QStringLiteral("CheckTimeComboBox"));
    PlaceByStyle(*autoStart_, path, STYLE, QStringLiteral("AutoStartCheckBox"));
    // The boxes stand beside their labels: a screen reader names them by those labels.
    languages_->setAccessibleName(languageLabel_->Style().text);
    hours_->setAccessibleName(hourLabel_->Style().text);
    autoStart_->setAccessibleName(autoStartLabel_->Style().text);
}

void OptionsPage::Fill(int languageId, int checkHour, bool autoStart) {
    const QString path = LayoutFilePath(host_.LanguageId());
    const QString section = QStringLiteral("Language");
    // Each item keeps the language id as its data, and its caption comes from the page's Language
    // section.
    languages_->clear();
    for (const auto& [key, id] : {std::pair{"EN", 9}, {"CH", 1028}, {"CN", 2052}})
        languages_->addItem(PageText(path, section, QLatin1String(key)), id);
    shownLanguage_ = languageId;
    // An id that is not in the list makes findData return -1, so the first item, id 9, is shown.
    languages_->setCurrentIndex(std::max(0, languages_->findData(languageId)));

    hours_->clear();
    shownHour_ = checkHour;
    // Each item shows a zero-padded hour, so 7 appears as "07:00", and keeps the hour as its data.
    for (int hour = 0; hour < 24; ++hour)
        hours_->addItem(QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0')), hour);
    const int hourIndex = hours_->findData(checkHour);
    // An hour outside 0..23, such as 30, selects index 12, which is "12:00".
    hours_->setCurrentIndex(hourIndex >= 0 ? hourIndex : FALLBACK_HOUR_INDEX);

    shownAutoStart_ = autoStart;
    autoStart_->setChecked(autoStart);
}

// Each control is compared with the value last shown or saved, and that value is updated after the
// host call, so a second Save without edits calls nothing.
void OptionsPage::Save() {
    const int language = languages_->currentData().toInt();
    if (language != shownLanguage_) {
        host_.ChangeLanguage(language);
        shownLanguage_ = language;
    }
    const int hour = hours_->currentData().toInt();
    if (hour != shownHour_) {
        host_.SaveCheckHour(hour);
        shownHour_ = hour;
    }
    if (autoStart_->isChecked() != shownAutoStart_) {
        host_.SaveAutoStart(autoStart_->isChecked());
        shownAutoStart_ = autoStart_->isChecked();
    }
}
