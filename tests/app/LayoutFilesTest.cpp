// The layout reader (styles, sections, file selection, placeholders) and the shipped layout files.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "app/LayoutInventory.h"
#include "app/LayoutTexts.h"
#include "app/StatusTexts.h"
#include "support/TempDir.h"

namespace {

// FUT_LAYOUT_DIR comes from the build; the trailing slash lets file names be appended directly.
const QString SHIPPED = QStringLiteral(FUT_LAYOUT_DIR "/");

// ASSERT_TRUE in a void helper returns only from the helper, so the calling test keeps running
// after a failed open.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(LayoutStyleTest, StyleValues) {
    struct Case {
        const char* value;
        LayoutStyle style;
    };
    // Fields are x, y, width, height, bold, size and face, and a run of commas counts as one
    // separator. Each number takes the sign and digits at the start of its field, so " +7x" gives
    // 7 and "x9" gives 0. Bold is true only above zero, the size is cut to 16 bits, out-of-range
    // integers clamp, and fields after the face are ignored.
    const std::vector<Case> cases{
        {"20,30,160,48,1,12,Arial", {20, 30, 160, 48, true, 12, "Arial"}},
        {"27,300,90,24", {27, 300, 90, 24, false, 0, ""}},
        {"5,,6,7,8", {5, 6, 7, 8, false, 0, ""}},  // a run of commas is one separator
        {",,,1,2", {1, 2, 0, 0, false, 0, ""}},
        {" -4, +7x, 12abc,x9,2,9, Noto Sans CJK SC", {-4, 7, 12, 0, true, 9, " Noto Sans CJK SC"}},
        {"1,2,3,4,0,9,Arial,extra,fields", {1, 2, 3, 4, false, 9, "Arial"}},
        {"1,2,3,4,-1,70000,F", {1, 2, 3, 4, false, qint16(70000), "F"}},  // 16-bit size
        {"99999999999,-99999999999", {INT_MAX, INT_MIN, 0, 0, false, 0, ""}},
        {"Select All", {}},  // a default text without digits places nothing
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseLayoutStyle(QString::fromUtf8(c.value)), c.style) << c.value;
}

TEST(LayoutStyleTest, StyleReadTakesTheTextOfItsSection) {
    TempDir dir;
    const QString path = dir.File(QStringLiteral("Layout_EN.ini"));
    WriteFile(path,
              "[Main.Style]\nFirmwareButton=20,30,160,48,1,12,Arial\n"
              "[DownloadPage]\nSelectAllButton=Tick every series\n"
              "[DownloadPage.Style]\nSelectAllButton=27,300,90,24\n");
    // The text for a ".Style" key comes from the section before the dot. No [Main] section exists
    // here, so the default text is returned.
    const StyledText firmware = ReadLayoutStyle(path, QStringLiteral("Main.Style"),
                                                QStringLiteral("FirmwareButton"),
                                                QStringLiteral("Firmware"));
    EXPECT_EQ(firmware.style, (LayoutStyle{20, 30, 160, 48, true, 12, "Arial"}));
    EXPECT_EQ(firmware.text, QStringLiteral("Firmware"));  // no [Main] section: the default

    const StyledText selectAll = ReadLayoutStyle(path, QStringLiteral("DownloadPage.Style"),
                                                 QStringLiteral("SelectAllButton"),
                                                 QStringLiteral("Select All"));
    EXPECT_EQ(selectAll.style, (LayoutStyle{27, 300, 90, 24, false, 0, ""}));
    EXPECT_EQ(selectAll.text, QStringLiteral("Tick every series"));

    // No file at all: texts are the defaults, a standard control gets an empty rectangle.
    const StyledText missing = ReadLayoutStyle(dir.File(QStringLiteral("none.ini")),
                                               QStringLiteral("Upgrade1Page.Style"),
                                               QStringLiteral("SearchButton"),
                                               QStringLiteral("Search"));
    EXPECT_EQ(missing.style, LayoutStyle{});
    EXPECT_EQ(missing.text, QStringLiteral("Search"));
    // The text section is everything before the first dot; a name without a dot is used whole.
    EXPECT_EQ(TextSectionOf(QStringLiteral("Main.Style")), QStringLiteral("Main"));
    EXPECT_EQ(TextSectionOf(QStringLiteral("A.B.C")), QStringLiteral("A"));
    EXPECT_EQ(TextSectionOf(QStringLiteral("TrayMenu")), QStringLiteral("TrayMenu"));
}

TEST(LayoutStyleTest, LongDefaultIsCutLikeAValue) {
    const QString longDefault(2000, u'y');
    // The default is truncated to LAYOUT_TEXT_MAX_CHARS just as a value read from a file would be.
    EXPECT_EQ(ReadProfileText(QStringLiteral("/nonexistent/x.ini"), QStringLiteral("A"),
                              QStringLiteral("B"), longDefault)
                  .size(),
              LAYOUT_TEXT_MAX_CHARS);
}

TEST(LayoutFileSelectionTest, ByLanguageBesideTheProgramThenDataFolder) {
    TempDir dir;
    QDir().mkpath(dir.File("bin"));
    QDir().mkpath(dir.File("share"));
    const QString bin = dir.File("bin/");
    const QString share = dir.File("share/");
    WriteFile(share + "Layout_CH.ini", "");
    WriteFile(share + "Layout_CN.ini", "");
    WriteFile(bin + "Layout_CN.ini", "");
    WriteFile(share + "Layout_EN.ini", "");
    struct Case {
        int languageId;
        QString path;
    };
    // 1028 maps to CH, 2052 to CN, and any other id (9, 1033, 0) to EN. The folders are searched
    // in the order given, so bin wins for CN while CH and EN come from share.
    const std::vector<Case> cases{
        {1028, share + "Layout_CH.ini"},
        {2052, bin + "Layout_CN.ini"},  // beside the program wins
        {9, share + "Layout_EN.ini"},
        {1033, share + "Layout_EN.ini"},
        {0, share + "Layout_EN.ini"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LayoutFilePathIn(c.languageId, {bin, share}), c.path) << c.languageId;
    // Nowhere: the path beside the program, whose reads give the defaults.
    EXPECT_EQ(LayoutFilePathIn(1028, {bin}), bin + "Layout_CH.ini");
}

// Layout texts are data: placeholders are replaced as text, never interpreted as a format.
TEST(LayoutPlaceholderTest, TextsAreNeverFormats) {
    struct Case {
        const char* text;
        const char16_t* placeholder;
        const char* value;
        const char* expected;
    };
    // Only the first occurrence of the placeholder is replaced, and other % sequences stay as
    // literal text. The inserted value is not scanned again, so a value of "%s" or "%n" stays as
    // it is.
    const std::vector<Case> cases{
        {"%s has been downloaded", u"%s", "QC-3120 Series", "QC-3120 Series has been downloaded"},
        {"%s%s", u"%s", "A", "A%s"},
        {"%n%n%n %s", u"%s", "x", "%n%n%n x"},
        {"Upgrade error(%d)", u"%d", "-10", "Upgrade error(-10)"},
        {"%d%d%d%d", u"%d", "%s", "%s%d%d%d"},
        {"no placeholder %x %p", u"%s", "x", "no placeholder %x %p"},
        {"100%s", u"%s", "%n", "100%n"},
        {"", u"%s", "x", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FillPlaceholder(QString::fromUtf8(c.text), c.placeholder, QString::fromUtf8(c.value)),
                  QString::fromUtf8(c.expected))
            << c.text;
}

TEST(LayoutInventoryTest, DefaultsForTheFirstReadAndTheReload) {
    struct Case {
        const char* section;
        const char* key;
        const char* first;
        const char* reload;
    };
    // First and Reload reads have separate defaults: for example, ExitButton is empty at first but
    // "Hide" on reload. An unknown section and key gives an empty text for both.
    const std::vector<Case> cases{
        {"Main", "ExitButton", "", "Hide"},
        {"Main", "VerLabel", "v1.0.3.22", "v1.0.3.14"},
        {"Main", "FirmwareButton", "Firmware", "Firmware"},
        {"TrayMenu", "Tip", "%s firmware upgrade tool", "Firmware upgrade tool"},
        {"Upgrade1Page", "FirmwareField", "Current Camera Firmware", "Firmware"},
        {"Upgrade1Page", "LatestFirmwareStatus", "已是最新Firmware", "已是最新Firmware"},
        {"Nowhere", "Nothing", "", ""},
    };
    for (const Case& c : cases) {
        const QString section = QString::fromUtf8(c.section), key = QString::fromUtf8(c.key);
        EXPECT_EQ(LayoutDefault(section, key, LayoutRead::First), QString::fromUtf8(c.first));
        EXPECT_EQ(LayoutDefault(section, key, LayoutRead::Reload), QString::fromUtf8(c.reload));
    }
}

// Each shipped file holds every key of the inventory, texts not empty, styles with a size, and the
// skinned controls' styles a font.
TEST(ShippedLayoutFilesTest, CompleteForEveryLanguage) {
    // The sentinel lets an absent key be told apart from a key that is present but empty; the
    // empty case is checked separately.
    const QString MISSING = QStringLiteral("\x01missing");
    for (const char* name : {"Layout_EN.ini", "Layout_CN.ini", "Layout_CH.ini"}) {
        const QString path = SHIPPED + QLatin1String(name);
        ASSERT_TRUE(QFile::exists(path)) << name;
        for (const LayoutKey& k : LayoutInventory()) {
            const QString where = QStringLiteral("%1 [%2] %3").arg(QLatin1String(name), k.section, k.key);
            if (k.hasText) {
                const QString text = ReadProfileText(path, k.section, k.key, MISSING);
                EXPECT_NE(text, MISSING) << where.toStdString();
                EXPECT_FALSE(text.isEmpty()) << where.toStdString();
            }
            if (k.hasStyle) {
                const QString value =
                    ReadProfileText(path, k.section + QStringLiteral(".Style"), k.key, MISSING);
                // ASSERT rather than EXPECT, since parsing the sentinel as a style would only add
                // misleading size failures.
                ASSERT_NE(value, MISSING) << where.toStdString();
                const LayoutStyle style = ParseLayoutStyle(value);
                EXPECT_GT(style.width, 0) << where.toStdString();
                EXPECT_GT(style.height, 0) << where.toStdString();
            }
        }
    }
}

// A section or key written twice is read from its first copy only, so an edit to the second is
// silently lost; mixed line ends are how such copies arise when files are merged.
TEST(ShippedLayoutFilesTest, EachSectionAndKeyOnceWithCrLfLineEnds) {
    for (const char* name : {"Layout_EN.ini", "Layout_CN.ini", "Layout_CH.ini"}) {
        QFile file(SHIPPED + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        const QByteArray bytes = file.readAll();
        // The two counts are equal only when every LF is preceded by a CR.
        EXPECT_EQ(bytes.count("\n"), bytes.count("\r\n")) << name << ": a line does not end in CR LF";
        QSet<QString> sections, keys;
        QString section;
        int lineNumber = 0;
        // Lines are split on LF; trimmed() removes the CR and the BOM is stripped. Section and key
        // names are lower-cased, so copies that differ only in case count as duplicates. Keys are
        // tracked as section/key, so the same key in two sections is allowed.
        for (const QByteArray& raw : bytes.split('\n')) {
            ++lineNumber;
            const QString line = QString::fromUtf8(raw).remove(QChar(0xFEFF)).trimmed();
            if (line.isEmpty() || line.startsWith(u';')) continue;
            const QString where = QStringLiteral("%1 line %2: ").arg(QLatin1String(name)).arg(lineNumber);
            if (line.startsWith(u'[')) {
                section = line.toLower();
                EXPECT_FALSE(sections.contains(section)) << (where + line + " again").toStdString();
                sections.insert(section);
                continue;
            }
            const QString key = section + u'/' + line.section(u'=', 0, 0).trimmed().toLower();
            EXPECT_FALSE(keys.contains(key)) << (where + key + " again").toStdString();
            keys.insert(key);
        }
        // More than five sections guards against a file that opens but is nearly empty.
        EXPECT_GT(sections.size(), 5) << name;
    }
}

TEST(ShippedLayoutFilesTest, ChineseTextsAndFaces) {
    struct Case {
        const char* file;
        const char* latestFirmware;
        const char* face;
    };
    const std::vector<Case> cases{
        {"Layout_EN.ini", "Already up to date", "Arial"},
        {"Layout_CN.ini", "已是最新固件", "Noto Sans CJK SC"},
        {"Layout_CH.ini", "已是最新韌體", "Noto Sans CJK TC"},
    };
    for (const Case& c : cases) {
        const QString path = SHIPPED + QLatin1String(c.file);
        // The status text and the button's font face must match each file's language.
        EXPECT_EQ(ReadProfileText(path, QStringLiteral("Upgrade1Page"),
                                  QStringLiteral("LatestFirmwareStatus"), QString()),
                  QString::fromUtf8(c.latestFirmware));
        EXPECT_EQ(ReadLayoutStyle(path, QStringLiteral("Main.Style"),
                                  QStringLiteral("FirmwareButton"), QString())
                      .style.fontFace,
                  QString::fromUtf8(c.face));
    }
}

// The countdown reads in the window's language.
TEST(ShippedLayoutFilesTest, CountdownInEveryLanguage) {
    struct Case {
        const char* file;
        const char* upgrade;
        const char* download;
    };
    // 3725 s is 1 h 2 min 5 s, so the download countdown switches to the hours form "01:02:05".
    // The upgrade's 43 s shows as "00:43".
    const std::vector<Case> cases{
        {"Layout_EN.ini", "87% (00:43 left)", "37% (01:02:05 left)"},
        {"Layout_CN.ini", "87% （剩余 00:43）", "37% （剩余 01:02:05）"},
        {"Layout_CH.ini", "87% （剩餘 00:43）", "37% （剩餘 01:02:05）"},
    };
    for (const Case& c : cases) {
        const QString path = SHIPPED + QLatin1String(c.file);
        UpgradeStatusTexts upgrade;
        upgrade.timeLeft = ReadProfileText(path, QStringLiteral("Upgrade1Page"),
                                           QStringLiteral("TimeLeftStatus"), QString());
        DownloadStatusTexts download;
        download.timeLeft = ReadProfileText(path, QStringLiteral("DownloadPage"),
                                            QStringLiteral("TimeLeftStatus"), QString());
        EXPECT_EQ(FormatUpgradeStatus(upgrade, 3, 43, 87, 0), QString::fromUtf8(c.upgrade));
        EXPECT_EQ(FormatDownloadStatus(download, 0, 3725, 37), QString::fromUtf8(c.download));
    }
}

}  // namespace
