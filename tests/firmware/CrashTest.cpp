// SIGKILL in the middle of a download and in the middle of a store save, then a new start: the
// library loads whole and the partial image resumes with a Range request and verifies.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFileInfo>
#include <QRandomGenerator>
#include <thread>

#include "FirmwareLibrary.h"
#include "FirmwareServer.h"
#include "support/TempDir.h"

// Declared here because posix_spawn takes the environment to hand to the child, and passing the
// test's own keeps the helper's environment the same as the test's.
extern char** environ;

namespace {

// The helper program as a child process whose first output line can be awaited.
class Child {
public:
    // Starts the helper with the child's stdout redirected into a pipe whose read end becomes
    // output_. If pipe fails, the constructor returns with pid_ at -1 and output_ null, so
    // FirstLine returns empty and Kill does nothing.
    explicit Child(const std::vector<std::string>& args) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The write end replaces the child's stdout so the helper's printf lines reach this
        // process; the read end is closed in the child so only the parent holds it.
        posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
        std::vector<char*> argv;
        // posix_spawn takes non-const char pointers, so the program name and arguments are copied
        // into local strings whose data() stays valid until the spawn returns; argv must end with
        // a null pointer.
        std::string program = FIRMWARE_CRASH_HELPER;
        argv.push_back(program.data());
        std::vector<std::string> copies = args;
        for (std::string& arg : copies) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent drops its write end so that fgets sees end of file once the child is gone;
        // with it still open, FirstLine would block forever on a child that died before printing.
        close(pipeFds[1]);
        output_ = fdopen(pipeFds[0], "r");
    }
    ~Child() {
        Kill();
        if (output_) fclose(output_);
    }
    // The first line the child printed (empty when it ended first).
    std::string FirstLine() {
        // fgets keeps the newline, which is why the tests compare against "downloading\n"; it
        // blocks until the child prints a line or its stdout closes.
        char line[128] = {};
        if (!output_ || !fgets(line, sizeof line, output_)) return {};
        return line;
    }
    void Kill() {
        if (pid_ <= 0) return;
        // SIGKILL cannot be caught, so the helper gets no chance to finish a write; waitpid then
        // reaps it, so once Kill returns its files no longer change. Resetting pid_ makes the
        // destructor's second call a no-op.
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    FILE* output_ = nullptr;
};

// Seed 7 makes every run serve the same bytes, and random content means a resume at the wrong
// offset fails the byte comparison; Qt::Uninitialized skips zero-filling since every byte is
// overwritten.
QByteArray RandomBytes(int size) {
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char& c : bytes) c = static_cast<char>(generator.bounded(256));
    return bytes;
}

std::string Local(const QString& text) { return text.toLocal8Bit().toStdString(); }

TEST(FirmwareCrashTest, KilledMidDownloadResumesWithARange) {
    TempDir dir;
    FirmwareServer server;
    const FirmwareServer::Image big{QStringLiteral("A"),
                                    QStringLiteral("M"),
                                    QStringLiteral("H"),
                                    QStringLiteral("2.0"),
                                    QStringLiteral("a.bin"),
                                    RandomBytes(6'000'000),
                                    QString()};
    const FirmwareServer::Image small{QStringLiteral("B"),
                                      QStringLiteral("N"),
                                      QStringLiteral("H"),
                                      QStringLiteral("1.0"),
                                      QStringLiteral("b.bin"),
                                      "stored",
                                      QString()};
    server.Add(big);
    server.Add(small);
    server.PublishCatalogue();
    // Series B is already in the library.
    WriteFile(dir.File(QStringLiteral("b.bin")), ImageFile(small.body));
    WriteFile(dir.File(QStringLiteral("firmware.xml")),
              (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n") +
               CatalogueEntry(small).replace(QStringLiteral("Series=\"B\""),
                                             QStringLiteral("Series=\"B\" Checked=\"1\"")) +
               QStringLiteral("\r\n</Firmwares>"))
                  .toUtf8());

    const QString partialPath = dir.File(QStringLiteral("a.bin"));
    {
        // The 6 000 000-byte image keeps the transfer running long enough to be killed part-way.
        Child child({"download", Local(dir.Path()), Local(server.BaseUrl()),
                     Local(TestCertificates::Shared().CaFile())});
        ASSERT_EQ(child.FirstLine(), "downloading\n");
        // Polls about every millisecond, up to 20000 times, until the partial file holds 500 000
        // bytes, then kills; if it never gets there the size check below fails.
        for (int i = 0; i < 20000 && QFileInfo(partialPath).size() < 500'000; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        child.Kill();
    }
    const qint64 partial = QFileInfo(partialPath).size();
    ASSERT_GE(partial, 500'000);
    ASSERT_LT(partial, 6'000'004);
    // Only one request so far, so the later second request can only be the resume.
    ASSERT_EQ(server.RequestsFor(QStringLiteral("a.bin")).size(), 1u);

    // With the same scaling as the download tests, a 5-second wait takes 50 ms here.
    ScaledClock fast(100.0);
    FirmwareLibrary lib(dir.Path(), server.BaseUrl(), fast);
    ASSERT_TRUE(lib.LoadAndCheck());
    EXPECT_TRUE(lib.view.Events().contains(QStringLiteral("SeriesFound B 1 0")));
    EXPECT_TRUE(lib.firmware.IsSeriesComplete(QStringLiteral("B")));
    lib.control.DownloadSeries(QStringLiteral("A"));
    ASSERT_TRUE(lib.view.WaitFor(QStringLiteral("Progress A 1 0 100")));
    const auto requests = server.RequestsFor(QStringLiteral("a.bin"));
    ASSERT_EQ(requests.size(), 2u);
    // The resume backs off four bytes from the partial size: a 1 000 000-byte partial file gives
    // "bytes=999996-".
    EXPECT_EQ(requests[1].Header("Range"), "bytes=" + std::to_string(partial - 4) + "-");
    EXPECT_EQ(ReadFile(partialPath), ImageFile(big.body));
    EXPECT_FALSE(lib.firmware.SeriesNeedsDownload(QStringLiteral("A")));
}

TEST(FirmwareCrashTest, KilledMidSaveLeavesAWholeStore) {
    // 4000 records, spread over seven series by i % 7, make each save long enough for a kill to
    // land while it writes.
    constexpr int RECORDS = 4000;
    TempDir dir;
    WriteFile(dir.File(QStringLiteral("x.bin")), ImageFile("x"));
    const QString store = dir.File(QStringLiteral("firmware.xml"));
    // Fixed seed so the kill delays repeat from run to run.
    QRandomGenerator delays(11);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        {
            Child child({"save", Local(dir.Path()), std::to_string(RECORDS)});
            ASSERT_EQ(child.FirstLine(), "saving\n");
            // Kill at a random moment, or at once when the store is seen half written (which
            // a save that writes the store in place shows between truncating and writing).
            const qint64 whole = QFileInfo(store).size();
            // bounded(5000, 50000) gives 5 to just under 50 ms; the empty loop spins without
            // sleeping so a brief change in the store's size is not missed.
            const auto until = std::chrono::steady_clock::now() +
                               std::chrono::microseconds(delays.bounded(5000, 50000));
            while (std::chrono::steady_clock::now() < until && QFileInfo(store).size() == whole) {
            }
            child.Kill();
        }
        // A store cut short would lack its closing tag.
        EXPECT_TRUE(ReadFile(store).endsWith("</Firmwares>"));
        FakeConnectivity offline(false);
        FakeTransport transport;
        RecordingView view;
        int loaded = 0;
        {
            // LoadStore completes asynchronously, so the count is taken only after BusyEnd; every
            // one of the 4000 records must come back after each kill.
            FirmwareManager manager(dir.Path(), QString(), offline, transport);
            manager.AddListener(&view);
            manager.LoadStore();
            ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd")));
            for (const FirmwareSeries& series : manager.Series())
                loaded += static_cast<int>(series.Records.size());
            manager.ClearListeners();
        }
        EXPECT_EQ(loaded, RECORDS);
    }
}

}  // namespace
