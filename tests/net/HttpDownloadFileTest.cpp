// The file sink on disk: image file format, resume, restart and the ends of a transfer.
#include <gtest/gtest.h>

#include <QFile>
#include <QtEndian>

#include "firmware/DownloadItem.h"
#include "net/HttpDownload.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

QByteArray Image(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

QByteArray Prefix(quint32 announced) {
    QByteArray prefix(4, '\0');
    qToLittleEndian<quint32>(announced, prefix.data());
    return prefix;
}

QByteArray StoredFile(const QByteArray& image) { return Prefix(image.size()) + image; }

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class FileSink : public testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }

    int Download(const QString& url, DownloadItem* item = nullptr) {
        CHTTPDownload sink;
        sink.item = item;
        QString target = path;
        return HttpFetch(kTimeoutMs, sink, {}, {}, url, target, true);
    }

    TempDir dir;
    QString path = dir.File("image.bin");
    QByteArray image = Image(5000);
};

struct StartCase {
    const char* name;
    QByteArray (*initial)(const QByteArray& image);  // nullptr: no file
    std::string expectedRange;
};

class FileSinkStart : public FileSink, public testing::WithParamInterface<StartCase> {};

TEST_P(FileSinkStart, EndsWithTheWholeImage) {
    const StartCase c = GetParam();
    if (c.initial) WriteFile(path, c.initial(image));
    TestHttpServer server;
    server.Serve("/image.bin", image);
    ASSERT_EQ(Download(server.Url("/image.bin")), HTTP_OK);
    EXPECT_EQ(ReadFile(path), StoredFile(image));  // 5,004 bytes, 5,000 little-endian first
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].Header("Range"), c.expectedRange);
}

INSTANTIATE_TEST_SUITE_P(
    Download, FileSinkStart,
    testing::Values(
        StartCase{"Fresh", nullptr, ""},
        StartCase{"Partial2004", [](const QByteArray& i) { return StoredFile(i).left(2004); },
                  "bytes=2000-"},
        StartCase{"PrefixOnly", [](const QByteArray& i) { return StoredFile(i).left(4); }, ""},
        StartCase{"Complete", [](const QByteArray& i) { return StoredFile(i); }, ""},
        StartCase{"OverLong", [](const QByteArray& i) { return StoredFile(i) + "extra"; }, ""},
        StartCase{"ThreeBytes", [](const QByteArray&) { return QByteArray("abc"); }, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSink, RangeIgnoredByTheServerStartsTheFileOver) {
    WriteFile(path, StoredFile(image).left(2004));
    TestHttpServer server;
    Route route;
    route.body = image;
    route.range = Route::Range::Ignore;
    server.Serve("/image.bin", route);
    ASSERT_EQ(Download(server.Url("/image.bin")), HTTP_OK);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=2000-");
    EXPECT_EQ(ReadFile(path), StoredFile(image));
}

TEST_F(FileSink, InterruptedTransferKeepsWholeChunksAndResumes) {
    const QByteArray big = Image(400000);
    TestHttpServer server;
    Route broken;
    broken.body = big;
    broken.delivery = Route::Delivery::CloseMidBody;
    broken.cutAfter = 250000;
    server.Serve("/broken.bin", broken);
    server.Serve("/image.bin", big);
    EXPECT_EQ(Download(server.Url("/broken.bin")), HTTP_FAILED);
    // The sink is gone, the file closed: two whole chunks stayed.
    EXPECT_EQ(ReadFile(path), StoredFile(big).left(4 + 204800));
    ASSERT_EQ(Download(server.Url("/image.bin")), HTTP_OK);
    EXPECT_EQ(server.RequestsTo("/image.bin")[0].Header("Range"), "bytes=204800-");
    EXPECT_EQ(ReadFile(path), StoredFile(big));
}

// Sets one of the item's flags once the first chunk is on disk.
class FlagAfterFirstWrite : public CHTTPDownload {
public:
    explicit FlagAfterFirstWrite(bool cancel) : cancel_(cancel) {}
    void Write(const char* data, int32_t length) override {
        CHTTPDownload::Write(data, length);
        (cancel_ ? item->Cancel : item->Space) = cancel_;
    }

private:
    bool cancel_;
};

struct FlagCase {
    const char* name;
    bool cancel;
    int expected;
};

class FileSinkFlags : public FileSink, public testing::WithParamInterface<FlagCase> {};

TEST_P(FileSinkFlags, StopTheTransferBeforeTheNextChunk) {
    const FlagCase c = GetParam();
    const QByteArray big = Image(400000);
    TestHttpServer server;
    server.Serve("/image.bin", big);
    DownloadItem item;
    FlagAfterFirstWrite sink(c.cancel);
    sink.item = &item;
    QString target = path;
    EXPECT_EQ(HttpFetch(kTimeoutMs, sink, {}, {}, server.Url("/image.bin"), target, true),
              c.expected);
    EXPECT_EQ(ReadFile(path), StoredFile(big).left(4 + 102400));
}

INSTANTIATE_TEST_SUITE_P(Download, FileSinkFlags,
                         testing::Values(FlagCase{"Cancel", true, HTTP_CANCELLED},
                                         FlagCase{"NoSpace", false, HTTP_STOPPED}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResumeCase {
    const char* name;
    QByteArray (*initial)(const QByteArray& image);
    uint32_t offset, total;      // QueryResume
    uint32_t rawSize, rawTotal;  // QueryResumeRaw
    bool kept;
};

class FileSinkQueries : public FileSink, public testing::WithParamInterface<ResumeCase> {};

TEST_P(FileSinkQueries, ReportOrDeleteTheFile) {
    const ResumeCase c = GetParam();
    CHTTPDownload sink;
    uint32_t offset = 99, total = 99;
    WriteFile(path, c.initial(image));
    sink.QueryResume(path, offset, total);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(QFile::exists(path), c.kept);

    WriteFile(path, c.initial(image));
    sink.QueryResumeRaw(path, offset, total);
    EXPECT_EQ(offset, c.rawSize);
    EXPECT_EQ(total, c.rawTotal);
    EXPECT_EQ(QFile::exists(path), c.kept);
}

INSTANTIATE_TEST_SUITE_P(
    Download, FileSinkQueries,
    testing::Values(ResumeCase{"Partial",
                               [](const QByteArray& i) { return StoredFile(i).left(2004); }, 2000,
                               5000, 2004, 5004, true},
                    ResumeCase{"PrefixOnly",
                               [](const QByteArray& i) { return StoredFile(i).left(4); }, 0, 5000,
                               4, 5004, true},
                    ResumeCase{"Complete", [](const QByteArray& i) { return StoredFile(i); }, 0, 0,
                               0, 0, false},
                    ResumeCase{"ThreeBytes", [](const QByteArray&) { return QByteArray("abc"); }, 0,
                               0, 0, 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileSink, NoFileReportsNothingAndUsesTheSystemProxy) {
    CHTTPDownload sink;
    uint32_t offset = 99, total = 99;
    sink.QueryResume(path, offset, total);
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_TRUE(sink.UseSystemProxy());
    EXPECT_FALSE(sink.IsCancelled());
    EXPECT_TRUE(sink.IsRunning());
}

}  // namespace
