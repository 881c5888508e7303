// Layout file reading and the status texts of the download and upgrade pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QStringEncoder>

#include "app/LayoutTexts.h"
#include "app/StatusTexts.h"
#include "firmware/DownloadStates.h"
#include "net/ResultCodes.h"
#include "support/TempDir.h"
#include "upgrade/UpgradeNotice.h"

namespace {

// Stops the calling test through ASSERT when the file cannot be opened.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Two language ids have their own files, and other ids such as 9 and 0 get the EN file.
TEST(LayoutTextsTest, FileNamesByLanguage) {
    EXPECT_EQ(LayoutFileName(1028), QStringLiteral("Layout_CH.ini"));
    EXPECT_EQ(LayoutFileName(2052), QStringLiteral("Layout_CN.ini"));
    EXPECT_EQ(LayoutFileName(9), QStringLiteral("Layout_EN.ini"));
    EXPECT_EQ(LayoutFileName(0), QStringLiteral("Layout_EN.ini"));
}

// Section and key names match regardless of case and surrounding blanks, and the first matching
// entry wins. Blanks around a value are dropped unless the value sits in double quotes, and a lone
// single quote stays. An empty value is returned as empty, not as the default. Lines without '='
// are skipped, and long values are cut to LAYOUT_TEXT_MAX_CHARS. A missing section, key or file
// gives the default.
TEST(LayoutTextsTest, ProfileReadingRules) {
    TempDir dir;
    const QString path = dir.File(QStringLiteral("Layout_EN.ini"));
    WriteFile(path,
              "; a comment\r\n"
              "[Other]\r\n"
              "LatestStatus=wrong section\r\n"
              "  [ downloadpage ]  \r\n"
              "  latestSTATUS =  Neueste  \r\n"
              "LatestStatus=second entry\r\n"
              "OlderStatus=\"  quoted blanks  \"\r\n"
              "WaitingStatus=\r\n"
              "StopStatus='half\r\n"
              "no equals sign here\r\n"
              "[UI_PopupMessage]\r\n"
              "Msg1=" +
                  QByteArray(1500, 'x') + "\r\n");
    // "DEFAULT" as the fallback makes a returned default recognisable in the checks.
    const auto read = [&](const char* section, const char* key) {
        return ReadProfileText(path, QLatin1String(section), QLatin1String(key),
                               QStringLiteral("DEFAULT"));
    };
    EXPECT_EQ(read("DownloadPage", "LatestStatus"), QStringLiteral("Neueste"));
    EXPECT_EQ(read("DownloadPage", "OlderStatus"), QStringLiteral("  quoted blanks  "));
    EXPECT_EQ(read("DownloadPage", "WaitingStatus"), QString());  // present but empty
    EXPECT_EQ(read("DownloadPage", "StopStatus"), QStringLiteral("'half"));
    EXPECT_EQ(read("DownloadPage", "FinishStatus"), QStringLiteral("DEFAULT"));
    EXPECT_EQ(read("Missing", "LatestStatus"), QStringLiteral("DEFAULT"));
    EXPECT_EQ(read("UI_PopupMessage", "Msg1").size(), LAYOUT_TEXT_MAX_CHARS);
    EXPECT_EQ(ReadProfileText(dir.File(QStringLiteral("absent.ini")), QStringLiteral("A"),
                              QStringLiteral("B"), QStringLiteral("DEFAULT")),
              QStringLiteral("DEFAULT"));
}

// A file starting with the UTF-16 little-endian byte order mark is decoded as UTF-16, so non-ASCII
// values read back intact.
TEST(LayoutTextsTest, Utf16FileWithByteOrderMark) {
    TempDir dir;
    const QString path = dir.File(QStringLiteral("Layout_CN.ini"));
    QStringEncoder encoder(QStringConverter::Utf16LE);
    const QByteArray body =
        encoder.encode(QStringLiteral("[DownloadPage]\r\nLatestStatus=最新\r\n"));
    WriteFile(path, QByteArray("\xFF\xFE", 2) + body);
    EXPECT_EQ(ReadProfileText(path, QStringLiteral("DownloadPage"), QStringLiteral("LatestStatus"),
                              QString()),
              QStringLiteral("最新"));
}

// Progress states show the percent and the time left as hours:minutes:seconds; 3725 s is 1 h, 2
// min and 5 s, so 01:02:05. DL_ITEM_DONE returns empty text so the caller keeps the current
// status, and the end states give their fixed texts. The plain state 3 is also formatted as
// progress.
TEST(StatusTextsTest, DownloadStatusByState) {
    const DownloadStatusTexts texts;
    struct Case {
        int state;
        unsigned seconds;
        unsigned percent;
        QString text;
    };
    const std::vector<Case> cases{
        {DL_PROGRESS, 3725, 37, "37% (01:02:05 left)"},
        {DL_PROGRESS, 3600, 5, "5% (01:00:00 left)"},
        {DL_PROGRESS, 0, 0, "0% (00:00:00 left)"},
        {DL_ITEM_DONE, 0, 100, QString()},  // leaves the status as it is
        {DL_JOB_DONE, 0, 100, "Latest"},
        {DL_CANCELLED, 0, 100, "Older"},
        {DL_NETWORK_ERROR, 0, 100, "Network break"},
        {DL_NO_SPACE, 0, 100, "Not enough free space"},
        {3, 59, 99, "99% (00:00:59 left)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatDownloadStatus(texts, c.state, c.seconds, c.percent), c.text) << c.state;
}

// Upgrade notices show the time left as minutes:seconds, so 125 s reads 02:05 and 510 s reads
// 08:30. A progress notice with no time and no percent reads Waiting, but 0% with time left shows
// that time. Finished notices map some result codes to named texts, others to "Upgrade
// error(<code>)", and results 0 and 3 to Success.
TEST(StatusTextsTest, UpgradeStatusByNotice) {
    const UpgradeStatusTexts texts;
    struct Case {
        int code;
        int seconds;
        int percent;
        int result;
        QString text;
    };
    const std::vector<Case> cases{
        {NOTICE_PROGRESS, 0, 0, 0, "Waiting"},
        {3, 125, 40, 0, "40% (02:05 left)"},
        {NOTICE_PROGRESS, 510, 0, 0, "0% (08:30 left)"},
        {NOTICE_UPLOAD_DONE, 340, 33, 0, "33% (05:40 left)"},
        {NOTICE_FINISHED, 0, 100, HTTP_UNAUTHORIZED, "Password error"},
        {NOTICE_FINISHED, 0, 100, HTTP_TIMEOUT, "Timeout"},
        {NOTICE_FINISHED, 0, 100, HTTP_NOT_FOUND, "Not exists"},
        {NOTICE_FINISHED, 0, 100, NO_NEWER_FIRMWARE, "已是最新Firmware"},
        {NOTICE_FINISHED, 0, 100, CAMERA_NOT_BACK, "Upgrade error(-10)"},
        {NOTICE_FINISHED, 0, 100, CONFIG_REJECTED, "Upgrade error(-407)"},
        {NOTICE_FINISHED, 0, 100, FIRMWARE_NOT_TAKEN, "Upgrade error(-11)"},
        {NOTICE_FINISHED, 0, 100, FIRMWARE_NOT_CONFIRMED, "Not confirmed"},
        {NOTICE_FINISHED, 0, 100, CAMERA_VERSION_UNKNOWN, "Upgrade error(-13)"},
        {NOTICE_FINISHED, 0, 100, CAMERA_ADDRESS_CONFLICT, "Address conflict"},
        {NOTICE_FINISHED, 0, 100, IDENTIFICATION_FAILED, "Upgrade error(-15)"},
        {NOTICE_FINISHED, 0, 100, NO_FIRMWARE_IN_LIBRARY, "No firmware in the library"},
        {NOTICE_FINISHED, 0, 100, 0, "Success"},
        {NOTICE_FINISHED, 0, 100, 3, "Success"},
        // The page's rule: a failure notice without time left reads "Success" until the final
        // notice follows.
        {NOTICE_FAILED_BEFORE_UPLOAD, 0, 100, HTTP_UNAUTHORIZED, "Success"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatUpgradeStatus(texts, c.code, c.seconds, c.percent, c.result), c.text)
            << c.code << " " << c.result;
}

// Only the first %d is replaced, here by -10. %s, %n and the second %d are copied unchanged, so
// layout texts are treated as data rather than as format strings.
TEST(StatusTextsTest, LayoutTextsAreDataNotFormats) {
    UpgradeStatusTexts texts;
    texts.upgradeError = QStringLiteral("Fehler %d (%s %n %d)");
    EXPECT_EQ(FormatUpgradeStatus(texts, NOTICE_FINISHED, 0, 100, -10),
              QStringLiteral("Fehler -10 (%s %n %d)"));
}

TEST(StatusTextsTest, CameraCellsAndMessages) {
    // A firmware text of "100" is shown as a fixed version text, and other texts pass unchanged.
    // The estimate is 8 minutes for QC-3120 alone and 10.5 when rz-740r is among the models.
    EXPECT_EQ(CurrentFirmwareText(QStringLiteral("100")), QStringLiteral("v2.3.7.8"));
    EXPECT_EQ(CurrentFirmwareText(QStringLiteral("1.0.0")), QStringLiteral("1.0.0"));
    EXPECT_EQ(CurrentFirmwareText(QStringLiteral("1000")), QStringLiteral("1000"));
    EXPECT_EQ(EstimatedUpgradeMinutes({QStringLiteral("QC-3120"), QStringLiteral("rz-740r")}),
              QStringLiteral("10.5"));
    EXPECT_EQ(EstimatedUpgradeMinutes({QStringLiteral("QC-3120")}), QStringLiteral("8"));
    // No layout file beside the test program: the built-in English texts.
    EXPECT_EQ(ExitRefusalMessage(9),
              QStringLiteral("Some cameras are still upgrading, please wait."));
    EXPECT_TRUE(UpgradeNoticeMessage(9, QStringLiteral("10.5"))
                    .endsWith(QStringLiteral("take around 10.5 minutes.")));
    // Without a layout file, the loaders return the built-in texts: English for 9, and for 2052
    // the same latest-firmware text that the upgrade status test expects.
    EXPECT_EQ(LoadDownloadStatusTexts(9).fileIsNotExist, QStringLiteral("File is not exist!"));
    EXPECT_EQ(LoadUpgradeStatusTexts(2052).latestFirmware, QStringLiteral("已是最新Firmware"));
}

}  // namespace
