/*
 * Parses a camera URL into the record's scheme, host and port, and builds the URL back from them.
 * Also resets records to their defaults and merges a fresh report into a stored record while
 * keeping its list state.
 */
#include "discovery/CameraRecord.h"

#include <QStringList>

#include "platform/DecimalText.h"
#include <limits>

void ResetRecord(CameraRecord& record) { record = CameraRecord{}; }

bool ParseCameraUrl(CameraRecord& record, const QString& url) {
    QStringList tokens;
    QString current;
    for (QChar c : url) {
        if (c == u':' || c == u'/') {
            if (!current.isEmpty()) tokens.append(current);
            current.clear();
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty()) tokens.append(current);
    if (tokens.size() < 2 || !tokens[0].startsWith(QStringLiteral("http"))) return false;

    // Both ports return to their defaults first, so a URL without a port never keeps a port parsed
    // earlier.
    record.httpsPort = 443;
    record.httpPort = 80;
    record.useHttps = tokens[0] == QStringLiteral("https");
    record.host = tokens[1];
    if (tokens.size() > 2) {
        const int port = LeadingDecimal(tokens[2], /*signAllowed=*/false);
        (record.useHttps ? record.httpsPort : record.httpPort) = port;
    }
    return true;
}

WebEndpoint GetWebEndpoint(const CameraRecord& record) {
    if (record.useHttps) return {QStringLiteral("https"), record.httpsPort, record.host};
    return {QStringLiteral("http"), record.httpPort, record.host};
}

QString BuildWebUrl(const CameraRecord& record) {
    const WebEndpoint endpoint = GetWebEndpoint(record);
    return QStringLiteral("%1://%2:%3").arg(endpoint.scheme, endpoint.host).arg(endpoint.port);
}

void MergeRecord(CameraRecord& target, const CameraRecord& source) {
    const bool selected = target.selected;
    const int sightings = target.sightings;
    target = source;
    target.selected = selected;
    target.sightings = sightings;
}
