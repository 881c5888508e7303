#pragma once

#include <QString>
#include <QStringList>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "camera/CameraView.h"
#include "camera/UpgradeCameraControl.h"
#include "upgrade/UpgradeRequests.h"

class IClock;
class UpgradeManager;

// Polls `done` every 2 ms of real time, at most `limitMs`.
bool WaitUntil(const std::function<bool()>& done, int limitMs = 10000);

struct RecordedNotice {
    QString key;
    int code = 0;
    int seconds = 0;
    int percent = 0;
    int result = 0;
};

// Records every event in arrival order: notices, "all finished", forget and recheck requests.
struct UpgradeEvent {
    enum Kind { Notice, AllFinished, Forget, Recheck } kind = Notice;
    RecordedNotice notice;  // key only for Forget and Recheck
};

class EventLog {
public:
    void Add(const UpgradeEvent& event);
    void Clear();
    std::vector<UpgradeEvent> Events() const;
    std::vector<RecordedNotice> Notices(const QString& key = {}) const;
    int Count(UpgradeEvent::Kind kind) const;
    // Blocks (real time, bounded) until `done` holds for the log.
    bool WaitFor(const std::function<bool(const EventLog&)>& done, int limitMs = 20000) const;
    std::vector<RecordedNotice> NoticesWithCode(int code) const;
    // Codes of every notice but the progress ones, in order.
    std::vector<int> CodesOtherThanProgress() const;
    // Waits for the first final notice and for every upgrade thread to end; returns the last
    // final notice (an empty one after a time-out, which the wait reports as a test failure).
    RecordedNotice WaitForFinished() const;

private:
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::vector<UpgradeEvent> events_;
    size_t additions_ = 0;
};

class RecordingView : public CCameraView {
public:
    explicit RecordingView(EventLog& log) : log_(log) {}
    void ClearCameraLists() override {}
    void QueueFoundCamera(const CameraRecord&) override {}
    void AddUpgradeRow(const CameraRecord&) override {}
    void OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                         int result) override;
    void ShowBusyAnimation(bool) override {}
    void LockControls() override {}
    void OnAllUpgradesFinished() override;
    void ReloadTexts(int) override {}
    void Detach() override {}

private:
    EventLog& log_;
};

// Camera control that counts a camera as back after `rechecksUntilBack` rechecks since it was
// forgotten (never when negative). It reports the camera on the address set for it, by default
// "http", host = key, port 80, with the firmware version set for it (default "2.0.0").
class FakeCameraControl : public UpgradeCameraControl {
public:
    FakeCameraControl(UpgradeManager& manager, EventLog& log) : manager_(manager), log_(log) {}
    void SetRechecksUntilBack(const QString& key, int count);
    void SetDefaultRechecksUntilBack(int count) { defaultRechecks_ = count; }
    void SetReturnAddress(const QString& key, const QString& scheme, const QString& host, int port);
    void SetReportedVersion(const QString& key, const QString& version);
    // The camera comes back after its first `reboots` reboots only (never after later ones).
    void SetBackForReboots(const QString& key, int reboots);
    // From the `count`th recheck after each forget on, a second address claims the camera: the
    // recheck reports a conflict instead (never when negative).
    void SetConflictAfterRechecks(const QString& key, int count);
    bool RemoveCamera(const QString& key) override;
    bool RecheckCamera(const QString& key) override;

private:
    struct Camera {
        int rechecksUntilBack = -2;  // -2: use the default
        int rechecksSinceForget = 0;
        QString scheme = QStringLiteral("http");
        QString host = QStringLiteral("127.0.0.1");
        int port = 80;
        bool addressSet = false;
        QString version = QStringLiteral("2.0.0");
        int forgets = 0;
        int backForReboots = -1;  // -1: every time
        int conflictAfter = -1;
    };
    UpgradeManager& manager_;
    EventLog& log_;
    std::mutex lock_;
    std::map<QString, Camera> cameras_;
    int defaultRechecks_ = 2;
};

// One request the procedures made.
struct CameraCall {
    enum Kind { Fetch, PostForm, FirmwareImage, NamedImage, Configuration } kind = Fetch;
    QString url;
    int timeoutMs = 0;
    QString userName;
    QString password;
    QString payload;   // form data or configuration text
    QString path;      // image path
    QString partName;  // named image only
};

// Answers the procedures' requests from rules; records every call. Uploads can be held until
// released so that tests control when an upload phase ends.
class ScriptedCamera : public UpgradeRequests {
public:
    struct Reply {
        int result = 0;
        QString answer;
    };
    // The first rule whose text is contained in the URL (and whose kind matches, when given)
    // answers; the default is 0 with an empty answer ("statusCode=0" for configuration uploads).
    void On(const QString& urlPart, int result, const QString& answer = {});
    // Answers the next `times` calls to matching URLs, then falls back to later rules.
    void OnNext(const QString& urlPart, int times, int result, const QString& answer = {});
    void OnCall(CameraCall::Kind kind, const QString& urlPart, int times, int result,
                const QString& answer = {});
    // Runs `action` (without the camera's lock) when a call to a matching URL arrives, before it
    // is answered: something that happens while the camera is being asked.
    void WhenCalled(const QString& urlPart, std::function<void()> action);
    // Uploads wait (real time, at most 60 s) until Release is called for a URL part they contain.
    void HoldUploads(bool hold);
    void Release(const QString& urlPart);
    int HeldUploads() const;
    // Every upload takes this many milliseconds of the given clock.
    void SetUploadDuration(IClock* clock, uint32_t ms);

    std::vector<CameraCall> Calls() const;
    std::vector<CameraCall> CallsTo(const QString& urlPart) const;

    int Fetch(int timeoutMs, const QString& userName, const QString& password, const QString& url,
              QString& answer, bool limitWholeRequest) override;
    int PostForm(const QString& userName, const QString& password, const QString& url,
                 const QString& formData, int timeoutMs, QString& answer,
                 bool limitWholeRequest) override;
    int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                            const QString& imagePath, QString& answer) override;
    int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                         const QString& imagePath, const QString& partName,
                         QString& answer) override;
    int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                            const QString& configText, QString& answer) override;

private:
    struct Rule {
        int kind = -1;  // -1: any
        QString urlPart;
        int timesLeft = -1;  // -1: always
        Reply reply;
    };
    int Answer(const CameraCall& call, QString& answer, const QString& defaultAnswer);
    void WaitForRelease(const QString& url);

    mutable std::mutex lock_;
    std::condition_variable released_;
    std::vector<Rule> rules_;
    std::vector<std::pair<QString, std::function<void()>>> actions_;
    std::vector<CameraCall> calls_;
    QStringList releasedUrls_;
    bool holdUploads_ = false;
    int heldUploads_ = 0;
    IClock* uploadClock_ = nullptr;
    uint32_t uploadMs_ = 0;
};
