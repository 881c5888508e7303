#pragma once

class QWidget;
struct StyledText;

// A standard control (push button, list, combo box, check box) takes only the placement of its
// style entry: moved to that rectangle (an empty one at the origin when the entry is missing) and
// repainted; a button also takes the text as its caption.
void PlaceStandardControl(QWidget& control, const StyledText& entry);
