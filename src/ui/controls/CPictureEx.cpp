/*
 * Plays a GIF in a label through an owned QMovie; Load replaces the movie and Draw starts it.
 */
#include "ui/controls/CPictureEx.h"

#include <QMovie>

CPictureEx::CPictureEx(QWidget* parent) : QLabel(parent) { setScaledContents(true); }

CPictureEx::~CPictureEx() { Stop(); }

bool CPictureEx::Load(const QString& path) {
    Stop();
    auto movie = std::make_unique<QMovie>(path);
    // A file with no frames fails, and the earlier movie stays, stopped.
    if (!movie->isValid() || movie->frameCount() == 0) return false;
    movie_ = std::move(movie);
    setMovie(movie_.get());
    return true;
}

bool CPictureEx::Draw() {
    if (!movie_) return false;
    movie_->start();
    return true;
}

void CPictureEx::Stop() {
    if (movie_) movie_->stop();
}
