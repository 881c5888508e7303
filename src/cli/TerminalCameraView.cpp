#include "cli/TerminalCameraView.h"

#include <algorithm>

#include "cli/MainQueue.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "upgrade/UpgradeNotice.h"

TerminalCameraView::TerminalCameraView(MainQueue& queue, const UpgradeStatusTexts& texts)
    : queue_(queue), texts_(texts) {
    clock_.start();
}

TerminalCameraView::UpgradeRow* TerminalCameraView::Find(const QString& key) {
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const UpgradeRow& row) { return row.key == key; });
    return it == rows_.end() ? nullptr : &*it;
}

const TerminalCameraView::UpgradeRow* TerminalCameraView::FindRow(const QString& key) const {
    return const_cast<TerminalCameraView*>(this)->Find(key);
}

void TerminalCameraView::ClearCameraLists() {
    queue_.Post([this] {
        foundKeys_.clear();
        rows_.clear();
    });
}

void TerminalCameraView::QueueFoundCamera(const CameraRecord& record) {
    queue_.Post([this, key = record.macAddress] {
        if (!foundKeys_.contains(key)) foundKeys_.append(key);
    });
}

void TerminalCameraView::AddUpgradeRow(const CameraRecord& record) {
    UpgradeRow row;
    row.key = record.macAddress;
    row.name = record.name;
    row.model = record.announcedModel;
    row.host = record.host;
    queue_.Post([this, row]() mutable {
        if (Find(row.key)) return;
        row.startedMs = clock_.elapsed();
        rows_.push_back(row);
    });
}

void TerminalCameraView::OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                         int result) {
    queue_.Post([=, this] { ApplyNotice(key, code, seconds, percent, result); });
}

void TerminalCameraView::ApplyNotice(const QString& key, int code, int seconds, int percent,
                                     int result) {
    UpgradeRow* row = Find(key);
    if (!row) return;
    row->status = FormatUpgradeStatus(texts_, code, seconds, percent, result);
    row->code = code;
    row->seconds = seconds;
    row->percent = percent;
    row->result = result;
    if (code == NOTICE_FINISHED) {
        // The camera may have come back with a new address.
        CameraRecord stored;
        if (result == 0 && cameras_ && cameras_->FindCamera(key, &stored)) {
            row->name = stored.name;
            row->host = stored.host;
        }
        row->finished = true;
        row->endedMs = clock_.elapsed();
    }
    if (applied_) applied_(*row);
}

void TerminalCameraView::Detach() { cameras_ = nullptr; }
