#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QTimer>

class CBasicListCtrl;

// Tells assistive technology when a status cell of a list changes (an accessible value-change
// event with the new text), at most once per second per list: a download or an upgrade rewrites
// its status every second, and a screen reader that spoke each one would say nothing else.
class StatusAnnouncer : public QObject {
    Q_OBJECT

public:
    static constexpr int INTERVAL_MS = 1000;

    explicit StatusAnnouncer(CBasicListCtrl& list);

Q_SIGNALS:
    // After each event handed to assistive technology (which Qt drops while none listens).
    void announced(const QString& text);

private:
    void OnDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void Announce();

    CBasicListCtrl& list_;
    QPersistentModelIndex pending_;
    QTimer quiet_;
};
