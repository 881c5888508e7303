/*
 * Adapts the camera view interface to the terminal: each call from a worker thread copies its
 * arguments into a task posted to MainQueue, so the UpgradePageState and rows_ are touched only on
 * the main thread, in the order the reports came. rows_ mirrors the page's progress rows by MAC
 * key and adds the last notice's numbers and the start and end times from clock_. The callback set
 * with SetNoticeApplied sees a row right after a notice updates it.
 */
#include "cli/TerminalCameraView.h"

#include <algorithm>

#include "cli/MainQueue.h"
#include "discovery/CameraRecord.h"
#include "upgrade/UpgradeNotice.h"

TerminalCameraView::TerminalCameraView(MainQueue& queue, const UpgradeStatusTexts& texts)
    : queue_(queue), state_(texts) {
    clock_.start();
}

// Linear search by MAC; the pointer is good only until rows_ changes through push_back or clear.
TerminalCameraView::UpgradeRow* TerminalCameraView::Find(const QString& key) {
    auto it = std::find_if(rows_.begin(), rows_.end(),
                           [&](const UpgradeRow& row) { return row.key == key; });
    return it == rows_.end() ? nullptr : &*it;
}

const TerminalCameraView::UpgradeRow* TerminalCameraView::FindRow(const QString& key) const {
    // Shares Find's search and hands the row out read-only.
    return const_cast<TerminalCameraView*>(this)->Find(key);
}

void TerminalCameraView::CopyCells(UpgradeRow& row) const {
    const RowModel& cells = state_.ProgressRows();
    // All cells come from the progress row FindProgressRow gives for the key.
    const int index = state_.FindProgressRow(row.key);
    row.name = cells.CellText(index, CellKind::CAMERA_NAME);
    row.model = cells.CellText(index, CellKind::MODEL);
    row.host = cells.CellText(index, CellKind::ADDRESS);
    row.status = cells.CellText(index, CellKind::UPGRADE_STATUS);
    row.finished = state_.IsFinished(index);
}

void TerminalCameraView::ClearCameraLists() {
    // Tasks capture `this`, so the view has to stay alive until the queue has run them.
    queue_.Post([this] {
        state_.ClearCameraLists();
        rows_.clear();
    });
}

void TerminalCameraView::QueueFoundCamera(const CameraRecord& record) {
    // Only the MAC is copied into the task.
    queue_.Post([this, key = record.macAddress] { state_.QueueFoundCamera(key); });
}

void TerminalCameraView::AddUpgradeRow(const CameraRecord& record) {
    // The whole record is copied, since the caller's may be gone when the task runs.
    queue_.Post([this, record] {
        state_.AddUpgradeRow(record);
        // The page gets the record even for a known camera, but rows_ keeps one row per MAC.
        if (Find(record.macAddress)) return;
        UpgradeRow row;
        row.key = record.macAddress;
        // The start time is taken when the task runs on the main thread, not when the worker
        // reported.
        row.startedMs = clock_.elapsed();
        CopyCells(row);
        rows_.push_back(row);
    });
}

void TerminalCameraView::OnUpgradeNotice(const QString& key, int code, int seconds, int percent,
                                         int result) {
    queue_.Post([=, this] {
        state_.OnUpgradeNotice(key, code, seconds, percent, result);
        // Tasks run in posting order, so a notice reported after AddUpgradeRow finds its row;
        // earlier notices reach only the page.
        UpgradeRow* row = Find(key);
        if (!row) return;
        CopyCells(*row);
        row->code = code;
        row->seconds = seconds;
        row->percent = percent;
        row->result = result;
        // Only NOTICE_FINISHED sets the end time, so the upgrade took endedMs - startedMs; a later
        // finished notice moves it.
        if (code == NOTICE_FINISHED) row->endedMs = clock_.elapsed();
        if (applied_) applied_(*row);
    });
}

// Called on the main thread in the exit sequence, before the managers go: reports still queued
// must find them gone.
void TerminalCameraView::Detach() { state_.Detach(); }
