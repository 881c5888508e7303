#include "ui/controls/ColumnWidths.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <algorithm>

#include "app/Settings.h"
#include "ui/controls/CBasicListCtrl.h"
#include "ui/controls/CHeaderCtrlEx.h"

namespace {
// The cell's own margins and the focus frame on both sides.
constexpr int CELL_PADDING = 16;
constexpr int HEADER_PADDING = 12;  // the 5-pixel text indent and a little air
}  // namespace

ColumnWidths::ColumnWidths(CBasicListCtrl& list, std::vector<ColumnFit> fits)
    : QObject(&list), list_(list), fits_(std::move(fits)), remembered_(fits_.size(), 0) {
    connect(list_.horizontalHeader(), &QHeaderView::sectionResized, this,
            [this](int column, int, int) { OnSectionResized(column); });
    Fit();
}

int ColumnWidths::Fitted(int column) const {
    const ColumnFit& fit = fits_[column];
    int width = fit.width;
    if (!fit.sample.isEmpty())
        width = std::max(width, list_.fontMetrics().horizontalAdvance(fit.sample) + CELL_PADDING);
    const QString header =
        list_.model() ? list_.model()->headerData(column, Qt::Horizontal).toString() : QString();
    // A multi-line header wraps at its blanks onto its two lines: its widest word must fit, and
    // half of each line; a single-line header needs each line whole.
    const QFontMetrics metrics(list_.Header()->HeaderFont());
    const bool wraps = list_.Header()->IsMultiLine();
    for (const QString& line : header.split(u'\n')) {
        int needed = metrics.horizontalAdvance(line);
        if (wraps) {
            needed = (needed + 1) / 2;
            for (const QString& word : line.split(u' ', Qt::SkipEmptyParts))
                needed = std::max(needed, metrics.horizontalAdvance(word));
        }
        width = std::max(width, needed + HEADER_PADDING);
    }
    return width;
}

void ColumnWidths::Fit() {
    applying_ = true;
    for (size_t column = 0; column < fits_.size(); ++column) {
        const int c = static_cast<int>(column);
        list_.setColumnWidth(c, remembered_[column] > 0 ? remembered_[column] : Fitted(c));
    }
    applying_ = false;
}

void ColumnWidths::Remember(SettingsStore* settings, const QString& name) {
    settings_ = settings;
    name_ = name;
    if (!settings_) return;
    const std::vector<int> stored = settings_->ColumnWidths(name_);
    if (stored.size() == fits_.size()) remembered_ = stored;
    Fit();
}

void ColumnWidths::OnSectionResized(int column) {
    // The last column stretches with the list: its width is the list's, not the user's.
    const int last = static_cast<int>(fits_.size()) - 1;
    if (applying_ || column < 0 || column >= last) return;
    // One dragged column pins the others where the user saw them.
    for (int c = 0; c < last; ++c) remembered_[c] = list_.columnWidth(c);
    if (settings_) settings_->SaveColumnWidths(name_, remembered_);
}
