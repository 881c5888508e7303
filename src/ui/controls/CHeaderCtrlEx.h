#pragma once

#include <QHeaderView>

// The column header of every page list: grey items with white text and a darker line at each
// item's left edge, 22 pixels high unless a page sets another height, texts on one line cut
// with "..." unless multi-line is on.
class CHeaderCtrlEx : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int DEFAULT_HEIGHT = 22;
    static constexpr QRgb FILL = 0xFF7D7D7D;  // RGB(125, 125, 125)
    static constexpr QRgb LINE = 0xFF707070;  // RGB(112, 112, 112)

    explicit CHeaderCtrlEx(QWidget* parent = nullptr);

    void SetHeight(int height);
    int Height() const { return height_; }
    void SetMultiLine(bool multiLine);
    bool IsMultiLine() const { return multiLine_; }
    const QFont& HeaderFont() const { return font_; }

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int height_ = DEFAULT_HEIGHT;
    bool multiLine_ = false;
    QFont font_;
};
