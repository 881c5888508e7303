/*
 * Checks the exact bytes, lengths and content types of the three multipart bodies that the upgrade
 * sends: a firmware image, a named speed-dome image and a configuration text. Images are written
 * as stored files with a 4-byte length header. They are then streamed through MultipartBodySource
 * or read whole. Further cases cover failure on unreadable or shrunken files and refusal of unsafe
 * names.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>

#include "StoredImageFile.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "upgrade/MultipartBody.h"

namespace {

// Delimiter lines as they appear in the body. Each has two more leading dashes than the boundary
// given in contentType.
const QByteArray kDelimiter = QByteArrayLiteral("-----------------------------7da1a92410444");
const QByteArray kConfigDelimiter = QByteArrayLiteral("-----------------------------7da1a92410");

// Drains a fresh source through a buffer of `chunk` bytes. A negative Read makes the whole result
// the marker "<error>", and a zero Read ends the body.
QByteArray ReadInChunks(const MultipartBody& body, size_t chunk) {
    MultipartBodySource source(body);
    QByteArray bytes;
    std::vector<char> buffer(chunk);
    while (true) {
        const int64_t count = source.Read(buffer.data(), chunk);
        if (count < 0) return QByteArrayLiteral("<error>");
        if (count == 0) return bytes;
        bytes.append(buffer.data(), count);
    }
}

// A firmware body is "action=upgrade\r\n", then the file part with the stored path as filename,
// the image, and a trailing empty "send" part.
TEST(MultipartBodyTest, FirmwareImageBodyIsExact) {
    TempDir dir;
    const QByteArray image("\x01\x02image bytes\x00\xff", 15);
    const QString path = WriteStoredImage(dir, QStringLiteral("fw.bin"), image);
    MultipartBody body;
    ASSERT_EQ(BuildFirmwareImageBody(path, body), HTTP_OK);

    const QByteArray partHeader = kDelimiter +
                                  "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                                  path.toUtf8() + "\"\r\nContent-Type: text/plain\r\n\r\n";
    const QByteArray trailer = "\r\n" + kDelimiter +
                               "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n" +
                               kDelimiter + "--\r\n";
    // The trailer is 141 bytes: 2 for CRLF, 42 for the delimiter, 51 for the send part's header
    // line and blank lines, and 42 + 4 for the closing delimiter with its "--\r\n".
    ASSERT_EQ(trailer.size(), 141);
    EXPECT_EQ(ReadWholeBody(body), "action=upgrade\r\n" + partHeader + image + trailer);
    // With the 15-byte image the stored file is 19 bytes. ContentLength counts only the 15 image
    // bytes, plus 16 for the action line, the part header and 141 for the trailer.
    const int64_t fileLength = image.size() + 4;
    EXPECT_EQ(body.ContentLength(), 16 + partHeader.size() + (fileLength - 4) + 141);
    // 27 dashes in the header's boundary, 29 on the delimiter lines.
    EXPECT_EQ(body.contentType,
              "multipart/form-data; boundary=---------------------------7da1a92410444");
}

// The named body uses the fixed boundary AsCg5y, and the given part name fills both name and
// filename.
TEST(MultipartBodyTest, NamedImageBodyIsExact) {
    TempDir dir;
    const QByteArray image = QByteArrayLiteral("dome image");
    const QString path = WriteStoredImage(dir, QStringLiteral("dome.bin"), image);
    MultipartBody body;
    ASSERT_EQ(BuildNamedImageBody(path, QStringLiteral("EQN280R_1.bin"), body), HTTP_OK);
    const QByteArray partHeader =
        "--AsCg5y\r\nContent-Disposition: form-data; name=\"EQN280R_1.bin\"; "
        "filename=\"EQN280R_1.bin\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    EXPECT_EQ(ReadWholeBody(body), partHeader + image + "\r\n--AsCg5y--\r\n");
    // 14 is the closing "\r\n--AsCg5y--\r\n".
    EXPECT_EQ(body.ContentLength(), partHeader.size() + image.size() + 14);
    EXPECT_EQ(body.contentType, "multipart/form-data; boundary=AsCg5y");
}

// A stored file holding only its 4-byte length header is a valid empty image. The firmware body is
// then just head and tail, and the named body ends right after its part header.
TEST(MultipartBodyTest, FourByteImageIsAnEmptyPart) {
    TempDir dir;
    const QString path = WriteStoredImage(dir, QStringLiteral("empty.bin"), {});
    MultipartBody body;
    ASSERT_EQ(BuildFirmwareImageBody(path, body), HTTP_OK);
    EXPECT_EQ(body.imageBytes, 0);
    EXPECT_EQ(ReadWholeBody(body), body.head + body.tail);
    ASSERT_EQ(BuildNamedImageBody(path, QStringLiteral("empty.bin"), body), HTTP_OK);
    EXPECT_TRUE(ReadWholeBody(body).endsWith("octet-stream\r\n\r\n\r\n--AsCg5y--\r\n"));
}

// A missing file, a 3-byte file shorter than the length header and an empty path all fail with
// both builders.
TEST(MultipartBodyTest, ImageThatCannotBeSentGivesFailure) {
    TempDir dir;
    QFile shortFile(dir.File(QStringLiteral("short.bin")));
    ASSERT_TRUE(shortFile.open(QIODevice::WriteOnly));
    shortFile.write("abc");
    shortFile.close();
    for (const QString& path : {dir.File(QStringLiteral("missing.bin")),
                                dir.File(QStringLiteral("short.bin")), QString()}) {
        MultipartBody body;
        EXPECT_EQ(BuildFirmwareImageBody(path, body), HTTP_FAILED) << qPrintable(path);
        EXPECT_EQ(BuildNamedImageBody(path, QStringLiteral("x"), body), HTTP_FAILED);
    }
}

// Names holding a quote, CR, LF or DEL are refused, since they would end the filename field or
// start a new header line.
TEST(MultipartBodyTest, NameThatWouldReshapeThePartHeaderIsRefused) {
    TempDir dir;
    for (const QString& name : {QStringLiteral("a\".bin"), QStringLiteral("a\r\nX-Evil: 1.bin"),
                                QStringLiteral("a\nb.bin"), QStringLiteral("a\x7f.bin")}) {
        // The image itself is fine; only its name is not.
        const QString path = WriteStoredImage(dir, name, QByteArrayLiteral("image"));
        ASSERT_TRUE(QFile::exists(path)) << qPrintable(name);
        MultipartBody body;
        EXPECT_EQ(BuildFirmwareImageBody(path, body), HTTP_FAILED) << qPrintable(name);
        EXPECT_EQ(BuildNamedImageBody(path, name, body), HTTP_FAILED) << qPrintable(name);
    }
}

// The text holds non-ASCII characters, so its UTF-8 size exceeds its character count. Lengths must
// therefore be counted in encoded bytes.
TEST(MultipartBodyTest, ConfigurationIsSentAsUtf8) {
    const QString text = QStringLiteral("name=Gr\u00fc\u00dfe \u6444\u50cf\u673a\r\nport=80\r\n");
    const MultipartBody body = BuildConfigurationBody(text);
    const QByteArray utf8 = text.toUtf8();
    ASSERT_GT(utf8.size(), text.size());
    const QByteArray partHeader =
        kConfigDelimiter +
        "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"config.txt\"\r\n"
        "Content-Type: text/plain\r\n\r\n";
    const QByteArray trailer = "\r\n" + kConfigDelimiter +
                               "\r\nContent-Disposition: form-data; name=\"send\"\r\n\r\n\r\n" +
                               kConfigDelimiter + "--\r\n";
    EXPECT_EQ(ReadWholeBody(body), partHeader + utf8 + trailer);
    EXPECT_EQ(body.ContentLength(), partHeader.size() + utf8.size() + trailer.size());
    EXPECT_EQ(body.contentType,
              "multipart/form-data; boundary=---------------------------7da1a92410");
}

TEST(MultipartBodyTest, NamesAreUtf8AndFitTheirBuffer) {
    TempDir dir;
    const QString path = WriteStoredImage(dir, QStringLiteral("fw.bin"), "x");
    MultipartBody body;
    ASSERT_EQ(BuildNamedImageBody(path, QStringLiteral("caf\u00e9.bin"), body), HTTP_OK);
    // é is written as the two UTF-8 bytes C3 A9 in both name and filename.
    EXPECT_TRUE(body.head.contains("name=\"caf\xc3\xa9.bin\"; filename=\"caf\xc3\xa9.bin\""));

    // 200 two-byte characters: cut to 129 whole characters (258 bytes), never inside one.
    ASSERT_EQ(BuildNamedImageBody(path, QString(200, QChar(0xe9)), body), HTTP_OK);
    const QByteArray expectedName = QString(129, QChar(0xe9)).toUtf8();
    EXPECT_TRUE(
        body.head.contains("name=\"" + expectedName + "\"; filename=\"" + expectedName + "\""));
}

// 300000 bytes from a generator seeded with 7 make the image reproducible. Chunk sizes run from 1
// byte to 1 MiB, more than the whole body.
TEST(MultipartBodyTest, StreamingGivesTheSameBytesInAnyChunkSize) {
    TempDir dir;
    QByteArray image(300000, '\0');
    QRandomGenerator generator(7);
    for (char& byte : image) byte = static_cast<char>(generator.bounded(256));
    const QString path = WriteStoredImage(dir, QStringLiteral("big.bin"), image);
    MultipartBody body;
    ASSERT_EQ(BuildFirmwareImageBody(path, body), HTTP_OK);
    const QByteArray whole = body.head + image + body.tail;
    for (size_t chunk : {size_t(1), size_t(7), size_t(4096), size_t(1 << 20)})
        EXPECT_EQ(ReadInChunks(body, chunk), whole) << chunk;

    // After 5000 bytes are read, Rewind must restart the stream at the first byte of the head.
    MultipartBodySource source(body);
    char buffer[5000];
    ASSERT_EQ(source.Read(buffer, sizeof buffer), 5000);
    ASSERT_TRUE(source.Rewind());
    ASSERT_EQ(source.Read(buffer, 10), 10);
    EXPECT_EQ(QByteArray(buffer, 10), whole.left(10));
}

// The body is measured at 1000 image bytes, then the 1004-byte stored file is cut to 500 bytes.
// Reading must fail rather than end short.
TEST(MultipartBodyTest, ImageThatShrankAfterMeasuringFailsTheRead) {
    TempDir dir;
    const QString path = WriteStoredImage(dir, QStringLiteral("fw.bin"), QByteArray(1000, 'a'));
    MultipartBody body;
    ASSERT_EQ(BuildFirmwareImageBody(path, body), HTTP_OK);
    QFile file(path);
    ASSERT_TRUE(file.resize(500));
    EXPECT_EQ(ReadInChunks(body, 4096), "<error>");
}

}  // namespace
