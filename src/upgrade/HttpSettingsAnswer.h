#pragma once

#include <QString>

// The values the upgrade reads from a camera's "http.cgi?action=get" answer.
struct HttpSettingsAnswer {
    // Text after the first "enabled=" up to the next CR LF; empty when no CR LF follows.
    QString enabled;
    // Leading decimal digits after the first "port=" (up to CR LF or the end); 0 when none.
    int port = 0;
};

HttpSettingsAnswer ParseHttpSettingsAnswer(const QString& answer);
