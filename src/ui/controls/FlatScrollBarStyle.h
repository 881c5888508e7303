#pragma once

class QAbstractScrollArea;

// Gives a list's scroll bars the window's flat look: plain rectangles in the palette. Painted
// with solid fills only, a tall scroll bar repaints on the GUI thread itself; the gradients of the
// default style are filled in stripes by a thread pool, which the GUI thread must wait for while
// the cores are busy (a search answered by a thousand cameras).
void UseFlatScrollBars(QAbstractScrollArea& area);
