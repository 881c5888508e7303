// Parts of the command line that need no process: MAC addresses, password files, the choice of
// cameras, the report, the views' queue, the progress lines.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include "discovery/MacAddress.h"
#include "cli/JsonArrayStream.h"
#include "cli/MainQueue.h"
#include "cli/PasswordSource.h"
#include "cli/ProgressBoard.h"
#include "cli/TerminalCameraView.h"
#include "cli/TextTable.h"
#include "cli/UpgradeOutcome.h"
#include "cli/UpgradeSelection.h"
#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"
#include "net/ResultCodes.h"
#include "upgrade/UpgradeNotice.h"

namespace {

// A MAC is accepted with colons, dashes or no separators, in either letter case and with
// surrounding spaces, and always comes back as upper-case hex pairs joined by colons.
TEST(MacAddressTest, AcceptedAndRefusedForms) {
    const QString normalized = QStringLiteral("00:11:22:33:44:AB");
    for (const char* text : {"00:11:22:33:44:ab", "00-11-22-33-44-AB", "0011223344ab",
                             " 00:11:22:33:44:AB ", "00:11:22:33:44:AB"})
        EXPECT_EQ(NormalizeMac(QLatin1String(text)), normalized) << text;
    // Refused: five or seven groups, mixed separators, a non-hex digit, an empty string, a doubled
    // separator, eleven digits, a one-digit group and dots. Each gives an empty string.
    for (const char* text : {"00:11:22:33:44", "00:11:22:33:44:55:66", "00:11:22-33:44:55",
                             "0g:11:22:33:44:55", "", "00::11:22:33:44:55", "001122334ab",
                             "0:11:22:33:44:55:6", "00.11.22.33.44.55"})
        EXPECT_TRUE(NormalizeMac(QLatin1String(text)).isEmpty()) << text;
    // SameMac normalizes both sides, so a side with mixed separators never matches. Two identical
    // strings that are not addresses are not equal either.
    EXPECT_FALSE(SameMac(QStringLiteral("00:11:22:33:44:ab"), QStringLiteral("001122-33-44-AB")));
    EXPECT_TRUE(SameMac(QStringLiteral("00:11:22:33:44:ab"), QStringLiteral("00-11-22-33-44-AB")));
    EXPECT_FALSE(SameMac(QStringLiteral("00:11:22:33:44:ac"), normalized));
    EXPECT_FALSE(SameMac(QStringLiteral("anything"), QStringLiteral("anything")));
}

TEST(PasswordSourceTest, FileForms) {
    const QString a = NormalizeMac(QStringLiteral("00:11:22:33:44:55"));
    const QString b = NormalizeMac(QStringLiteral("00:11:22:33:44:66"));
    struct Case {
        QString text;
        bool valid;
        QString forA;
        QString forB;
    };
    // Each case gives the file text, whether Parse accepts it, and the passwords for MACs a and b.
    // A single line is everyone's password, keeping trailing spaces but dropping the line end.
    // Address lines give per-camera passwords, and a line without an address covers the rest. Two
    // such lines, a repeated address or only blank lines are refused. A line that is only an
    // address is taken as a common password. A malformed address prefix is refused, while text
    // that is not shaped like an address becomes the fallback.
    const std::vector<Case> cases{
        {"only one\n", true, "only one", "only one"},
        {"with blanks  \r\n\r\n", true, "with blanks  ", "with blanks  "},
        {"00:11:22:33:44:55 first\n00-11-22-33-44-66\tsecond one\n", true, "first", "second one"},
        {"00:11:22:33:44:55 first\nrest\n", true, "first", "rest"},
        {"00:11:22:33:44:55 first\n", true, "first", ""},
        {"one\ntwo\n", false, "", ""},
        {"00:11:22:33:44:55 a\n00:11:22:33:44:55 b\n", false, "", ""},
        {"\n\n", false, "", ""},
        {"00:11:22:33:44:55\n", true, "00:11:22:33:44:55", "00:11:22:33:44:55"},
        // A mistyped address must not become everybody's password.
        {"00:11:22:33:44 first\n", false, "", ""},
        {"00-11-22-33-44-5g first\nrest\n", false, "", ""},
        {"00:11:22:33:44:55 first\nab-cd rest\n", true, "first", "ab-cd rest"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        PasswordSource source;
        QString error;
        ASSERT_EQ(source.Parse(c.text, error), c.valid) << error.toStdString();
        if (!c.valid) {
            // Every refusal must explain itself through `error`.
            EXPECT_FALSE(error.isEmpty());
            continue;
        }
        EXPECT_EQ(source.PasswordFor(a), c.forA);
        EXPECT_EQ(source.PasswordFor(b), c.forB);
    }
}

// The search logged in to a default-login row with admin/factory; any other row starts with no
// credentials.
CameraRow Row(const QString& key, bool defaultLogin) {
    CameraRow row;
    row.key = key;
    row.defaultLogin = defaultLogin;
    if (defaultLogin) {
        row.userName = QStringLiteral("admin");
        row.password = QStringLiteral("factory");
    }
    return row;
}

TEST(UpgradeSelectionTest, ChosenCamerasAndTheirPasswords) {
    const std::vector<CameraRow> found{Row("00:11:22:33:44:01", true),
                                       Row("00:11:22:33:44:02", false),
                                       Row("00:11:22:33:44:03", false)};
    // The requested MACs are normalized before matching. 01 and 02 are selected, 03 ends up in
    // `others`, and 09, found nowhere, is reported in `notFound` in its normalized form.
    UpgradeChoice choice = ChooseCameras(found,
                                         {NormalizeMac(QStringLiteral("00-11-22-33-44-01")),
                                          NormalizeMac(QStringLiteral("00:11:22:33:44:02")),
                                          NormalizeMac(QStringLiteral("00:11:22:33:44:09"))},
                                         false);
    ASSERT_EQ(choice.selected.size(), 2u);
    ASSERT_EQ(choice.others.size(), 1u);
    EXPECT_EQ(choice.notFound, QStringList{QStringLiteral("00:11:22:33:44:09")});

    PasswordSource none;
    // AssignPasswords returns the cameras still lacking a password. Row 01 already has its default
    // login, so only 02 is listed when the source is empty.
    EXPECT_EQ(AssignPasswords(choice.selected, none, QStringLiteral("operator")),
              QStringList{QStringLiteral("00:11:22:33:44:02")});
    PasswordSource given;
    given.SetCommon(QStringLiteral("given"));
    // With a common password every selected camera is covered. Row 02 takes the given user name
    // and that password.
    EXPECT_TRUE(AssignPasswords(choice.selected, given, QStringLiteral("operator")).isEmpty());
    // The camera the search logged in to keeps the default credentials ("****").
    EXPECT_EQ(choice.selected[0].userName, QStringLiteral("admin"));
    EXPECT_EQ(choice.selected[0].password, QStringLiteral("factory"));
    EXPECT_EQ(choice.selected[1].userName, QStringLiteral("operator"));
    EXPECT_EQ(choice.selected[1].password, QStringLiteral("given"));

    // With the last argument true, the MAC list is ignored and all three found cameras are
    // selected.
    EXPECT_EQ(ChooseCameras(found, {}, true).selected.size(), 3u);

    // No credentials go to a camera in conflict, so none are asked for or given.
    std::vector<CameraRow> conflicted{Row("00:11:22:33:44:04", false)};
    conflicted[0].error = QStringLiteral("Address conflict");
    // A row carrying an error is neither listed as lacking a password nor given one.
    EXPECT_TRUE(AssignPasswords(conflicted, none, QStringLiteral("operator")).isEmpty());
    AssignPasswords(conflicted, given, QStringLiteral("operator"));
    EXPECT_TRUE(conflicted[0].password.isEmpty());
}

TEST(UpgradeOutcomeTest, CsvQuotesAndSuccessRule) {
    CameraOutcome upgraded;
    upgraded.camera = Row("00:11:22:33:44:01", false);
    upgraded.camera.modelText = QStringLiteral("QC-3120, \"outdoor\"");
    upgraded.camera.firmwareVersion = QStringLiteral("100");
    upgraded.address = QStringLiteral("10.0.0.7");
    upgraded.status = QStringLiteral("Success");
    upgraded.finished = true;
    upgraded.seconds = 12.34;
    upgraded.versionAfter = QStringLiteral("2.0.0");
    // Each copy differs from `upgraded` only in its result code, so each check below isolates that
    // code's effect on Succeeded.
    CameraOutcome latest = upgraded;
    latest.result = NO_NEWER_FIRMWARE;
    CameraOutcome refused = upgraded;
    refused.result = HTTP_UNAUTHORIZED;
    CameraOutcome noFirmware = upgraded;
    noFirmware.result = NO_FIRMWARE_IN_LIBRARY;  // nothing was compared: not up to date
    CameraOutcome stopped = upgraded;
    stopped.result = HTTP_CANCELLED;
    stopped.stopped = true;
    EXPECT_TRUE(Succeeded(upgraded));
    // "Already on the newest firmware" counts as success, but an unauthorized, missing-firmware or
    // cancelled run does not.
    EXPECT_TRUE(Succeeded(latest));
    EXPECT_FALSE(Succeeded(refused));
    EXPECT_FALSE(Succeeded(noFirmware));
    EXPECT_FALSE(Succeeded(stopped));

    // Rows end in CRLF, including the last one, so splitting leaves an empty fourth piece.
    const QStringList lines = OutcomeCsv({upgraded, refused}).split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 4);  // header, two cameras, nothing after the last line end
    EXPECT_TRUE(lines[3].isEmpty());
    EXPECT_EQ(lines[0], QStringLiteral(
                            "mac,address,model,version_before,result,status,seconds,version_after"));
    // The model contains a comma and quotes, so it is wrapped in quotes with each inner quote
    // doubled. The 12.34 seconds is written with one decimal as 12.3.
    EXPECT_EQ(lines[1], QStringLiteral("00:11:22:33:44:01,10.0.0.7,\"QC-3120, \"\"outdoor\"\"\","
                                       "v2.3.7.8,0,Success,12.3,2.0.0"));
    EXPECT_EQ(OutcomeJson(upgraded).value("versionAfter").toString(), QStringLiteral("2.0.0"));
    const QJsonObject document = UpgradeDocument({upgraded, latest}, false);
    EXPECT_TRUE(document.value("succeeded").toBool());
    EXPECT_EQ(document.value("cameras").toArray().size(), 2);
    // "succeeded" holds only when every camera succeeded: one refused camera makes it false.
    EXPECT_FALSE(UpgradeDocument({upgraded, refused}, false).value("succeeded").toBool());
}

TEST(TerminalTextTest, NetworkTextCannotDriveTheTerminal) {
    // A camera name with an escape sequence, a forged line and a bell.
    const QString name = QStringLiteral("cam\x1b[2J\r\nfake  row\a\u009b\x7f");
    const QString shown = QStringLiteral("cam\\x1B[2J\\x0D\\x0Afake  row\\x07\\x9B\\x7F");
    // C0 controls, the C1 control 0x9B and DEL are each shown as \x plus two upper-case hex
    // digits. The escape, carriage return and line feed therefore cannot clear the screen or start
    // a forged row.
    EXPECT_EQ(EscapeControls(name), shown);
    // Printable non-ASCII text passes through unchanged.
    EXPECT_EQ(EscapeControls(QStringLiteral("Kamera Süd 摄像机")), QStringLiteral("Kamera Süd 摄像机"));
    TextTable table({QStringLiteral("NAME"), QStringLiteral("MODEL")});
    table.AddRow({name, QStringLiteral("QC")});
    const QStringList lines = table.Text().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    // Table cells get the same escaping, so the forged line feed does not split the row and the
    // data row starts with the escaped name.
    EXPECT_TRUE(lines[1].startsWith(shown)) << qPrintable(lines[1]);
}

// The streamed report must be the document's own text byte for byte: member order, escapes,
// non-ASCII text, nesting, numbers, an empty array, and pieces cut between elements.
TEST(JsonArrayStreamTest, SameBytesAsTheWholeDocument) {
    const QString odd = QStringLiteral("a\"b\\c/d\te\nf\r\u0001\u007f 摄像机 📷 ") +
                        QChar(0xd800) + QStringLiteral("z");  // a lone surrogate
    QJsonArray many;
    // Shifting each index by 33 bits puts values beyond 32 bits into every element. Together with
    // 3000 elements, this makes the output large enough to be delivered in more than one piece.
    for (int i = 0; i < 3000; ++i)
        many.append(QJsonObject{{"name", odd + QString::number(i)}, {"size", qint64(i) << 33}});
    const struct {
        const char* label;
        QJsonObject members;
        QString key;
        QJsonArray elements;
    } cases[] = {
        {"empty array, members on both sides",
         {{"catalogue", "fetched"}, {"storage", odd}},
         QStringLiteral("series"),
         {}},
        {"array alone", {}, QStringLiteral("records"), {QJsonObject{{"a", 1}}, 2.5, odd, true}},
        {"one element", {{"z", 0}}, QStringLiteral("a"), {QJsonObject{{"name", odd}}}},
        {"array first, nested elements",
         {{odd, QJsonValue::Null}, {"zz", QJsonArray{1, QJsonObject{{"b", QJsonArray{}}}}}},
         QStringLiteral("a"),
         {QJsonObject{{"x", QJsonObject{{"y", QJsonArray{"z", -1}}}}}, QJsonArray{}, QJsonObject{}}},
        {"more than one piece", {{"b", 1}}, QStringLiteral("series"), many},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QByteArray streamed;
        int pieces = 0;
        {
            JsonArrayStream stream(c.members, c.key, [&](const QByteArray& piece) {
                streamed += piece;
                ++pieces;
            });
            for (const QJsonValue& element : c.elements) stream.Append(element);
        }
        QJsonObject whole = c.members;
        whole.insert(c.key, c.elements);
        // The expected bytes come from QJsonDocument's indented output of the whole object, with
        // the array inserted under `key` among the other members.
        EXPECT_EQ(streamed, QJsonDocument(whole).toJson());
        // Only the 3000-element case has this size, so only it must have been split into pieces.
        if (c.elements.size() == many.size()) {
            EXPECT_GT(pieces, 1);
        }
    }
}

TEST(TerminalCameraViewTest, ReportsFromWorkersReachTheMainThreadInOrder) {
    MainQueue queue;
    TerminalCameraView view(queue, UpgradeStatusTexts{});
    CameraList cameras;
    CameraRecord record;
    record.macAddress = QStringLiteral("00:11:22:33:44:01");
    record.name = QStringLiteral("Lobby");
    record.host = QStringLiteral("10.0.0.7");
    cameras.AddOrUpdate(record.macAddress, record);
    // The view reads camera details through its state, so the list must be attached before notices
    // arrive.
    view.State().Attach(&cameras, nullptr, nullptr);
    view.AddUpgradeRow(record);
    std::vector<QString> applied;
    view.SetNoticeApplied(
        [&](const TerminalCameraView::UpgradeRow& row) { applied.push_back(row.status); });

    std::thread worker([&] {
        // This loop sends ten progress notices, at 510 down to 501 seconds, all at 1%.
        for (int seconds = 510; seconds > 500; --seconds)
            view.OnUpgradeNotice(record.macAddress, NOTICE_PROGRESS, seconds, 1, 0);
        // Back on a new address after the reboot.
        CameraRecord moved = record;
        moved.host = QStringLiteral("10.0.0.8");
        // The camera list is updated before the finish notice, so when the notice is applied the
        // row can take the new host.
        cameras.AddOrUpdate(moved.macAddress, moved);
        view.OnUpgradeNotice(record.macAddress, NOTICE_FINISHED, 0, 100, 0);
        view.OnUpgradeNotice(QStringLiteral("unknown"), NOTICE_FINISHED, 0, 100, -1);
    });
    worker.join();
    // Notices sent from the worker are only queued; nothing is applied until the main thread runs
    // the queue.
    EXPECT_TRUE(applied.empty());  // nothing happens before the main thread runs the queue
    queue.RunPending();
    // That makes eleven applied changes: ten progress notices plus one finish. The notice for the
    // unknown MAC matches no row and changes nothing.
    ASSERT_EQ(applied.size(), 11u);
    // 510 seconds is 8 minutes 30 seconds, shown as "08:30 left" beside the 1%.
    EXPECT_EQ(applied.front(), QStringLiteral("1% (08:30 left)"));
    EXPECT_EQ(applied.back(), QStringLiteral("Success"));
    const auto* row = view.FindRow(record.macAddress);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->finished);
    EXPECT_EQ(row->host, QStringLiteral("10.0.0.8"));
}

TEST(ProgressBoardTest, PlainLinesOnChangesAndEveryTenthOfProgress) {
    testing::internal::CaptureStderr();
    {
        ProgressBoard board(false);
        // The repeated "Waiting" prints once, since a line is written only when the status
        // changes.
        board.Set("a", "cam", "Waiting");
        board.Set("a", "cam", "Waiting");
        // Progress lines appear only when the percentage reaches a new tenth: 0, 10 and 20 are
        // printed, while 1 to 9, 11 to 19 and 21 to 25 are not.
        for (int percent = 0; percent <= 25; ++percent)
            board.Set("a", "cam", QStringLiteral("%1% (00:10 left)").arg(percent), percent);
        // A message is printed as it stands, without the camera prefix.
        board.Message("note");
        board.Set("a", "cam", "Success");
    }
    const QString err = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_EQ(err, QStringLiteral("cam: Waiting\ncam: 0% (00:10 left)\ncam: 10% (00:10 left)\n"
                                  "cam: 20% (00:10 left)\nnote\ncam: Success\n"));
}

}  // namespace
