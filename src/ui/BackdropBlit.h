#pragma once

class QPainter;
class QPixmap;
class QRegion;

// Draws a widget's backdrop pixmap at its top-left, only where the widget repaints, one rectangle
// of that region at a time. Against a rectangle the pixmap is copied by the painting thread
// itself; against a region of several, Qt fills it in stripes on its thread pool and waits for
// them, and while the cores are busy (a thousand cameras answering a search) that wait is longer
// than a frame.
void BlitBackdrop(QPainter& painter, const QPixmap& backdrop, const QRegion& dirty);
