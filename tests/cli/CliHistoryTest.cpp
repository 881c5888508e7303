// "history" as a child process over a prepared history: the three forms, the filters, a damaged
// line reported once, and a camera left unfinished by a killed program.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLockFile>

#include "CliProcess.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeHistoryFile.h"
#include "upgrade/UpgradeHistoryRecord.h"

namespace {

// Builds an "ended" record for one camera. The camera number feeds the start minute, the last MAC
// group (two digits, zero-padded), the name and the last address octet. For example, camera 3
// starts at minute 3 and gives a MAC ending in ":03", the name "Camera 3" and the address
// 10.0.0.3.
HistoryRecord Outcome(const QString& run, int camera, int result, const QString& text) {
    HistoryRecord record;
    record.event = HISTORY_ENDED;
    record.runId = run;
    record.frontEnd = QStringLiteral("window");
    record.started = QDateTime(QDate(2026, 12, 17), QTime(20, camera), Qt::UTC);
    // The end lies 510 seconds after the start, the same figure as seconds, so the timestamps and
    // the duration agree.
    record.ended = record.started.addSecs(510);
    record.mac = QStringLiteral("02:77:10:00:00:%1").arg(camera, 2, 10, QLatin1Char('0'));
    record.name = QStringLiteral("Camera %1").arg(camera);
    record.address = QStringLiteral("10.0.0.%1").arg(camera);
    record.versionBefore = QStringLiteral("1.0.0");
    record.result = result;
    record.resultText = text;
    record.seconds = 510;
    return record;
}

// Each test gets fresh settings and storage folders and a history file holding three ended
// outcomes, appended in the order camera 1, 2, 3. Cameras 1 and 2 belong to run "run-a" and camera
// 3 to "run-b".
class CliHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Makes sure the settings folder exists before any run points --settings at it.
        ASSERT_TRUE(QDir().mkpath(settings.Path()));
        UpgradeHistoryFile file(storage.Path());
        HistoryRecord first = Outcome("run-a", 1, 0, "Success");
        // The name holds an escape sequence, a comma and quotes. The table and CSV checks below
        // expect ESC to be written out as the text \x1B, and the CSV to quote the field and double
        // the inner quotes.
        first.name = QStringLiteral("Hall\x1b[2J, \"east\"");  // a name that would clear a terminal
        first.newAddress = QStringLiteral("10.0.0.99");
        first.versionAfter = QStringLiteral("2.0.0");
        ASSERT_TRUE(file.Append(first));
        ASSERT_TRUE(file.Append(Outcome("run-a", 2, -503, "Already up to date")));
        ASSERT_TRUE(file.Append(Outcome("run-b", 3, -301, "Password error")));
    }
    // The folder options come before "history", and the test's own filters follow it.
    CliResult History(const QStringList& arguments) {
        return RunCli(
            QStringList{"--settings", settings.Path(), "--storage", storage.Path(), "history"} +
            arguments);
    }

    TempDir settings;
    TempDir storage;
};

TEST_F(CliHistoryTest, TableJsonAndCsv) {
    const CliResult table = History({});
    ASSERT_EQ(table.exitCode, 0) << Describe(table);
    const QStringList lines = table.out.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4) << Describe(table);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("STARTED"))) << Describe(table);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("Hall\\x1B[2J, \"east\""))) << Describe(table);
    EXPECT_TRUE(lines[1].contains(QStringLiteral("10.0.0.1 -> 10.0.0.99"))) << Describe(table);
    EXPECT_TRUE(lines[3].contains(QStringLiteral("Password error"))) << Describe(table);
    // No raw ESC byte may reach stdout anywhere in the table.
    EXPECT_FALSE(table.out.contains(QChar(0x1b)));

    // --last 2 keeps the two newest outcomes in file order: camera 2 (-503) first, then camera 3.
    const CliResult json = History({"--json", "--last", "2"});
    ASSERT_EQ(json.exitCode, 0) << Describe(json);
    const QJsonArray outcomes = ParseObject(json.out).value("outcomes").toArray();
    ASSERT_EQ(outcomes.size(), 2);
    EXPECT_EQ(outcomes[0].toObject().value("result").toInt(), -503);
    EXPECT_EQ(outcomes[1].toObject().value("mac").toString(), QStringLiteral("02:77:10:00:00:03"));

    // The MAC filter is given with dashes and must still match camera 1's colon form. CSV rows end
    // in CRLF, so the header plus one matching row makes two rows.
    const CliResult csv = History({"--csv", "--mac", "02-77-10-00-00-01"});
    ASSERT_EQ(csv.exitCode, 0) << Describe(csv);
    const QStringList rows = csv.out.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 2) << Describe(csv);
    EXPECT_TRUE(rows[1].contains(QStringLiteral(",\"Hall\\x1B[2J, \"\"east\"\"\",")))
        << rows[1].toStdString();

    // --run keeps only the single outcome of run-b.
    const CliResult run = History({"--run", "run-b", "--json"});
    EXPECT_EQ(ParseObject(run.out).value("outcomes").toArray().size(), 1) << Describe(run);
}

// Every list must end with status 2 and an empty stdout. The cases are a zero --last, --last
// combined with --run, a --since that is not a time, a MAC cut short, and both output forms at
// once.
TEST_F(CliHistoryTest, BadFiltersAreRefused) {
    for (const QStringList& arguments :
         {QStringList{"--last", "0"}, QStringList{"--last", "2", "--run", "x"},
          QStringList{"--since", "yesterday"}, QStringList{"--mac", "02:77"},
          QStringList{"--json", "--csv"}}) {
        const CliResult result = History(arguments);
        EXPECT_EQ(result.exitCode, 2) << Describe(result);
        EXPECT_TRUE(result.out.isEmpty()) << Describe(result);
    }
}

TEST_F(CliHistoryTest, DamagedLineIsSkippedAndReportedOnce) {
    // The path comes from UpgradeHistoryFile itself, so the test appends to the same file the
    // program reads.
    QFile file(UpgradeHistoryFile(storage.Path()).Path());
    ASSERT_TRUE(file.open(QIODevice::Append));
    // The half-written line carries no newline and is left as the last line of the file.
    file.write("{\"event\":\"ended\",\"run\":\"run-c\",\"ma");  // cut short by a crash
    file.close();
    const CliResult result = History({"--json"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    // The three good outcomes still come through and the run still ends with status 0.
    EXPECT_EQ(ParseObject(result.out).value("outcomes").toArray().size(), 3);
    // The damage is mentioned exactly once on stderr, as a count of lines.
    EXPECT_EQ(result.err.count(QStringLiteral("damaged")), 1) << Describe(result);
    EXPECT_TRUE(result.err.contains(QStringLiteral("1 damaged line(s)"))) << Describe(result);
}

TEST_F(CliHistoryTest, CameraLeftUnfinishedShowsAsInterrupted) {
    UpgradeHistoryFile file(storage.Path());
    // Camera 4 gets a start and a step record but never an end record.
    HistoryRecord started = Outcome("run-k", 4, 0, QString());
    started.event = HISTORY_STARTED;
    // A started record carries no result yet, so the result set by Outcome is cleared.
    started.result.reset();
    ASSERT_TRUE(file.Append(started));
    // The step record is copied from the start so that it names the same run, camera and times.
    HistoryRecord step = started;
    step.event = HISTORY_STEP;
    step.step = QStringLiteral("uploading");
    ASSERT_TRUE(file.Append(step));
    // The run's lock, left by a program that was killed: a child takes it and ends.
    const QString lockPath = storage.File(QStringLiteral("upgrade-run-run-k.lock"));
    // A forked child takes the run's lock and leaves with _exit, which skips QLockFile's
    // destructor. The lock file therefore stays on disk, naming a process that no longer exists.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QLockFile lock(lockPath);
        _exit(lock.tryLock(0) ? 0 : 1);
    }
    int status = 0;
    // Waiting for the child makes sure its process has ended before history looks at the lock.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(QFile::exists(lockPath));
    // --last 1 shows only camera 4, with its last step in brackets after "Interrupted".
    const CliResult result = History({"--last", "1"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_TRUE(result.out.contains(QStringLiteral("Interrupted (uploading)"))) << Describe(result);
    // After history has run, the lock left by the ended process is gone.
    EXPECT_FALSE(QFile::exists(lockPath));
}

}  // namespace
