/*
 * Turns the camera views' and the upgrade listener's callbacks into history records queued on a
 * HistoryWriter. AddUpgradeRow opens an entry in cameras_ keyed by the camera's MAC address, which
 * later callbacks must pass as their key to be found. OnUpgradeHandedOver marks it handed over and
 * appends a started record, and OnUpgradeStep appends slim step records. Either OnUpgradeFinished
 * (handed-over cameras) or a finished OnUpgradeNotice (the rest) calls End, which appends the end
 * record and drops the entry. camerasInEngine_ counts handed-over cameras per run id, so the
 * writer's run lock is held from a run's first hand-over until the last of them ends.
 */
#include "app/UpgradeRecorder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRandomGenerator>

#include "app/InterruptedUpgrades.h"
#include "discovery/CameraRecord.h"
#include "upgrade/UpgradeNotice.h"

namespace {

// The language of englishTexts_, loaded once at construction, so end records' result texts don't
// follow the language the views reload.
constexpr int ENGLISH = 1033;

// Keeps only the last path component of each image, so the history names files without their
// folders; an empty list gives an empty list.
QStringList FileNames(const QStringList& paths) {
    QStringList names;
    for (const QString& path : paths) names.append(QFileInfo(path).fileName());
    return names;
}

}  // namespace

// The UTC time sorts runs by start second; the 32-bit random part, as hex padded to eight digits
// (0x3f gives 0000003f), keeps runs started in the same second apart.
QString NewHistoryRunId() {
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss-")) +
           QString::number(QRandomGenerator::global()->generate(), 16).rightJustified(8, u'0');
}

UpgradeRecorder::UpgradeRecorder(const QString& storageFolder, const QString& frontEnd)
    : frontEnd_(frontEnd),
      toolVersion_(QCoreApplication::applicationVersion()),
      englishTexts_(LoadUpgradeStatusTexts(ENGLISH)),
      writer_(storageFolder) {
    // Posted rather than run here, so construction doesn't wait on the files; it is queued before
    // any record this object appends.
    writer_.Post([storageFolder](UpgradeHistoryFile& file) {
        RecordInterruptedUpgrades(file, storageFolder);
    });
}

// The body runs while writer_ still exists, so these appends are queued; rows never handed over
// get no record.
UpgradeRecorder::~UpgradeRecorder() {
    std::lock_guard guard(lock_);
    for (const auto& [key, camera] : cameras_) {
        if (!camera.handedOver) continue;
        HistoryRecord record = camera.record;
        record.event = HISTORY_INTERRUPTED;
        record.resultText = INTERRUPTED_TEXT;
        writer_.Append(record);
    }
}

std::vector<HistoryRecord> UpgradeRecorder::LatestRunOutcomes() const {
    std::lock_guard guard(lock_);
    return latestRunOutcomes_;
}

void UpgradeRecorder::LockControls() {
    std::lock_guard guard(lock_);
    // Each identification gets a fresh run id, and the previous run's outcomes are dropped here
    // rather than when they are read.
    runId_ = NewHistoryRunId();
    latestRunOutcomes_.clear();
}

void UpgradeRecorder::AddUpgradeRow(const CameraRecord& camera) {
    std::lock_guard guard(lock_);
    // A row added without a preceding LockControls still gets a run id, made once and reused by
    // later rows.
    if (runId_.isEmpty()) runId_ = NewHistoryRunId();
    HistoryRecord record;
    record.runId = runId_;
    record.frontEnd = frontEnd_;
    record.toolVersion = toolVersion_;
    record.started = QDateTime::currentDateTimeUtc();
    record.mac = camera.macAddress;
    record.name = camera.name;
    record.model = camera.announcedModel;
    record.address = camera.host;
    record.versionBefore = CurrentFirmwareText(camera.firmwareVersion);  // as the page shows it
    // A second row for the same MAC replaces the first and resets handedOver to false.
    cameras_[camera.macAddress] = Camera{record, false};
}

void UpgradeRecorder::OnUpgradeHandedOver(const QString& key, const QStringList& imageFiles) {
    std::lock_guard guard(lock_);
    auto camera = cameras_.find(key);
    if (camera == cameras_.end()) return;
    camera->second.handedOver = true;
    HistoryRecord& record = camera->second.record;
    record.images = FileNames(imageFiles);
    // The post-increment tests the count before this camera, so only a run's first hand-over takes
    // the run lock: two cameras raise it 0 to 1 to 2, and only the first call locks.
    if (camerasInEngine_[record.runId]++ == 0) writer_.HoldRunLock(record.runId);
    HistoryRecord started = record;
    started.event = HISTORY_STARTED;
    writer_.Append(started);
}

void UpgradeRecorder::OnUpgradeStep(const QString& key, UpgradeStep step) {
    std::lock_guard guard(lock_);
    auto camera = cameras_.find(key);
    if (camera == cameras_.end()) return;
    HistoryRecord& known = camera->second.record;
    known.step = UpgradeStepName(step);
    // Step records carry only the identifying fields and the step name; the stored record also
    // keeps the step, which End clears.
    HistoryRecord record;
    record.event = HISTORY_STEP;
    record.runId = known.runId;
    record.frontEnd = known.frontEnd;
    record.toolVersion = known.toolVersion;
    record.started = known.started;
    record.mac = known.mac;
    record.step = known.step;
    writer_.Append(record);
}

void UpgradeRecorder::OnUpgradeFinished(const QString& key, int result, const QString& host,
                                        const QString& versionAfter) {
    std::lock_guard guard(lock_);
    auto camera = cameras_.find(key);
    if (camera == cameras_.end()) return;
    HistoryRecord& record = camera->second.record;
    // newAddress is set only when the camera answered on a host other than the discovered one; an
    // empty host keeps the original.
    if (!host.isEmpty() && host != record.address) record.newAddress = host;
    // A camera answering in CRLF lines leaves the CR on the value.
    record.versionAfter = versionAfter.trimmed();
    End(camera, result);
}

void UpgradeRecorder::OnUpgradeNotice(const QString& key, int code, int, int, int result) {
    // Any other code is progress and is ignored without taking the lock.
    if (code != NOTICE_FINISHED) return;
    std::lock_guard guard(lock_);
    // A camera in the upgrade engine was recorded by OnUpgradeFinished just before; this is how
    // the others end (nothing newer, refused login, failed identification).
    auto camera = cameras_.find(key);
    if (camera == cameras_.end() || camera->second.handedOver) return;
    End(camera, result);
}

void UpgradeRecorder::End(std::map<QString, Camera>::iterator camera, int result) {
    HistoryRecord record = camera->second.record;
    const bool handedOver = camera->second.handedOver;
    // Erased first, so a later callback for the same key finds nothing and returns.
    cameras_.erase(camera);
    record.event = HISTORY_ENDED;
    record.step.clear();
    record.ended = QDateTime::currentDateTimeUtc();
    // Milliseconds from started, so 83250 ms gives 83.25 seconds.
    record.seconds = static_cast<double>(record.started.msecsTo(record.ended)) / 1000.0;
    record.result = result;
    record.resultText = FormatUpgradeStatus(englishTexts_, NOTICE_FINISHED, 0, 100, result);
    writer_.Append(record);
    // An end that arrives after LockControls began another run is written but not listed among the
    // latest outcomes.
    if (record.runId == runId_) latestRunOutcomes_.push_back(record);
    // At zero the counter is removed as well, so camerasInEngine_ holds only runs with cameras
    // still in the engine.
    if (handedOver && --camerasInEngine_[record.runId] == 0) {
        camerasInEngine_.erase(record.runId);
        writer_.ReleaseRunLock(record.runId);
    }
}
