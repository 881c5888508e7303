#pragma once

#include <QString>

// What the pages ask of the main window. GUI thread only: the pages hand their worker-thread
// reports to the GUI thread before they get here.
class PageHost {
public:
    // `Busy`: page switching and the exit wait while it is set; the page buttons are locked.
    virtual void SetBusy(bool busy) = 0;
    // An upgrade run lasts: `Busy` holds and the page buttons stay locked whatever else ends.
    virtual void SetRunActive(bool active) = 0;
    // The last camera of a run has its outcome: the tray sums the run up.
    virtual void NotifyRunFinished(int succeeded, int failed) = 0;
    // The program has begun to end: no new work is started.
    virtual bool ExitRequested() const = 0;
    virtual void SetWaitCursor(bool on) = 0;
    // One-shot main-window timers armed by the pages: 5 (clear Busy), 6 (all downloads done),
    // 8 (new firmware balloon), 9 (disk full balloon).
    virtual void ArmTimer(int id) = 0;
    // Balloon "%s has been downloaded" (timer 7).
    virtual void NotifyDownloaded(const QString& series) = 0;
    virtual int LanguageId() const = 0;
    // A message box over the main window: OK only, or Yes and No (true for Yes).
    virtual bool ShowMessage(const QString& text, bool yesNo) = 0;
    // The options page's Save: every text anew and "LangID"; "AutoCheck"; "AutoStart".
    virtual void ChangeLanguage(int languageId) = 0;
    virtual void SaveCheckHour(int hour) = 0;
    virtual void SaveAutoStart(bool autoStart) = 0;
    // A camera's web page in the user's browser.
    virtual void OpenWebPage(const QString& url) = 0;

protected:
    ~PageHost() = default;
};
