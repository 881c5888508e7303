/*
 * Test doubles for the upgrade code that share one mutex-guarded EventLog. RecordingView turns the
 * manager's view callbacks into log events. FakeCameraControl logs each forget and recheck
 * request, and once a camera's recheck count is reached it calls UpgradeManager back with
 * ReportCameraBack or ReportCameraConflict. ScriptedCamera implements the request layer: it
 * records every call, answers from rules in the order they were added, and can park uploads until
 * a test releases them or make them take time on a given clock. Tests block on the log with
 * WaitFor, or on any condition with the polling WaitUntil.
 */
#include "UpgradeFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/Clock.h"
#include "upgrade/UpgradeManager.h"
#include "upgrade/UpgradeNotice.h"
#include "upgrade/UpgradeThreads.h"

// Each pass checks `done` before the deadline, so a condition that already holds returns true even
// with a zero limit. Once the deadline has passed it returns false without checking again.
bool WaitUntil(const std::function<bool()>& done, int limitMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// additions_ only grows, even across Clear, so WaitFor can tell that something arrived since it
// last looked. Notifying after the lock is released lets woken waiters take the lock at once.
void EventLog::Add(const UpgradeEvent& event) {
    {
        std::lock_guard guard(lock_);
        events_.push_back(event);
        ++additions_;
    }
    changed_.notify_all();
}

// additions_ is left alone and nobody is notified, so a clear never wakes a WaitFor as if an event
// had arrived.
void EventLog::Clear() {
    std::lock_guard guard(lock_);
    events_.clear();
}

// Returns a copy, so Notices, Count and the other readers filter a snapshot without holding the
// lock.
std::vector<UpgradeEvent> EventLog::Events() const {
    std::lock_guard guard(lock_);
    return events_;
}

std::vector<RecordedNotice> EventLog::Notices(const QString& key) const {
    std::vector<RecordedNotice> notices;
    for (const UpgradeEvent& event : Events())
        if (event.kind == UpgradeEvent::Notice && (key.isEmpty() || event.notice.key == key))
            notices.push_back(event.notice);
    return notices;
}

std::vector<RecordedNotice> EventLog::NoticesWithCode(int code) const {
    std::vector<RecordedNotice> notices;
    for (const RecordedNotice& notice : Notices())
        if (notice.code == code) notices.push_back(notice);
    return notices;
}

std::vector<int> EventLog::CodesOtherThanProgress() const {
    std::vector<int> codes;
    for (const RecordedNotice& notice : Notices())
        if (notice.code != NOTICE_PROGRESS) codes.push_back(notice.code);
    return codes;
}

// EXPECT is used rather than ASSERT, so a time-out is recorded as a failure but the function still
// returns. Each of the two waits has its own 30 s limit.
RecordedNotice EventLog::WaitForFinished() const {
    EXPECT_TRUE(WaitFor(
        [](const EventLog& log) { return !log.NoticesWithCode(NOTICE_FINISHED).empty(); }, 30000));
    EXPECT_TRUE(WaitForUpgradeThreads(std::chrono::seconds(30)));
    const auto finished = NoticesWithCode(NOTICE_FINISHED);
    return finished.empty() ? RecordedNotice{} : finished.back();
}

int EventLog::Count(UpgradeEvent::Kind kind) const {
    int count = 0;
    for (const UpgradeEvent& event : Events()) count += event.kind == kind ? 1 : 0;
    return count;
}

bool EventLog::WaitFor(const std::function<bool(const EventLog&)>& done, int limitMs) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (true) {
        size_t seen = 0;
        {
            std::lock_guard guard(lock_);
            seen = additions_;
        }
        // Checked without the lock (it reads the log); a change meanwhile is caught by `seen`.
        if (done(*this)) return true;
        std::unique_lock guard(lock_);
        // Returns false only when the whole-loop deadline passes with no new addition; `done` is
        // not evaluated once more at that point.
        if (!changed_.wait_until(guard, deadline, [&] { return additions_ != seen; })) return false;
    }
}

void RecordingView::OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                    int result) {
    UpgradeEvent event;
    event.notice = {key, code, seconds, percent, result};
    log_.Add(event);
}

void RecordingView::OnAllUpgradesFinished() {
    UpgradeEvent event;
    event.kind = UpgradeEvent::AllFinished;
    log_.Add(event);
}

void FakeCameraControl::SetRechecksUntilBack(const QString& key, int count) {
    std::lock_guard guard(lock_);
    // operator[] creates an entry with Camera's defaults on first use, so the setters work in any
    // order relative to rechecks.
    cameras_[key].rechecksUntilBack = count;
}

void FakeCameraControl::SetReturnAddress(const QString& key, const QString& scheme,
                                         const QString& host, int port) {
    std::lock_guard guard(lock_);
    Camera& camera = cameras_[key];
    camera.scheme = scheme;
    camera.host = host;
    camera.port = port;
    camera.addressSet = true;
}

void FakeCameraControl::SetReportedVersion(const QString& key, const QString& version) {
    std::lock_guard guard(lock_);
    cameras_[key].version = version;
}

void FakeCameraControl::SetBackForReboots(const QString& key, int reboots) {
    std::lock_guard guard(lock_);
    cameras_[key].backForReboots = reboots;
    // Resetting forgets makes the reboot count start from this call.
    cameras_[key].forgets = 0;
}

void FakeCameraControl::SetConflictAfterRechecks(const QString& key, int count) {
    std::lock_guard guard(lock_);
    cameras_[key].conflictAfter = count;
}

bool FakeCameraControl::RemoveCamera(const QString& key) {
    UpgradeEvent event;
    event.kind = UpgradeEvent::Forget;
    event.notice.key = key;
    // The event is logged before lock_ is taken, and the call always reports success.
    log_.Add(event);
    std::lock_guard guard(lock_);
    // A forget starts a new count of rechecks for the camera.
    cameras_[key].rechecksSinceForget = 0;
    ++cameras_[key].forgets;
    return true;
}

bool FakeCameraControl::RecheckCamera(const QString& key) {
    UpgradeEvent event;
    event.kind = UpgradeEvent::Recheck;
    event.notice.key = key;
    log_.Add(event);
    Camera camera;
    {
        std::lock_guard guard(lock_);
        Camera& stored = cameras_[key];
        ++stored.rechecksSinceForget;
        camera = stored;
    }
    // A conflict wins over coming back. Example: with conflictAfter 1, the first recheck after
    // each forget reports a conflict.
    if (camera.conflictAfter >= 0 && camera.rechecksSinceForget >= camera.conflictAfter) {
        manager_.ReportCameraConflict(key);
        return false;
    }
    // -2 means the default count, 2 unless changed, so by default the second recheck after a
    // forget brings the camera back. Any other negative count means never.
    const int needed = camera.rechecksUntilBack == -2 ? defaultRechecks_ : camera.rechecksUntilBack;
    if (needed < 0 || camera.rechecksSinceForget < needed) return false;
    // Example: with backForReboots 1 the camera returns after the first forget (forgets 1) but not
    // after the second (forgets 2).
    if (camera.backForReboots >= 0 && camera.forgets > camera.backForReboots) return false;
    if (camera.addressSet)
        manager_.ReportCameraBack(key, camera.scheme, camera.host, camera.port, camera.version);
    else
        manager_.ReportCameraBack(key, QStringLiteral("http"), key, 80, camera.version);
    return true;
}

void ScriptedCamera::On(const QString& urlPart, int result, const QString& answer) {
    OnNext(urlPart, -1, result, answer);
}

void ScriptedCamera::OnNext(const QString& urlPart, int times, int result, const QString& answer) {
    std::lock_guard guard(lock_);
    rules_.push_back({-1, urlPart, times, {result, answer}});
}

void ScriptedCamera::OnCall(CameraCall::Kind kind, const QString& urlPart, int times, int result,
                            const QString& answer) {
    std::lock_guard guard(lock_);
    rules_.push_back({kind, urlPart, times, {result, answer}});
}

void ScriptedCamera::HoldUploads(bool hold) {
    std::lock_guard guard(lock_);
    holdUploads_ = hold;
}

// Each released entry frees at most one held upload, the first whose URL contains it. A release
// made before an upload starts waiting stays pending and frees a later one.
void ScriptedCamera::Release(const QString& urlPart) {
    {
        std::lock_guard guard(lock_);
        releasedUrls_.append(urlPart);
    }
    released_.notify_all();
}

int ScriptedCamera::HeldUploads() const {
    std::lock_guard guard(lock_);
    return heldUploads_;
}

void ScriptedCamera::SetUploadDuration(IClock* clock, uint32_t ms) {
    std::lock_guard guard(lock_);
    uploadClock_ = clock;
    uploadMs_ = ms;
}

std::vector<CameraCall> ScriptedCamera::Calls() const {
    std::lock_guard guard(lock_);
    return calls_;
}

std::vector<CameraCall> ScriptedCamera::CallsTo(const QString& urlPart) const {
    std::vector<CameraCall> matching;
    for (const CameraCall& call : Calls())
        if (call.url.contains(urlPart)) matching.push_back(call);
    return matching;
}

void ScriptedCamera::WhenCalled(const QString& urlPart, std::function<void()> action) {
    std::lock_guard guard(lock_);
    actions_.emplace_back(urlPart, std::move(action));
}

// Matching actions are copied under the lock and run without it, so an action may call back into
// this camera without deadlocking. The call itself is recorded only after the actions have run.
int ScriptedCamera::Answer(const CameraCall& call, QString& answer, const QString& defaultAnswer) {
    std::vector<std::function<void()>> actions;
    {
        std::lock_guard guard(lock_);
        for (const auto& [urlPart, action] : actions_)
            if (call.url.contains(urlPart)) actions.push_back(action);
    }
    for (const auto& action : actions) action();
    std::lock_guard guard(lock_);
    calls_.push_back(call);
    // Example: after OnNext("x", 1, 401) and then On("x", 0), the first call gets 401 and uses
    // that rule up, and the second skips it and gets 0.
    for (Rule& rule : rules_) {
        if (rule.timesLeft == 0 || !call.url.contains(rule.urlPart)) continue;
        if (rule.kind >= 0 && rule.kind != call.kind) continue;
        // Negative counts are never decremented, so such a rule answers forever; a rule at 0 is
        // skipped at the top of the loop.
        if (rule.timesLeft > 0) --rule.timesLeft;
        // Like the real operations: the answer only replaces the target on success.
        if (rule.reply.result == 0) answer = rule.reply.answer;
        return rule.reply.result;
    }
    answer = defaultAnswer;
    return 0;
}

void ScriptedCamera::WaitForRelease(const QString& url) {
    IClock* clock = nullptr;
    uint32_t ms = 0;
    {
        // Clock and duration are copied under the lock so that the sleep below runs without it.
        std::unique_lock guard(lock_);
        clock = uploadClock_;
        ms = uploadMs_;
        if (holdUploads_) {
            ++heldUploads_;
            // The predicate consumes the released entry it matches. After 60 s the wait ends
            // anyway and the upload proceeds.
            released_.wait_for(guard, std::chrono::seconds(60), [&] {
                for (qsizetype i = 0; i < releasedUrls_.size(); ++i) {
                    if (!url.contains(releasedUrls_[i])) continue;
                    releasedUrls_.removeAt(i);
                    return true;
                }
                return false;
            });
            --heldUploads_;
        }
    }
    if (clock != nullptr) clock->SleepMs(ms);
}

// The last flag is ignored by the fake.
int ScriptedCamera::Fetch(int timeoutMs, const QString& userName, const QString& password,
                          const QString& url, QString& answer, bool) {
    return Answer({CameraCall::Fetch, url, timeoutMs, userName, password, {}, {}, {}}, answer, {});
}

int ScriptedCamera::PostForm(const QString& userName, const QString& password, const QString& url,
                             const QString& formData, int timeoutMs, QString& answer, bool) {
    return Answer({CameraCall::PostForm, url, timeoutMs, userName, password, formData, {}, {}},
                  answer, {});
}

int ScriptedCamera::UploadFirmwareImage(const QString& userName, const QString& password,
                                        const QString& url, const QString& imagePath,
                                        QString& answer) {
    // The wait comes before Answer, so a held upload appears in Calls() only once it is released.
    WaitForRelease(url);
    return Answer({CameraCall::FirmwareImage, url, 0, userName, password, {}, imagePath, {}},
                  answer, {});
}

int ScriptedCamera::UploadNamedImage(const QString& userName, const QString& password,
                                     const QString& url, const QString& imagePath,
                                     const QString& partName, QString& answer) {
    WaitForRelease(url);
    return Answer({CameraCall::NamedImage, url, 0, userName, password, {}, imagePath, partName},
                  answer, {});
}

int ScriptedCamera::UploadConfiguration(const QString& userName, const QString& password,
                                        const QString& url, const QString& configText,
                                        QString& answer) {
    // Configuration uploads answer "statusCode=0" by default instead of an empty answer.
    return Answer({CameraCall::Configuration, url, 0, userName, password, configText, {}, {}},
                  answer, QStringLiteral("statusCode=0"));
}
