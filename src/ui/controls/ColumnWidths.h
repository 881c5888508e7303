#pragma once

#include <QObject>
#include <QString>
#include <vector>

class CBasicListCtrl;
class SettingsStore;

// What one column of a page list must show in full.
struct ColumnFit {
    ColumnFit(int width, QString sample = QString()) : width(width), sample(std::move(sample)) {}

    int width;       // the column's width as laid out at the normal font size
    QString sample;  // the widest text expected in it, such as "255.255.255.255"
};

// The widths of a page list's columns. A column is as wide as its layout width, its sample in the
// list's font and its header in the header's font, whichever is widest, so that texts fit at any
// font size and in any language; the list scrolls sideways rather than hide a column. Widths the
// user dragged are kept per list in the user's settings and win over the fitted ones.
class ColumnWidths : public QObject {
    Q_OBJECT

public:
    ColumnWidths(CBasicListCtrl& list, std::vector<ColumnFit> fits);

    // Fits every column (after the header texts or the font changed); remembered widths stay.
    void Fit();
    // Takes the widths remembered under `name` and remembers the user's changes from now on.
    void Remember(SettingsStore* settings, const QString& name);

private:
    int Fitted(int column) const;
    void OnSectionResized(int column);

    CBasicListCtrl& list_;
    std::vector<ColumnFit> fits_;
    std::vector<int> remembered_;  // 0: fitted
    SettingsStore* settings_ = nullptr;
    QString name_;
    bool applying_ = false;
};
