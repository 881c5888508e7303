/*
 * Watches a list's model for changes in download or upgrade status columns and speaks at most one
 * of them per quiet period, through an accessible value-change event. A change while the timer is
 * idle speaks at once and starts the timer. Later changes only overwrite the pending cell, which
 * the timeout speaks.
 */
#include "ui/controls/StatusAnnouncer.h"

#include <QAccessible>

#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/RowTableModel.h"

namespace {
bool IsStatus(CellKind kind) {
    return kind == CellKind::DOWNLOAD_STATUS || kind == CellKind::UPGRADE_STATUS;
}
}  // namespace

StatusAnnouncer::StatusAnnouncer(CBasicListCtrl& list) : QObject(&list), list_(list) {
    quiet_.setSingleShot(true);
    quiet_.setInterval(INTERVAL_MS);
    // Example: changes at 0, 300 and 700 ms speak at 0 ms and, with the 700 ms text, at 1000 ms.
    // With nothing pending at 2000 ms, Announce is not called and the timer stays stopped.
    connect(&quiet_, &QTimer::timeout, this, [this] {
        if (pending_.isValid()) Announce();
    });
    if (RowTableModel* model = list_.RowModelOf())
        connect(model, &QAbstractItemModel::dataChanged, this, &StatusAnnouncer::OnDataChanged);
}

void StatusAnnouncer::OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    const RowTableModel* model = list_.RowModelOf();
    for (int column = topLeft.column(); column <= bottomRight.column(); ++column)
        if (IsStatus(model->Rows().ColumnKind(column))) {
            // Only the bottom row of the changed range is kept.
            pending_ = model->index(bottomRight.row(), column);
            // The first change speaks at once; later ones wait for the quiet time to end.
            if (!quiet_.isActive()) Announce();
            return;
        }
}

void StatusAnnouncer::Announce() {
    const QModelIndex cell = pending_;
    pending_ = QPersistentModelIndex();
    quiet_.start();
    if (!cell.isValid()) return;
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&list_);
    QAccessibleTableInterface* cells = table ? table->tableInterface() : nullptr;
    QAccessibleInterface* target = cells ? cells->cellAt(cell.row(), cell.column()) : nullptr;
    if (!target) return;
    const QString text = cell.data(Qt::DisplayRole).toString();
    QAccessibleValueChangeEvent event(target, text);
    QAccessible::updateAccessibility(&event);
    Q_EMIT announced(text);
}
