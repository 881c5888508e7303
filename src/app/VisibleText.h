#pragma once

#include <QString>

// Text for a terminal or a file that people open: control characters (C0, DEL, C1), which a
// device could send in its name to forge lines or drive a terminal, are shown as "\xNN".
// `keepLineBreaks` leaves LF as it is (for a quoted CSV cell).
QString EscapeControls(const QString& text, bool keepLineBreaks = false);
