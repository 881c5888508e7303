/*
 * Keeps the two lists of the upgrade page as RowModels: the found cameras, and the cameras being
 * upgraded. Found keys are queued and listed one per ShowNextQueuedCamera call, using the camera
 * list and the firmware library. Upgrade notices write progress statuses and keep each camera's
 * final result. HandOverCredentials sends the rows' ticks and passwords to the camera control.
 * BeginRun and EndRunIfComplete bracket a run, and Summary counts its results. Any of the attached
 * pointers may be null, and the calls that need one then do nothing.
 */
#include "app/UpgradePageState.h"

#include <algorithm>

#include "app/PageLinks.h"
#include "camera/CameraControl.h"
#include "discovery/CameraCertificates.h"
#include "discovery/CameraList.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraRecord.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeNotice.h"

namespace {

// Cell texts of the tick state and of the hidden finished flag.
const QString ONE = QStringLiteral("1");
const QString ZERO = QStringLiteral("0");

}  // namespace

UpgradePageState::UpgradePageState(const UpgradeStatusTexts& texts)
    : texts_(texts),
      cameraRows_({CellKind::CHECK_STATE, CellKind::NUMBER, CellKind::CAMERA_NAME, CellKind::MODEL,
                   CellKind::ADDRESS, CellKind::CURRENT_FIRMWARE, CellKind::LATEST_FIRMWARE,
                   CellKind::PASSWORD}),
      progressRows_({CellKind::NUMBER, CellKind::CAMERA_NAME, CellKind::MODEL, CellKind::ADDRESS,
                     CellKind::UPGRADE_STATUS}) {}

// Rewrites the conflict notes in the new language. Only ShowConflict writes a note, so a non-empty
// note marks a row in conflict.
void UpgradePageState::SetTexts(const UpgradeStatusTexts& texts) {
    texts_ = texts;
    for (int row = 0; row < cameraRows_.RowCount(); ++row)
        if (!cameraRows_.PasswordNote(row).isEmpty()) ShowConflict(row, true);
}

void UpgradePageState::Attach(CameraList* cameras, FirmwareQueries* firmware,
                              CameraControl* control) {
    cameras_ = cameras;
    firmware_ = firmware;
    control_ = control;
}

// Negative when the key is not listed, as the callers check.
int UpgradePageState::FindCameraRow(const QString& key) const {
    return cameraRows_.FindRow(CellKind::CAMERA_KEY, key);
}

int UpgradePageState::FindProgressRow(const QString& key) const {
    return progressRows_.FindRow(CellKind::CAMERA_KEY, key);
}

bool UpgradePageState::IsFinished(int progressRow) const {
    return progressRows_.CellText(progressRow, CellKind::FINISHED) == ONE;
}

void UpgradePageState::ClearCameraLists() {
    cameraRows_.ClearRows();
    // A run's rows stay until every camera of it has its outcome.
    if (!runActive_) progressRows_.ClearRows();
}

// queuedKeys_ makes the duplicate check a set look-up. A key can be queued again once it has been
// taken off the queue.
void UpgradePageState::QueueFoundCamera(const QString& key) {
    // A key waiting already would be skipped when its turn came.
    if (!queuedKeys_.contains(key)) {
        queuedKeys_.insert(key);
        queue_.push_back(key);
    }
}

// The newest version stored for hardware version "V2", else for "V1"; versions come in ascending
// text order.
QString UpgradePageState::LatestStoredFirmware(const QString& modelText,
                                               const QString& productName) const {
    // Without a firmware library the cell stays empty, and nothing is cached.
    if (!firmware_) return QString();
    // An empty answer is cached too, so a model without stored firmware is not looked up again
    // until the queue drains.
    const auto known = latestByModel_.find({modelText, productName});
    if (known != latestByModel_.end()) return known->second;
    // The V1 versions are read only when no V2 version is stored.
    QStringList versions = firmware_->StoredVersions(modelText, QStringLiteral("V2"), productName);
    if (versions.isEmpty())
        versions = firmware_->StoredVersions(modelText, QStringLiteral("V1"), productName);
    const QString latest = versions.isEmpty() ? QString() : versions.last();
    latestByModel_.emplace(std::make_pair(modelText, productName), latest);
    return latest;
}

// Returns true even when the camera was missing or already listed, so a caller looping until false
// drains the whole queue.
bool UpgradePageState::ShowNextQueuedCamera() {
    if (queue_.empty()) {
        latestByModel_.clear();  // the library may change before the next cameras come
        return false;
    }
    const QString key = queue_.front();
    queue_.pop_front();
    queuedKeys_.remove(key);
    CameraRecord record;
    // A key no longer in the camera list is dropped without a row.
    if (!cameras_ || !cameras_->FindCamera(key, &record)) return true;
    const QString modelText = ListedModel(record.announcedModel);
    // The stored record takes the listed model too: the upgrade looks firmware up by it.
    if (modelText != record.announcedModel)
        cameras_->UpdateCamera(key,
                               [&](CameraRecord& stored) { stored.announcedModel = modelText; });
    // A listed row is not updated, except by a conflict: a second address claimed the camera's
    // MAC address, and the user must see that its upgrade cannot go ahead.
    const int listed = FindCameraRow(key);
    if (listed >= 0) {
        if (record.addressConflict) ShowConflict(listed, true);
        return true;
    }
    const QString latest = LatestStoredFirmware(modelText, record.model);

    // The number is counted before the append, so the third row gets "3".
    const int row = cameraRows_.AppendRow({
        {CellKind::CHECK_STATE, record.selected ? ONE : ZERO},
        {CellKind::NUMBER, QString::number(cameraRows_.RowCount() + 1)},
        {CellKind::CAMERA_NAME, record.name},
        {CellKind::MODEL, modelText},
        {CellKind::ADDRESS, record.host},
        {CellKind::CURRENT_FIRMWARE, CurrentFirmwareText(record.firmwareVersion)},
        {CellKind::LATEST_FIRMWARE, latest},
        {CellKind::PASSWORD, record.password},
        {CellKind::CAMERA_KEY, key},
        {CellKind::USER_NAME, record.userName},
    });
    // With a fixed password, SetCameraPassword ignores typing, and the hand-over uses the stored
    // user name.
    cameraRows_.SetPasswordFixed(row, record.cgiReachable);
    // Also clears a note left from an earlier conflict.
    ShowConflict(row, record.addressConflict);
    return true;
}

// No credentials go to a camera in conflict, so its password cell holds the conflict instead.
void UpgradePageState::ShowConflict(int cameraRow, bool conflict) {
    cameraRows_.SetPasswordNote(cameraRow, conflict ? texts_.addressConflict : QString());
}

void UpgradePageState::AddUpgradeRow(const CameraRecord& record) {
    // Progress rows are keyed by MAC address, so a second row for the same camera is not added.
    if (FindProgressRow(record.macAddress) >= 0) return;
    progressRows_.AppendRow({
        {CellKind::NUMBER, QString::number(progressRows_.RowCount() + 1)},
        {CellKind::CAMERA_NAME, record.name},
        {CellKind::MODEL, record.announcedModel},
        {CellKind::ADDRESS, record.host},
        {CellKind::UPGRADE_STATUS, QString()},
        {CellKind::CAMERA_KEY, record.macAddress},
        {CellKind::FINISHED, ZERO},
    });
}

void UpgradePageState::OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                       int result) {
    // A notice for a camera without a progress row is ignored.
    const int row = FindProgressRow(key);
    if (row < 0) return;
    progressRows_.SetCell(row, CellKind::UPGRADE_STATUS,
                          FormatUpgradeStatus(texts_, code, seconds, percent, result));
    // Only the final notice records a result. Later final notices for a key overwrite it, so the
    // summary counts each camera once.
    if (code != NOTICE_FINISHED) return;
    runResults_[key] = result;
    // The credentials were refused: the password cell takes a new one (a new password is a new
    // login; the refused one is not sent again).
    if (result == HTTP_UNAUTHORIZED) {
        // Unfixing and emptying the cell lets the user type a new password, since
        // SetCameraPassword writes only to cells that are not fixed.
        const int cameraRow = FindCameraRow(key);
        if (cameraRow >= 0 && cameraRows_.IsPasswordFixed(cameraRow)) {
            cameraRows_.SetPasswordFixed(cameraRow, false);
            cameraRows_.SetCell(cameraRow, CellKind::PASSWORD, QString());
        }
    }
    // The camera may have come back with a new address.
    CameraRecord stored;
    // Only result 0 refreshes the name and address from the stored record.
    if (result == 0 && cameras_ && cameras_->FindCamera(key, &stored)) {
        progressRows_.SetCell(row, CellKind::CAMERA_NAME, stored.name);
        progressRows_.SetCell(row, CellKind::ADDRESS, stored.host);
    }
    // Set last: EndRunIfComplete and OpenProgressRow read this flag.
    progressRows_.SetCell(row, CellKind::FINISHED, ONE);
}

void UpgradePageState::SetCameraPassword(int row, const QString& password) {
    if (!cameraRows_.IsPasswordFixed(row)) cameraRows_.SetCell(row, CellKind::PASSWORD, password);
}

void UpgradePageState::SelectAll() {
    for (int row = 0; row < cameraRows_.RowCount(); ++row) cameraRows_.SetChecked(row, true);
}

void UpgradePageState::CancelAll() {
    for (int row = 0; row < cameraRows_.RowCount(); ++row) cameraRows_.SetChecked(row, false);
}

// Every listed row goes to the control, ticked or not, with its tick. A ticked row counts as
// missing a password only when it is empty and the row shows no conflict note.
UpgradePageState::HandOver UpgradePageState::HandOverCredentials(const QString& userName) {
    HandOver handOver;
    QStringList selectedModels;
    QStringList listed;
    for (int row = 0; row < cameraRows_.RowCount(); ++row) {
        const QString key = cameraRows_.CellText(row, CellKind::CAMERA_KEY);
        const QString password = cameraRows_.CellText(row, CellKind::PASSWORD);
        const bool checked = cameraRows_.IsChecked(row);
        const QString user = cameraRows_.IsPasswordFixed(row)
                                 ? cameraRows_.CellText(row, CellKind::USER_NAME)
                                 : userName;
        if (control_) control_->SetCameraCredentials(key, user, password, checked);
        listed.append(key);
        if (!checked) continue;
        handOver.anySelected = true;
        handOver.cameras.append({key, user, password});
        selectedModels.append(cameraRows_.CellText(row, CellKind::MODEL));
        // A camera in conflict ends as such without any password.
        if (password.isEmpty() && cameraRows_.PasswordNote(row).isEmpty())
            handOver.missingPassword.append(key);
    }
    // A camera found after the list was drawn has not been seen by the user: it stays out.
    if (control_ && cameras_)
        for (const QString& key : cameras_->OrderKeys())
            if (!listed.contains(key)) control_->SetCameraCredentials(key, QString(), QString(), false);
    // The estimate is based on the ticked rows' models only.
    handOver.minutes = EstimatedUpgradeMinutes(selectedModels);
    return handOver;
}

// Clears the previous run's rows and results even if that run was still active.
void UpgradePageState::BeginRun() {
    progressRows_.ClearRows();
    runResults_.clear();
    runActive_ = true;
}

// A run with no progress row ends on the first call. Later calls return false because runActive_
// is then false.
bool UpgradePageState::EndRunIfComplete() {
    if (!runActive_) return false;
    for (int row = 0; row < progressRows_.RowCount(); ++row)
        if (!IsFinished(row)) return false;
    runActive_ = false;
    return true;
}

UpgradePageState::RunSummary UpgradePageState::Summary() const {
    RunSummary summary;
    for (const auto& [key, result] : runResults_)
        ++(UpgradeSucceeded(result) ? summary.succeeded : summary.failed);
    return summary;
}

UpgradePageState::RowOpening UpgradePageState::OpenProgressRow(int row, QString& webUrl,
                                                               CertificateChange* change) const {
    if (row < 0 || row >= progressRows_.RowCount()) return RowOpening::NOTHING;
    // A row not yet finished, or no camera list attached, both give STILL_UPGRADING.
    if (!IsFinished(row) || !cameras_) return RowOpening::STILL_UPGRADING;
    const QString key = progressRows_.CellText(row, CellKind::CAMERA_KEY);
    CameraCertificates* certificates = control_ ? control_->Certificates() : nullptr;
    // A pending offered certificate takes precedence over the web page. `change` may be null, and
    // then only the kind is returned.
    if (certificates && !certificates->Offered(key).isEmpty()) {
        if (change)
            *change = {key, QString::fromLatin1(certificates->Pinned(key)),
                       QString::fromLatin1(certificates->Offered(key))};
        return RowOpening::CERTIFICATE_CHANGED;
    }
    CameraRecord stored;
    // A camera that left the list since its upgrade opens nothing.
    if (!cameras_->FindCamera(key, &stored)) return RowOpening::NOTHING;
    webUrl = BuildWebUrl(stored);
    return RowOpening::WEB_PAGE;
}

bool UpgradePageState::TrustCertificate(const QString& camera) {
    CameraCertificates* certificates = control_ ? control_->Certificates() : nullptr;
    return certificates && certificates->TrustOffered(camera);
}

void UpgradePageState::Sort(RowModel& rows, int column) {
    // The flag is shared by both lists, so clicking the camera list and then the progress list
    // sorts the first ascending and the second descending.
    sortDescending_ = !sortDescending_;
    rows.Sort(column, !sortDescending_);
    rows.Renumber();
}
