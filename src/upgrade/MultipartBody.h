#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>

#include "net/HttpTransport.h"

// The request body of one camera upload: the bytes before the file content, the stored image
// from byte 4 (after its length header) to its end, and the bytes after it. The image stays on
// disk and is streamed, so concurrent uploads do not hold their images in memory.
struct MultipartBody {
    QByteArray contentType;  // value of the Content-Type header
    QByteArray head;         // preamble and part header; for the configuration also its text
    QString imagePath;       // empty: no file content
    int64_t imageBytes = 0;  // the image file's length minus its 4-byte header
    QByteArray tail;         // trailer with the closing delimiter

    int64_t ContentLength() const { return head.size() + imageBytes + tail.size(); }
};

// Body of the standard upgrade CGI: fields "file" (the image, named by its path) and "send".
// HTTP_FAILED when the image cannot be opened or is shorter than its header, or when the name
// holds a double quote or a control character.
int BuildFirmwareImageBody(const QString& imagePath, MultipartBody& body);
// Body of the speed-dome upgrade CGI: one field named after the image.
int BuildNamedImageBody(const QString& imagePath, const QString& partName, MultipartBody& body);
// Body of the configuration restore: the text as UTF-8 in field "file", then "send".
MultipartBody BuildConfigurationBody(const QString& configText);

// Reads a body in order, the image straight from its file. The image must still hold as many
// bytes as were measured; otherwise reading fails instead of sending a short body.
class MultipartBodySource : public IHttpBodySource {
public:
    explicit MultipartBodySource(const MultipartBody& body);
    int64_t Read(char* buffer, size_t max) override;
    bool Rewind() override;

private:
    const MultipartBody& body_;
    QFile image_;
    int64_t position_ = 0;
};

// The whole body in memory, for checks and small bodies.
QByteArray ReadWholeBody(const MultipartBody& body);
