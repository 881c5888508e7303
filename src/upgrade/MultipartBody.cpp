/*
 * Builds the multipart/form-data bodies of camera uploads and streams them. Each Build function
 * checks its inputs, measures the image on disk, and fills a MultipartBody with the content type,
 * the head bytes, the image path and size, and the tail bytes. MultipartBodySource then serves
 * these three regions in order through IHttpBodySource::Read, opening the image only when its
 * region is reached and reading it from just past the length header. ReadWholeBody drains such a
 * source into one array.
 */
#include "upgrade/MultipartBody.h"

#include <algorithm>

#include "firmware/ImageFile.h"
#include "firmware/StorageNames.h"
#include "net/ResultCodes.h"

namespace {

// The part header keeps the name in a 260-byte buffer with its terminating zero.
constexpr qsizetype kMaxNameBytes = 259;

const QByteArray kFirmwareBoundary = QByteArrayLiteral("---------------------------7da1a92410444");
const QByteArray kConfigBoundary = QByteArrayLiteral("---------------------------7da1a92410");
const QByteArray kNamedBoundary = QByteArrayLiteral("AsCg5y");

// UTF-8 of `text`, cut at a character boundary so that it fits the name buffer.
QByteArray NameBytes(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.size() <= kMaxNameBytes) return bytes;
    // A UTF-8 continuation byte has the form 10xxxxxx, so stepping back over such bytes stops on a
    // lead byte, and the cut there drops the partial character. Example: a two-byte character at
    // offsets 258 and 259 makes bytes[259] a continuation byte; end moves to 258 and 258 bytes are
    // kept.
    qsizetype end = kMaxNameBytes;
    while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    bytes.truncate(end);
    return bytes;
}

QByteArray ContentTypeFor(const QByteArray& boundary) {
    return QByteArrayLiteral("multipart/form-data; boundary=") + boundary;
}

// Measures the stored image; false when it cannot be opened or lacks its length header.
bool MeasureImage(const QString& imagePath, int64_t& imageBytes) {
    QFile file(imagePath);
    if (imagePath.isEmpty() || !file.open(QIODevice::ReadOnly)) return false;
    const int64_t length = file.size();
    // A file shorter than the header is refused; one exactly as long as the header gives an image
    // of zero bytes.
    if (length < IMAGE_PREFIX_BYTES) return false;
    imageBytes = length - IMAGE_PREFIX_BYTES;
    return true;
}

QByteArray SendFieldAndClose(const QByteArray& boundary) {
    return "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n--" +
           boundary + "--\r\n";
}

}  // namespace

int BuildFirmwareImageBody(const QString& imagePath, MultipartBody& body) {
    // The body is built in a local and copied out only at the end, so a failed build leaves the
    // caller's body untouched.
    MultipartBody built;
    // The name goes into a quoted header parameter: nothing in it may end or add a header line.
    if (!IsQuotableName(imagePath) || !MeasureImage(imagePath, built.imageBytes)) return HTTP_FAILED;
    built.contentType = ContentTypeFor(kFirmwareBoundary);
    // The bare text before the first delimiter sits in the multipart preamble, ahead of the first
    // part.
    built.head = "action=upgrade\r\n--" + kFirmwareBoundary +
                 "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                 NameBytes(imagePath) + "\"\r\nContent-Type: text/plain\r\n\r\n";
    built.imagePath = imagePath;
    built.tail = SendFieldAndClose(kFirmwareBoundary);
    body = built;
    return HTTP_OK;
}

int BuildNamedImageBody(const QString& imagePath, const QString& partName, MultipartBody& body) {
    MultipartBody built;
    if (!IsQuotableName(partName) || !MeasureImage(imagePath, built.imageBytes)) return HTTP_FAILED;
    const QByteArray name = NameBytes(partName);
    built.contentType = ContentTypeFor(kNamedBoundary);
    // The part name serves as both the field name and the file name.
    built.head = "--" + kNamedBoundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                 "\"; filename=\"" + name + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    built.imagePath = imagePath;
    built.tail = "\r\n--" + kNamedBoundary + "--\r\n";
    body = built;
    return HTTP_OK;
}

MultipartBody BuildConfigurationBody(const QString& configText) {
    MultipartBody body;
    body.contentType = ContentTypeFor(kConfigBoundary);
    body.head = "--" + kConfigBoundary +
                "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"config.txt\"\r\n"
                "Content-Type: text/plain\r\n\r\n" +
                configText.toUtf8();
    body.tail = SendFieldAndClose(kConfigBoundary);
    return body;
}

MultipartBodySource::MultipartBodySource(const MultipartBody& body) : body_(body) {}

// position_ runs over three consecutive regions: the head, the image, then the tail. The loop
// copies until `max` bytes are filled or the body ends, and returns 0 once all bytes are sent.
// Example: with a 100-byte head, a 1000-byte image and a 50-byte tail, position 1050 reads file
// offset IMAGE_PREFIX_BYTES + 950, and position 1120 reads tail[20].
int64_t MultipartBodySource::Read(char* buffer, size_t max) {
    const int64_t headEnd = body_.head.size();
    const int64_t imageEnd = headEnd + body_.imageBytes;
    const int64_t total = body_.ContentLength();
    int64_t copied = 0;
    while (copied < static_cast<int64_t>(max) && position_ < total) {
        const int64_t room = static_cast<int64_t>(max) - copied;
        int64_t count = 0;
        if (position_ < headEnd) {
            count = std::min(room, headEnd - position_);
            std::copy_n(body_.head.constData() + position_, count, buffer + copied);
        } else if (position_ < imageEnd) {
            if (!image_.isOpen()) {
                image_.setFileName(body_.imagePath);
                if (!image_.open(QIODevice::ReadOnly)) return -1;
            }
            const int64_t filePosition = IMAGE_PREFIX_BYTES + position_ - headEnd;
            // The file is sought only when its position differs from the one the body position
            // maps to, as after a Rewind.
            if (image_.pos() != filePosition && !image_.seek(filePosition)) return -1;
            count = image_.read(buffer + copied, std::min(room, imageEnd - position_));
            // A file that shrank since it was measured would send a short, corrupt image.
            if (count <= 0) return -1;
        } else {
            count = std::min(room, total - position_);
            std::copy_n(body_.tail.constData() + (position_ - imageEnd), count, buffer + copied);
        }
        position_ += count;
        copied += count;
    }
    return copied;
}

bool MultipartBodySource::Rewind() {
    // Only the position is reset; the image file stays open, and the next image read seeks back
    // within it.
    position_ = 0;
    return true;
}

QByteArray ReadWholeBody(const MultipartBody& body) {
    MultipartBodySource source(body);
    // The array is sized to the measured length. Any failed or empty read returns an empty array
    // instead of a partial body.
    QByteArray bytes(body.ContentLength(), '\0');
    int64_t filled = 0;
    while (filled < bytes.size()) {
        const int64_t count =
            source.Read(bytes.data() + filled, static_cast<size_t>(bytes.size() - filled));
        if (count <= 0) return {};
        filled += count;
    }
    return bytes;
}
