/*
 * Shows per-item progress on stderr, either as a live block of lines redrawn in place with ANSI
 * escapes or as plain lines appended one after another. Set records an item's label and text,
 * keeping items in the order first seen; on a live board it only marks the board dirty, and
 * Refresh, called repeatedly, redraws it at most every REDRAW_MS. Message and Finish erase the
 * drawn block before writing, so other text never lands inside it. After Finish or Clear, Set and
 * Refresh do nothing and Message prints plain lines.
 */
#include "cli/ProgressBoard.h"

#include <algorithm>

#include "cli/Console.h"
#include "cli/TextTable.h"

namespace {

constexpr int REDRAW_MS = 200;

}  // namespace

ProgressBoard::ProgressBoard(bool live) : live_(live) {}

ProgressBoard::~ProgressBoard() { Finish(); }

void ProgressBoard::Set(const QString& id, const QString& rawLabel, const QString& rawText,
                        int percent) {
    if (finished_) return;
    // Labels and statuses carry texts from the network.
    const QString label = EscapeControls(rawLabel);
    const QString text = EscapeControls(rawText);
    auto it = std::find_if(items_.begin(), items_.end(), [&](const Item& i) { return i.id == id; });
    // A new item starts at bucket -2, which no percent gives, so its first plain line always
    // prints.
    if (it == items_.end()) it = items_.insert(items_.end(), Item{id, label, QString(), -2});
    if (it->text == text && it->label == label) return;
    // Buckets are tenths: 47 gives 4, so a change from 47 to 52 prints and one from 41 to 49 does
    // not; a text with percent -1 always prints.
    const int bucket = percent < 0 ? -1 : percent / 10;
    const bool sameProgressStep = percent >= 0 && it->bucket == bucket;
    it->label = label;
    it->text = text;
    if (live_) {
        dirty_ = true;
        return;
    }
    if (sameProgressStep) return;
    // The bucket moves only when a line is printed.
    it->bucket = bucket;
    PrintErr(label + QStringLiteral(": ") + text + QLatin1Char('\n'));
}

void ProgressBoard::Message(const QString& text) {
    if (!live_ || finished_) {
        PrintErr(text + QLatin1Char('\n'));
        return;
    }
    Erase();
    PrintErr(text + QLatin1Char('\n'));
    Draw();
}

void ProgressBoard::Refresh() {
    if (!live_ || finished_ || !dirty_) return;
    if (sinceDraw_.isValid() && sinceDraw_.elapsed() < REDRAW_MS) return;
    Erase();
    Draw();
}

void ProgressBoard::Finish() {
    if (finished_) return;
    // An unchanged board is still drawn when nothing is on screen yet, so the final state shows at
    // least once.
    if (live_ && (dirty_ || drawnLines_ == 0)) {
        Erase();
        Draw();
    }
    finished_ = true;
}

void ProgressBoard::Clear() {
    if (live_) Erase();
    finished_ = true;
}

void ProgressBoard::Erase() {
    // Back to the board's first line, then clear to the end of the screen.
    if (drawnLines_ > 0) PrintErr(QStringLiteral("\x1b[%1F\x1b[J").arg(drawnLines_));
    drawnLines_ = 0;
}

void ProgressBoard::Draw() {
    qsizetype labelWidth = 0;
    for (const Item& item : items_) labelWidth = std::max(labelWidth, item.label.size());
    // A wrapped line would break the count of lines to go back over.
    const int columns = TerminalColumns();
    QString out;
    for (const Item& item : items_) {
        QString line = item.label.leftJustified(labelWidth) + QStringLiteral("  ") + item.text;
        // One column is kept free so no line wraps; a width of 1 or less leaves lines whole.
        if (columns > 1) line.truncate(columns - 1);
        out += line + QLatin1Char('\n');
    }
    PrintErr(out);
    // Erase moves back over exactly this many lines.
    drawnLines_ = static_cast<int>(items_.size());
    dirty_ = false;
    sinceDraw_.start();
}
