// Reading the history back (the command line's filters, the window's runs) and the CSV that every
// report of the tool is written with.
#include <gtest/gtest.h>

#include "app/CsvWriter.h"
#include "app/UpgradeHistoryQuery.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeHistoryFile.h"

namespace {

// The cases pin these rules. Cells are quoted when they contain a comma, quote or newline, and
// inner quotes are doubled. CR LF and a lone CR both become LF. A leading =, +, - or @ gets an
// apostrophe, but numbers like -503 and -1.5 do not. ESC, the C1 byte 0x9B and tab become \xNN in
// upper-case hex. The apostrophe comes before quoting, as the HYPERLINK case shows.
TEST(CsvWriterTest, CellsAreSafeForSpreadsheets) {
    struct Case {
        QString text;
        QString cell;
    };
    const std::vector<Case> cases{
        {"Lobby", "Lobby"},
        {"Hall, east", "\"Hall, east\""},
        {"the \"big\" one", "\"the \"\"big\"\" one\""},
        {"two\nlines", "\"two\nlines\""},
        {"two\r\nlines", "\"two\nlines\""},
        {"lone\rCR", "\"lone\nCR\""},
        {"北门 カメラ", "北门 カメラ"},
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"+1", "'+1"},
        {"-cmd|' /C calc'!A0", "'-cmd|' /C calc'!A0"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"-503", "-503"},
        {"-1.5", "-1.5"},
        {"esc\x1b[31mred", "esc\\x1B[31mred"},
        {QString::fromUtf8("c1\xc2\x9b"
                           "x"),
         "c1\\x9Bx"},
        {"tab\there", "tab\\x09here"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(CsvCell(c.text), c.cell) << c.text.toStdString();
    // Cells are joined by commas and each line ends in CR LF.
    EXPECT_EQ(CsvLine({"a", "b,c", "=1"}), QStringLiteral("a,\"b,c\",'=1\r\n"));
}

// Every record starts at 20:minute on one fixed day, and the camera number becomes the two-digit
// MAC suffix. Ended records finish 300 s later: even cameras succeed with 0, odd ones fail with
// -10.
HistoryRecord Record(const QString& event, const QString& run, int camera, int minute) {
    HistoryRecord record;
    record.event = event;
    record.runId = run;
    record.frontEnd = QStringLiteral("window");
    record.started = QDateTime(QDate(2026, 12, 17), QTime(20, minute), Qt::UTC);
    record.mac = QStringLiteral("02:77:10:00:00:%1").arg(camera, 2, 10, QLatin1Char('0'));
    record.name = QStringLiteral("Camera %1").arg(camera);
    if (event == HISTORY_ENDED) {
        record.ended = record.started.addSecs(300);
        record.result = camera % 2 == 0 ? 0 : -10;
        record.resultText =
            camera % 2 == 0 ? QStringLiteral("Success") : QStringLiteral("Upgrade error(-10)");
    }
    return record;
}

class HistoryQueryTest : public ::testing::Test {
protected:
    // Run A (cameras 1 to 4, ended), run B (camera 1 ended, 2 interrupted while rebooting,
    // 3 still upgrading), each with its "started" and step records.
    void SetUp() override {
        for (int camera = 1; camera <= 4; ++camera) {
            Append(Record(HISTORY_STARTED, "A", camera, camera));
            Append(Record(HISTORY_STEP, "A", camera, camera));
            Append(Record(HISTORY_ENDED, "A", camera, camera));
        }
        // All of run B starts at minute 30. Camera 3 gets no end record, so its outcome reads
        // "Upgrading", and camera 4 is not in run B.
        for (int camera = 1; camera <= 3; ++camera)
            Append(Record(HISTORY_STARTED, "B", camera, 30));
        Append(Record(HISTORY_ENDED, "B", 1, 30));
        HistoryRecord interrupted = Record(HISTORY_INTERRUPTED, "B", 2, 30);
        interrupted.step = QStringLiteral("rebooting");
        interrupted.resultText = QStringLiteral("Interrupted");
        Append(interrupted);
    }
    void Append(const HistoryRecord& record) { ASSERT_TRUE(file.Append(record)); }
    // Each outcome is labelled with its run id, the last character of its MAC, a space, and its
    // OutcomeText, so "02:77:10:00:00:03" in run A reads "A3 …". This needs camera numbers below
    // 10.
    QStringList Found(const HistoryQuery& query) {
        QStringList found;
        for (const HistoryRecord& outcome : FindUpgradeOutcomes(file, query).outcomes)
            found.append(outcome.runId + outcome.mac.right(1) + u' ' + OutcomeText(outcome));
        return found;
    }

    TempDir storage;
    UpgradeHistoryFile file{storage.Path()};
};

TEST_F(HistoryQueryTest, FiltersAnswerWithOutcomesOldestFirst) {
    // With no filter every outcome is listed, and the expected list pins the order within run B:
    // camera 3, still upgrading, comes before cameras 1 and 2.
    EXPECT_EQ(Found({}), (QStringList{"A1 Upgrade error(-10)", "A2 Success",
                                      "A3 Upgrade error(-10)", "A4 Success", "B3 Upgrading",
                                      "B1 Upgrade error(-10)", "B2 Interrupted (rebooting)"}));
    HistoryQuery last;
    // last = 2 keeps the final two entries of the unfiltered list.
    last.last = 2;
    EXPECT_EQ(Found(last), (QStringList{"B1 Upgrade error(-10)", "B2 Interrupted (rebooting)"}));
    HistoryQuery byMac;
    byMac.macs = {QStringLiteral("027710000002")};  // as the command line normalises it
    EXPECT_EQ(Found(byMac), (QStringList{"A2 Success", "B2 Interrupted (rebooting)"}));
    HistoryQuery byRun;
    byRun.runId = QStringLiteral("A");
    // A MAC written with dashes or colons matches the same cameras, and the run id further narrows
    // the result to run A.
    byRun.macs = {QStringLiteral("02-77-10-00-00-03"), QStringLiteral("02:77:10:00:00:04")};
    EXPECT_EQ(Found(byRun), (QStringList{"A3 Upgrade error(-10)", "A4 Success"}));
    HistoryQuery since;
    // The since bound is inclusive: A4, started at 20:04, counts along with the three run B
    // outcomes, giving 4.
    since.since = QDateTime(QDate(2026, 12, 17), QTime(20, 4), Qt::UTC);
    EXPECT_EQ(Found(since).size(), 4);
}

TEST_F(HistoryQueryTest, RecentRunsCountWhatSucceededAndFailed) {
    // Runs come newest first. A run's started time is its earliest start (20:01 for A), and a
    // camera still upgrading counts as neither succeeded nor failed. The limit argument caps the
    // number of runs.
    const std::vector<HistoryRunSummary> runs = RecentRuns(file, 10);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].runId, QStringLiteral("B"));
    EXPECT_EQ(runs[0].outcomes.size(), 3u);
    EXPECT_EQ(runs[0].succeeded, 0);
    EXPECT_EQ(runs[0].failed, 2);  // -10 and interrupted; camera 3 still upgrades
    EXPECT_EQ(runs[1].runId, QStringLiteral("A"));
    EXPECT_EQ(runs[1].succeeded, 2);
    EXPECT_EQ(runs[1].failed, 2);
    EXPECT_EQ(runs[1].started, QDateTime(QDate(2026, 12, 17), QTime(20, 1), Qt::UTC));
    ASSERT_EQ(RecentRuns(file, 1).size(), 1u);
}

TEST(HistoryCsvTest, OneSafeLinePerOutcome) {
    HistoryRecord outcome = Record(HISTORY_ENDED, "R", 2, 0);
    outcome.name = QStringLiteral("=cmd, \"Hall\"\n北门");
    outcome.versionBefore = QStringLiteral("@1.0");
    outcome.images = {QStringLiteral("a.bin"), QStringLiteral("b.bin")};
    outcome.seconds = 300;
    const QString csv = HistoryCsv({outcome});
    // The name's newline is a bare LF inside quotes, so splitting on CR LF keeps the record on one
    // line. That gives exactly a header and one data line.
    const QStringList lines = csv.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("run,front_end,tool_version,started,ended")));
    // Times are ISO with Z, and the name and version get the apostrophe prefix. Images are joined
    // by a space and the seconds have one decimal; the tool version is empty.
    EXPECT_EQ(lines[1], QStringLiteral("R,window,,2026-12-17T20:00:00Z,2026-12-17T20:05:00Z,"
                                       "02:77:10:00:00:02,\"'=cmd, \"\"Hall\"\"\n北门\",,,,'@1.0,,"
                                       "a.bin b.bin,0,Success,300.0"));
}

}  // namespace
