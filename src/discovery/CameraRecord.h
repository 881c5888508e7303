#pragma once

#include <QDateTime>
#include <QString>

// One found camera. Copied whole whenever it is handed to a listener or a view.
struct CameraRecord {
    QString name;
    QString model;
    QString announcedModel;
    QString manufacturer;
    QString firmwareVersion;
    QString macAddress;  // the key in the camera list, compared exactly
    QString host;
    QString userName;
    QString password;
    bool useHttps = false;
    int httpPort = 80;
    int httpsPort = 443;
    QDateTime lastSeen;  // local time of the last report; invalid until the list stores it
    bool selected = true;
    int sightings = 0;
    bool cgiReachable = false;
    // Two addresses claimed this MAC address since the camera was last forgotten or the search
    // restarted: one of them is an impostor, so neither gets credentials.
    bool addressConflict = false;
    // Reported without any login (while other cameras are upgraded): it tells where the camera
    // is and what its description says, not what the probes would have read.
    bool sightingOnly = false;
};

// Scheme word, port and host: every camera URL is built from these three.
struct WebEndpoint {
    QString scheme;
    int port = 80;
    QString host;
};

void ResetRecord(CameraRecord& record);
// Splits scheme://address[:port][/...] at ':' and '/'; false (record unchanged) unless the first
// token starts with "http" and a host token follows.
bool ParseCameraUrl(CameraRecord& record, const QString& url);
WebEndpoint GetWebEndpoint(const CameraRecord& record);
// "http://host:port" or "https://host:port", the camera's web page.
QString BuildWebUrl(const CameraRecord& record);
// Copies everything except `selected` and `sightings`.
void MergeRecord(CameraRecord& target, const CameraRecord& source);
