#pragma once

#include <QWidget>

class CPictureEx;

// The busy window the pages show while the system works: 250 x 65, no caption, rounded corners
// of 26 x 26, filled by the busy animation.
class CProgressDlg : public QWidget {
    Q_OBJECT

public:
    static constexpr int WIDTH = 250;
    static constexpr int HEIGHT = 65;
    static constexpr int CORNER = 26;  // width and height of the corner ellipses

    explicit CProgressDlg(QWidget* parent = nullptr);
    const CPictureEx* Picture() const { return picture_; }

private:
    CPictureEx* picture_;
};
