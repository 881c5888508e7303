#pragma once

#include <QLabel>
#include <memory>

class QMovie;

// An animated GIF picture: loads one GIF and plays its frames with their own delays until it is
// stopped or destroyed. The frames are scaled to the control.
class CPictureEx : public QLabel {
    Q_OBJECT

public:
    explicit CPictureEx(QWidget* parent = nullptr);
    ~CPictureEx() override;

    // False when the file or resource is missing or is no picture.
    bool Load(const QString& path);
    // Starts the animation; false when nothing is loaded.
    bool Draw();
    void Stop();
    const QMovie* Movie() const { return movie_.get(); }

private:
    std::unique_ptr<QMovie> movie_;
};
