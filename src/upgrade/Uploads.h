#pragma once

#include <QString>

// Multipart uploads to a camera. Each posts one body over a direct connection (never a proxy),
// tolerates the camera's certificate, reads the answer once (at most 102,400 bytes) and returns a
// result code: 0, or HTTP_UNAUTHORIZED / HTTP_NOT_FOUND / HTTP_FAILED for a refused status, or
// the transport's failure. `answer` receives the answer text only on status 200.

// The stored image (without its 4-byte header) to the standard upgrade CGI. HTTP_FAILED without
// contacting the camera when the image cannot be opened or is shorter than its header.
int UploadFirmwareImage(const QString& userName, const QString& password, const QString& url,
                        const QString& imagePath, QString& answer);
// The stored image to the speed-dome upgrade CGI, as form field `partName`.
int UploadNamedImage(const QString& userName, const QString& password, const QString& url,
                     const QString& imagePath, const QString& partName, QString& answer);
// The configuration text; UPGRADE_CONFIG_REJECTED when the answer lacks "statusCode=0".
int UploadConfiguration(const QString& userName, const QString& password, const QString& url,
                        const QString& configText, QString& answer);

constexpr int IMAGE_UPLOAD_TIMEOUT_MS = 600000;
constexpr int CONFIG_UPLOAD_TIMEOUT_MS = 180000;
