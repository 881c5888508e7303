#pragma once

#include "ui/window/PageWidgets.h"

class CskPicture;
class PageHost;
class QCheckBox;
class QComboBox;

// The options page: language, hour of the daily check (hidden) and the start at log-on, stored by
// Save when they differ from what the page was filled with. The main window hides the button
// that opens it, as the original program did.
class OptionsPage : public PageBase {
    Q_OBJECT

public:
    OptionsPage(QWidget* parent, PageHost& host);

    // Fills the lists and the check box from the settings in effect.
    void Fill(int languageId, int checkHour, bool autoStart);
    void Save();
    void ReloadTexts() { ApplyTexts(true); }

    QComboBox* Languages() const { return languages_; }
    QComboBox* Hours() const { return hours_; }
    QCheckBox* AutoStartBox() const { return autoStart_; }

private:
    void ApplyTexts(bool again);

    PageHost& host_;
    CskPicture* languageLabel_;
    CskPicture* hourLabel_;
    CskPicture* autoStartLabel_;
    QComboBox* languages_;
    QComboBox* hours_;
    QCheckBox* autoStart_;
    QPushButton* save_;
    int shownLanguage_ = 9;
    int shownHour_ = 12;
    bool shownAutoStart_ = true;
};
