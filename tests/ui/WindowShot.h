#pragma once

#include <QImage>
#include <QPixmap>

// The main window's picture as the screen shows it: its corners rounded (40 x 40 ellipses), which
// a grab of the widget leaves square.
QImage Rounded(const QPixmap& shot);
