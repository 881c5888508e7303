// The history file: one record a line, owner-only, rotation, and a damaged or cut-short end that
// costs only the damaged line.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>

#include "support/TempDir.h"
#include "upgrade/UpgradeHistoryFile.h"
#include "upgrade/UpgradeHistoryRecord.h"

namespace {

// Start time is offset by `number` seconds, so records sort by number. runId is shared by each ten
// numbers (7 gives "run-0", 13 gives "run-1"), and the last MAC group is number % 100 padded to
// two digits (7 gives "07").
HistoryRecord Ended(int number, const QString& name = QStringLiteral("Lobby")) {
    HistoryRecord record;
    record.event = HISTORY_ENDED;
    record.runId = QStringLiteral("run-%1").arg(number / 10);
    record.frontEnd = QStringLiteral("window");
    record.toolVersion = QStringLiteral("1.0.3.22");
    record.started = QDateTime::fromSecsSinceEpoch(1'800'000'000 + number, Qt::UTC);
    record.ended = record.started.addSecs(510);
    record.mac = QStringLiteral("02:77:10:00:00:%1").arg(number % 100, 2, 10, QLatin1Char('0'));
    record.name = name;
    record.model = QStringLiteral("QC-3120");
    record.address = QStringLiteral("10.0.0.5");
    record.versionBefore = QStringLiteral("1.0.0");
    record.versionAfter = QStringLiteral("2.0.0");
    record.images = {QStringLiteral("qc3120_200.bin")};
    record.result = 0;
    record.resultText = QStringLiteral("Success");
    record.seconds = 510.25;
    return record;
}

// The visitor returns true to keep reading, and ReadNewestFirst's return value is the count of
// damaged lines.
std::vector<HistoryRecord> ReadAll(const UpgradeHistoryFile& file, int* damaged = nullptr) {
    std::vector<HistoryRecord> records;
    const int bad = file.ReadNewestFirst(nullptr, [&](const HistoryRecord& record) {
        records.push_back(record);
        return true;
    });
    if (damaged) *damaged = bad;
    return records;
}

// Writes around UpgradeHistoryFile to simulate damage. A failing ASSERT_TRUE leaves only this
// helper, not the calling test.
void AppendRaw(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(bytes);
}

TEST(UpgradeHistoryRecordTest, LineKeepsEveryFieldAndAnyText) {
    // The name holds quotes, a comma, non-ASCII text, a newline and formula-like text, all of
    // which the single line must escape.
    HistoryRecord record = Ended(7, QStringLiteral("Hall \"B\", 北门\n=1+1"));
    record.newAddress = QStringLiteral("10.0.0.9");
    const QByteArray line = HistoryRecordLine(record);
    EXPECT_FALSE(line.contains('\n'));
    const std::optional<HistoryRecord> back = ParseHistoryRecord(line);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, record.name);
    EXPECT_EQ(back->started, record.started);
    EXPECT_EQ(back->ended, record.ended);
    EXPECT_EQ(back->newAddress, record.newAddress);
    EXPECT_EQ(back->images, record.images);
    EXPECT_EQ(back->result, 0);
    // The line keeps seconds to one decimal, so 510.25 reads back as 510.3.
    EXPECT_DOUBLE_EQ(back->seconds, 510.3);
    EXPECT_TRUE(line.contains("\"started\":\"2027-01-15T08:00:07Z\"")) << line.toStdString();

    // The quick field reading is not fooled by a name that spells a field.
    record.name = QStringLiteral("x\"mac\":\"00:00:00:00:00:00");
    const QByteArray spelled = HistoryRecordLine(record);
    EXPECT_EQ(RawHistoryField(spelled, "mac"), QByteArrayView("02:77:10:00:00:07"));
    EXPECT_TRUE(RawHistoryField(spelled, "absent").isEmpty());

    // A cut-short object, an array, an object with only the event field, and control bytes are
    // each rejected.
    for (const QByteArray& bad : {QByteArray("{\"event\":\"ended\",\"ru"), QByteArray("[1,2]"),
                                  QByteArray("{\"event\":\"ended\"}"), QByteArray("\x01\x02")})
        EXPECT_FALSE(ParseHistoryRecord(bad)) << bad.toStdString();
}

TEST(UpgradeHistoryFileTest, AppendsOwnerOnlyLinesReadNewestFirst) {
    TempDir dir;
    UpgradeHistoryFile file(dir.Path());
    for (int number = 1; number <= 3; ++number) ASSERT_TRUE(file.Append(Ended(number)));
    const QFileDevice::Permissions permissions = QFileInfo(file.Path()).permissions();
    // Owner read and write must be set, and no group or other read or write.
    EXPECT_TRUE(permissions.testFlags(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    EXPECT_FALSE(permissions & (QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                QFileDevice::ReadOther | QFileDevice::WriteOther));
    const std::vector<HistoryRecord> records = ReadAll(file);
    ASSERT_EQ(records.size(), 3u);
    // Newest first: the third appended record comes back first.
    EXPECT_EQ(records[0].mac, QStringLiteral("02:77:10:00:00:03"));
    EXPECT_EQ(records[2].mac, QStringLiteral("02:77:10:00:00:01"));
}

TEST(UpgradeHistoryFileTest, RotatesKeepingThreeOldFiles) {
    TempDir dir;
    // Every Ended line from 10 to 33 has the same length, so a limit of four line lengths holds
    // exactly four records.
    const qint64 lineBytes = HistoryRecordLine(Ended(10)).size() + 1;
    // Four records a file.
    UpgradeHistoryFile file(dir.Path(), lineBytes * 4);
    // 24 records make six files' worth, but only the current file and three rotated ones remain,
    // so the 16 newest (18 to 33) survive.
    for (int number = 10; number < 10 + 4 * 6; ++number) ASSERT_TRUE(file.Append(Ended(number)));
    ASSERT_EQ(file.Files().size(), 4);
    EXPECT_FALSE(QFileInfo::exists(file.Path() + QStringLiteral(".4")));
    for (const QString& path : file.Files()) EXPECT_LE(QFileInfo(path).size(), lineBytes * 4);
    // The newest 16 are kept, in order across the files.
    const std::vector<HistoryRecord> records = ReadAll(file);
    ASSERT_EQ(records.size(), 16u);
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(records[i].started, Ended(33 - static_cast<int>(i)).started) << i;
}

TEST(UpgradeHistoryFileTest, DamagedOrCutShortLinesAreSkippedAndCounted) {
    TempDir dir;
    UpgradeHistoryFile file(dir.Path());
    ASSERT_TRUE(file.Append(Ended(1)));
    // The file now holds a good record, a garbage line, a good record, and 40 bytes of a record
    // with no newline. The garbage line and the cut tail make the damaged count of 2.
    AppendRaw(file.Path(), "not a record\n");
    ASSERT_TRUE(file.Append(Ended(2)));
    // A crash in the middle of a write: the last line has no end.
    AppendRaw(file.Path(), HistoryRecordLine(Ended(3)).left(40));
    int damaged = 0;
    EXPECT_EQ(ReadAll(file, &damaged).size(), 2u);
    EXPECT_EQ(damaged, 2);

    // The next record starts a line of its own instead of finishing the cut one.
    ASSERT_TRUE(file.Append(Ended(4)));
    const std::vector<HistoryRecord> records = ReadAll(file, &damaged);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].started, Ended(4).started);
    // The cut line stays its own damaged line, so appending record 4 adds one record and no new
    // damage.
    EXPECT_EQ(damaged, 2);

    // Reading stops where the visitor says.
    int visited = 0;
    // The visitor returns true for the first record (1 < 2) and false for the second (2 < 2), so
    // reading stops after two.
    file.ReadNewestFirst(nullptr, [&](const HistoryRecord&) { return ++visited < 2; });
    EXPECT_EQ(visited, 2);
}

}  // namespace
