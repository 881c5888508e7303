// The file sink on disk: image file format, resume, restart and the ends of a transfer.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QFile>
#include <QDir>
#include <QtEndian>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>

#include "firmware/DownloadItem.h"
#include "firmware/HttpDownload.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "support/TestHttpServer.h"

namespace {

constexpr int kTimeoutMs = 3000;

// The bytes follow (i * 31 + 7) % 251, so byte 0 is 7 and byte 1 is 38. A chunk written at the
// wrong offset then shows up in the comparison.
QByteArray Image(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + 7) % 251);
    return bytes;
}

// This is the 4-byte little-endian length that starts a stored image file; 5,000 becomes 88 13 00
// 00 in hex.
QByteArray Prefix(quint32 announced) {
    QByteArray prefix(4, '\0');
    qToLittleEndian<quint32>(announced, prefix.data());
    return prefix;
}

QByteArray StoredFile(const QByteArray& image) { return Prefix(image.size()) + image; }

QString Md5(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
}

// The ASSERT returns only from this helper, so a failed open does not stop the calling test.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// A missing or unreadable file reads as an empty array.
QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What InOwnTmpfs gives when the child ended without a result (it crashed or aborted).
constexpr int kChildDied = -1000;

// Runs `body` in a child process with a mount namespace of its own, in which `folder` is a fresh
// tmpfs of `bytes` (read-only when asked); the machine's mounts stay untouched. Nothing only when
// no namespace can be made (not root); kChildDied when the child ended without a result.
std::optional<int> InOwnTmpfs(const QString& folder, size_t bytes, bool readOnly,
                              const std::function<int()>& body) {
    // The child sends this when the namespace or the mount could not be made. It must differ from
    // every result `body` can return.
    constexpr int kNoNamespace = 1000;
    int channel[2];
    if (pipe(channel) != 0) return std::nullopt;
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        int result = kNoNamespace;
        const QByteArray where = QFile::encodeName(folder);
        const std::string options = "size=" + std::to_string(bytes);
        // The steps run in order: a new mount namespace, then every mount made private so the
        // tmpfs does not spread to the machine's namespace, then the tmpfs mounted over `folder`
        // with "size=<bytes>".
        if (unshare(CLONE_NEWNS) == 0 &&
            mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount("tmpfs", where.constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                  options.c_str()) == 0)
            result = body();
        const bool sent = write(channel[1], &result, sizeof result) == sizeof result;
        // _exit skips the exit handlers and static destructors the child inherited from the test
        // process.
        _exit(sent ? 0 : 1);
    }
    // The parent must close its write end. If the child dies before writing, the read then sees
    // end of file instead of blocking forever.
    close(channel[1]);
    int result = kNoNamespace;
    const bool received = read(channel[0], &result, sizeof result) == sizeof result;
    close(channel[0]);
    // Reaps the child so it does not stay behind as a zombie.
    waitpid(child, nullptr, 0);
    if (!received) return kChildDied;
    if (result == kNoNamespace) return std::nullopt;
    return result;
}

class FileSink : public testing::Test {
protected:
    void SetUp() override { ClearProxyEnvironment(); }

    // `md5`: what the sink hashed while writing.
    int Download(const QString& url, DownloadItem* item = nullptr, QString* md5 = nullptr) {
        CHTTPDownload sink;
        sink.item = item;
        // HttpFetch takes the target by non-const reference, so a copy keeps `path` as it is.
        QString target = path;
        const int result = HttpFetch(kTimeoutMs, sink, {}, {}, url, target, true);
        if (md5) *md5 = sink.ReceivedMd5();
        return result;
    }

    TempDir dir;
    // `dir` is declared first, so it is built before `path` and `image` use it.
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
    QString md5;
    ASSERT_EQ(Download(server.Url("/image.bin"), nullptr, &md5), HTTP_OK);
    EXPECT_EQ(ReadFile(path), StoredFile(image));  // 5,004 bytes, 5,000 little-endian first
    EXPECT_EQ(md5, Md5(image)) << "a resumed part is hashed with the rest";
    ASSERT_EQ(server.Requests().size(), 1u);
    // Only a partial file with image bytes after its prefix should send a Range header.
    EXPECT_EQ(server.Requests()[0].Header("Range"), c.expectedRange);
}

// Partial2004 holds the prefix plus 2,000 image bytes, so it resumes at bytes=2000-. PrefixOnly
// has no image bytes yet, and Complete, OverLong and ThreeBytes (shorter than the prefix) are all
// fetched whole without a Range.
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

// The server answers the Range with the whole body. Appending it to the 2,004 bytes already on
// disk would give a file 2,000 bytes too long, so the sink must start the file over.
TEST_F(FileSink, RangeIgnoredByTheServerStartsTheFileOver) {
    WriteFile(path, StoredFile(image).left(2004));
    TestHttpServer server;
    Route route;
    route.body = image;
    route.range = Route::Range::Ignore;
    server.Serve("/image.bin", route);
    QString md5;
    ASSERT_EQ(Download(server.Url("/image.bin"), nullptr, &md5), HTTP_OK);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=2000-");
    EXPECT_EQ(ReadFile(path), StoredFile(image));
    EXPECT_EQ(md5, Md5(image));
}

// The chunked reply carries no Content-Length, so the 4-byte prefix can only be filled in once the
// body has ended.
TEST_F(FileSink, BodyOfUnannouncedLengthGetsItsLengthAtTheEnd) {
    TestHttpServer server;
    Route route;
    route.body = image;
    route.delivery = Route::Delivery::Chunked;
    server.Serve("/image.bin", route);
    QString md5;
    ASSERT_EQ(Download(server.Url("/image.bin"), nullptr, &md5), HTTP_OK);
    EXPECT_EQ(ReadFile(path), StoredFile(image));
    EXPECT_EQ(md5, Md5(image));
}

// The partial file announces 3,000 bytes and holds 2,000. The server sends the remaining 3,000 of
// its 5,000, which adds up to 5,000, past the 3,000 announced. That overrun fails the transfer,
// deletes the file and clears the hash.
TEST_F(FileSink, BodyPastItsAnnouncedLengthIsStoppedAndDropped) {
    TestHttpServer server;
    // A 206 that runs past the length the partial file announces.
    WriteFile(path, Prefix(3000) + image.left(2000));
    server.Serve("/image.bin", image);
    QString md5 = QStringLiteral("unset");
    EXPECT_EQ(Download(server.Url("/image.bin"), nullptr, &md5), HTTP_FAILED);
    EXPECT_EQ(server.Requests()[0].Header("Range"), "bytes=2000-");
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(md5, QString());

}

TEST_F(FileSink, BodyIsBoundedByItsCatalogueSize) {
    // The catalogue says 1,000 bytes: the prefix and a small slack more are taken, no more.
    constexpr int kSize = 1000;
    // The bound counts the stored file: catalogue size, 4-byte prefix and slack, all measured
    // against the body the server sends.
    const int bound = kSize + 4 + static_cast<int>(CHTTPDownload::kSizeSlackBytes);
    const struct {
        const char* name;
        int bodyBytes;
        Route::Delivery delivery;
        int expected;
    } cases[] = {
        {"announced past the bound", bound + 1, Route::Delivery::Normal, HTTP_FAILED},
        {"announced at the bound", bound, Route::Delivery::Normal, HTTP_OK},
        {"unannounced past the bound", bound + 1, Route::Delivery::Chunked, HTTP_FAILED},
        {"unannounced at the bound", bound, Route::Delivery::Chunked, HTTP_OK},
    };
    TestHttpServer server;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a file, so one case's leftovers cannot turn the next into a
        // resume.
        QFile::remove(path);
        Route route;
        route.body = Image(c.bodyBytes);
        route.delivery = c.delivery;
        server.Serve("/sized.bin", route);
        DownloadItem item;
        item.Size = kSize;
        EXPECT_EQ(Download(server.Url("/sized.bin"), &item), c.expected);
        // A refused body leaves nothing to resume.
        EXPECT_EQ(QFile::exists(path), c.expected == HTTP_OK);
    }
}

TEST_F(FileSink, StorageThatCannotBeWrittenFailsTheTransfer) {
    TestHttpServer server;
    server.Serve("/image.bin", image);
    // The "missing" folder is never created, so the file cannot be opened.
    path = dir.File("missing/image.bin");
    EXPECT_EQ(Download(server.Url("/image.bin")), HTTP_WRITE_FAILED);
    EXPECT_FALSE(QFile::exists(path));
}

// The 300,000-byte image cannot fit a 64 KiB tmpfs, so a writable one fills up mid-transfer. A
// read-only one refuses the file from the start.
TEST_F(FileSink, FullOrReadOnlyStorageEndsTheTransfer) {
    TestHttpServer server;
    server.Serve("/big.bin", Image(300000));
    const QString folder = dir.File("volume");
    ASSERT_TRUE(QDir().mkpath(folder));
    path = folder + "/big.bin";
    const struct {
        const char* name;
        bool readOnly;
        int expected;
    } cases[] = {{"disk full mid-transfer", false, HTTP_STOPPED},
                 {"read-only folder", true, HTTP_WRITE_FAILED}};
    for (const auto& c : cases) {
        // Download runs in the forked child. The server's threads stay in the parent, which keeps
        // serving the child's request while it waits on the pipe.
        const auto result = InOwnTmpfs(folder, 64 * 1024, c.readOnly,
                                       [&] { return Download(server.Url("/big.bin")); });
        // GTEST_SKIP returns from the test, so the first case alone decides whether any case runs.
        if (!result) GTEST_SKIP() << "needs root for a mount namespace";
        EXPECT_NE(*result, kChildDied) << c.name << ": the download died";
        EXPECT_EQ(*result, c.expected) << c.name;
    }
}

TEST_F(FileSink, RepublishedShorterImageStartsOver) {
    // The partial file announces more than the server holds now: its Range gets 416.
    WriteFile(path, Prefix(90000) + Image(60000));
    TestHttpServer server;
    server.Serve("/image.bin", image);
    QString md5;
    ASSERT_EQ(Download(server.Url("/image.bin"), nullptr, &md5), HTTP_OK);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].Header("Range"), "bytes=60000-");
    // HeaderCount 0 means the retry sends no Range header at all, not an empty one.
    EXPECT_EQ(requests[1].HeaderCount("Range"), 0);
    EXPECT_EQ(ReadFile(path), StoredFile(image));
    EXPECT_EQ(md5, Md5(image));
}

TEST_F(FileSink, InterruptedTransferKeepsWholeChunksAndResumes) {
    const QByteArray big = Image(400000);
    TestHttpServer server;
    Route broken;
    broken.body = big;
    broken.delivery = Route::Delivery::CloseMidBody;
    // The connection closes after 250,000 body bytes. That is two whole 102,400-byte chunks plus
    // 45,200 bytes, and those 45,200 are not kept.
    broken.cutAfter = 250000;
    server.Serve("/broken.bin", broken);
    server.Serve("/image.bin", big);
    EXPECT_EQ(Download(server.Url("/broken.bin")), HTTP_FAILED);
    // The sink is gone, the file closed: two whole chunks stayed.
    EXPECT_EQ(ReadFile(path), StoredFile(big).left(4 + 204800));
    ASSERT_EQ(Download(server.Url("/image.bin")), HTTP_OK);
    // The resume starts right after the kept chunks: 2 × 102,400 = 204,800.
    EXPECT_EQ(server.RequestsTo("/image.bin")[0].Header("Range"), "bytes=204800-");
    EXPECT_EQ(ReadFile(path), StoredFile(big));
}

// Sets one of the item's flags once the first chunk is on disk.
class FlagAfterFirstWrite : public CHTTPDownload {
public:
    explicit FlagAfterFirstWrite(bool cancel) : cancel_(cancel) {}
    // The base Write stores the chunk first. Then the cancel case sets Cancel to true, and the
    // other sets Space to false. `item` must be set before the transfer starts.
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
    // Only the prefix and the first 102,400-byte chunk reach the disk before the flag stops the
    // transfer.
    EXPECT_EQ(ReadFile(path), StoredFile(big).left(4 + 102400));
}

INSTANTIATE_TEST_SUITE_P(Download, FileSinkFlags,
                         testing::Values(FlagCase{"Cancel", true, HTTP_CANCELLED},
                                         FlagCase{"NoSpace", false, HTTP_STOPPED}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ResumeCase {
    const char* name;
    QByteArray (*initial)(const QByteArray& image);
    // QueryResume counts image bytes without the 4-byte prefix.
    uint32_t offset, total;      // QueryResume
    // QueryResumeRaw counts the file's own bytes, prefix included.
    uint32_t rawSize, rawTotal;  // QueryResumeRaw
    bool kept;
};

class FileSinkQueries : public FileSink, public testing::WithParamInterface<ResumeCase> {};

TEST_P(FileSinkQueries, ReportOrDeleteTheFile) {
    const ResumeCase c = GetParam();
    CHTTPDownload sink;
    // Starting at 99 shows that the queries write both outputs even when they report zero.
    uint32_t offset = 99, total = 99;
    WriteFile(path, c.initial(image));
    sink.QueryResume(path, offset, total);
    EXPECT_EQ(offset, c.offset);
    EXPECT_EQ(total, c.total);
    EXPECT_EQ(QFile::exists(path), c.kept);

    // The file is written again because the first query deletes a complete or too-short file.
    WriteFile(path, c.initial(image));
    sink.QueryResumeRaw(path, offset, total);
    EXPECT_EQ(offset, c.rawSize);
    EXPECT_EQ(total, c.rawTotal);
    EXPECT_EQ(QFile::exists(path), c.kept);
}

// A 2,004-byte partial file reports 2,000 of 5,000 through QueryResume and 2,004 of 5,004 raw. A
// complete file or one of 3 bytes reports 0 and 0 and is deleted.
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
    // With no file there is nothing to resume, so both outputs come back 0.
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(total, 0u);
    EXPECT_TRUE(sink.UseSystemProxy());
    EXPECT_FALSE(sink.IsCancelled());
    EXPECT_TRUE(sink.IsRunning());
}

}  // namespace
