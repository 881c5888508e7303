#pragma once

#include <QElapsedTimer>
#include <QString>
#include <vector>

// Progress of several items (series, cameras) on stderr. On a terminal each item has one line,
// rewritten in place; otherwise a plain line is written whenever an item's text changes, running
// progress only when it passes another tenth.
class ProgressBoard {
public:
    explicit ProgressBoard(bool live);
    ~ProgressBoard();

    // `percent` is the progress shown in `text`, or -1 when the text is not a running progress.
    void Set(const QString& id, const QString& label, const QString& text, int percent = -1);
    // A message line above the board.
    void Message(const QString& text);
    // Redraws a changed live board, at most five times a second.
    void Refresh();
    // Draws the final state; nothing is drawn afterwards.
    void Finish();
    // Takes a live board off the screen; nothing is drawn afterwards.
    void Clear();
    bool Live() const { return live_; }

private:
    struct Item {
        QString id;
        QString label;
        QString text;
        int bucket = -1;
    };

    void Draw();
    void Erase();

    const bool live_;
    bool finished_ = false;
    bool dirty_ = false;
    int drawnLines_ = 0;
    std::vector<Item> items_;
    QElapsedTimer sinceDraw_;
};
