/*
 * Tests the settings store over a file backend in a temporary folder. The tests cover default
 * values, which of the application, maker and machine keys wins, how stored text becomes numbers
 * and flags, how hand-written INI lines read back, and how the store's own writes keep the rest of
 * the file. SettingsFixture points XDG_DATA_HOME at the temporary folder before it builds the
 * backend and the store, so the default storage folder lands there, and it unsets the variable
 * afterwards. The process start tests reuse the fixture to check how the log-on marker, the
 * settings and the single-instance lock decide whether the program runs. Free tests cover number
 * parsing, server address normalising and the version text.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include "app/FirmwareServerSetup.h"
#include "app/ProcessStart.h"
#include "app/Settings.h"
#include "platform/SingleInstance.h"
#include "support/TempDir.h"

namespace {

// Returns false when the file cannot be opened or when fewer bytes are written than given.
// Truncate makes each call replace the whole file, which the hand-written cases rely on from one
// iteration to the next.
bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// A missing or unreadable file yields an empty array, so a comparison against expected text fails
// instead of reading stale data.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Settings in a temporary folder: user/ for the application key, system/ for the machine keys.
class SettingsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the backend and store are built, so the default storage folder resolves to
        // data/ inside the temporary folder, as DefaultsWithNothingStored expects.
        qputenv("XDG_DATA_HOME", dir.File("data").toUtf8());
        backend = MakeFileSettingsBackend(dir.File("user"), dir.File("system"));
        // The store is built over *backend, and store is declared after backend, so it is
        // destroyed first.
        store = std::make_unique<SettingsStore>(*backend);
    }
    // Unset so the variable does not carry over into tests outside this fixture.
    void TearDown() override { qunsetenv("XDG_DATA_HOME"); }

    void App(const char* name, const QString& value) {
        // ASSERT in a void helper ends only the helper on failure; the calling test goes on with
        // its next line.
        ASSERT_TRUE(backend->WriteValue(SettingsKey::Application, QLatin1String(name), value));
    }
    void Maker(const char* name, const QString& value) {
        // Writes the maker machine key, which supplies a value only while the application key has
        // none for that name.
        ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineMaker, QLatin1String(name), value));
    }

    // Root of the user/, system/ and data/ folders the fixture uses.
    TempDir dir;
    std::unique_ptr<ISettingsBackend> backend;
    std::unique_ptr<SettingsStore> store;
};

// With empty keys the defaults are language 9, check hour 12, auto-start on and no server URL. The
// first StorageFolder call creates the default folder under data/.
TEST_F(SettingsFixture, DefaultsWithNothingStored) {
    const ControllerSettings s = store->ReadControllerSettings();
    EXPECT_EQ(s.LanguageId, 9);
    EXPECT_EQ(s.CheckHour, 12);
    EXPECT_TRUE(s.AutoStart);
    EXPECT_EQ(store->ServerUrl(), QString());
    const QString storage = store->StorageFolder();
    EXPECT_EQ(storage, dir.File("data/Quorvane"));
    EXPECT_TRUE(QFileInfo(storage).isDir()) << "the default folder is created at first run";
    EXPECT_TRUE(store->LogonStartPermitted()) << "no application key allows a log-on start";
}

TEST_F(SettingsFixture, LanguageFromMakerKeyUnlessTheApplicationKeyHasOne) {
    // The maker value is written first and the application value after it for the same name, so
    // the second read shows the application key taking precedence.
    Maker("LangID", QStringLiteral("2052"));
    EXPECT_EQ(store->ReadControllerSettings().LanguageId, 2052);
    App("LangID", QStringLiteral("1028"));
    EXPECT_EQ(store->ReadControllerSettings().LanguageId, 1028);
}

// Numbers are read through a fixed-size text buffer. Nine characters are too long and give the
// default 12, while seven fit and are taken whole as 1234567. A 1024-character storage path also
// does not fit, and the default folder is used.
TEST_F(SettingsFixture, ValuesTooLongForTheirBufferKeepTheDefault) {
    store->SaveCheckHour(7);
    EXPECT_EQ(store->ReadControllerSettings().CheckHour, 7);
    App("AutoCheck", QStringLiteral("123456789"));
    EXPECT_EQ(store->ReadControllerSettings().CheckHour, 12);
    App("AutoCheck", QStringLiteral("1234567"));  // 7 characters still fit
    EXPECT_EQ(store->ReadControllerSettings().CheckHour, 1234567);
    App("Storage", QString(1024, QLatin1Char('x')));
    EXPECT_EQ(store->StorageFolder(), dir.File("data/Quorvane"));
}

// The controller and the log-on check read the same AutoStart text differently. The controller
// takes any nonzero leading number as true ("01", "2", " 1"), while log-on start is permitted by
// "1" and refused by every other case here. "abc" parses to 0 and is false for both.
TEST_F(SettingsFixture, AutoStartTextRules) {
    struct Case {
        const char* stored;
        bool controllerReadsTrue;
        bool logonPermitted;
    };
    const Case cases[] = {{"1", true, true},  {"0", false, false}, {"01", true, false},
                          {"2", true, false}, {" 1", true, false}, {"abc", false, false}};
    // Each iteration overwrites the one stored value, so the cases do not depend on each other.
    for (const Case& c : cases) {
        App("AutoStart", QString::fromLatin1(c.stored));
        EXPECT_EQ(store->ReadControllerSettings().AutoStart, c.controllerReadsTrue) << c.stored;
        EXPECT_EQ(store->LogonStartPermitted(), c.logonPermitted) << c.stored;
    }
}

TEST_F(SettingsFixture, KeyPresentWithoutAutoStartBlocksLogonStart) {
    // Once the application key exists, a missing AutoStart value refuses log-on start, unlike the
    // empty-key case in DefaultsWithNothingStored.
    App("LangID", QStringLiteral("9"));
    EXPECT_FALSE(store->LogonStartPermitted());
}

// ToNumber parses leading digits. Leading blanks and one sign are accepted, and parsing stops at
// the first non-digit. "0x10" gives 0 from its leading zero, text with no digits gives 0, and
// overflow clamps to 2147483647.
TEST(SettingsNumbers, LeadingDigitsRule) {
    struct Case {
        const char* text;
        int value;
    };
    const Case cases[] = {{"7", 7},     {"  42", 42}, {"-3", -3},   {"+8", 8}, {"12abc", 12},
                          {"abc", 0},   {"", 0},      {"0x10", 0},  {"2052", 2052},
                          {"99999999999", 2147483647}};
    for (const Case& c : cases)
        EXPECT_EQ(SettingsStore::ToNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// The default folder is created, but a folder named in settings is returned as stored and not
// created.
TEST_F(SettingsFixture, StorageFolderNamedInSettingsIsNotCreated) {
    const QString named = dir.File("elsewhere/library");
    App("Storage", named);
    EXPECT_EQ(store->StorageFolder(), named);
    EXPECT_FALSE(QFileInfo::exists(named));
}

// Values are written as decimal text. The application key's file under user/ gets owner read
// permission and no group or other read bits.
TEST_F(SettingsFixture, WritesAreDecimalTextInAnOwnerOnlyFile) {
    store->SaveLanguage(2052);
    store->SaveAutoStart(false);
    EXPECT_EQ(backend->ReadValue(SettingsKey::Application, QStringLiteral("LangID")),
              QStringLiteral("2052"));
    EXPECT_EQ(backend->ReadValue(SettingsKey::Application, QStringLiteral("AutoStart")),
              QStringLiteral("0"));
    const QFile::Permissions perms =
        QFile::permissions(dir.File("user/Quorvane/Firmware Upgrade Tool.conf"));
    EXPECT_TRUE(perms & QFileDevice::ReadOwner);
    EXPECT_FALSE(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther));
}

TEST_F(SettingsFixture, NonTextValueIsRejected) {
    // The file is rebuilt by hand so that only the value under test is present. A QSettings
    // @Variant entry is not plain text, so it is refused, and the check hour keeps its default 12.
    QFile::remove(dir.File("user/Quorvane/Firmware Upgrade Tool.conf"));
    QDir().mkpath(dir.File("user/Quorvane"));
    QFile file(dir.File("user/Quorvane/Firmware Upgrade Tool.conf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nAutoCheck=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\a)\n");
    file.close();
    EXPECT_EQ(store->ReadControllerSettings().CheckHour, 12);
}

TEST_F(SettingsFixture, UserServerOnlyWhileTheMachineNamesNone) {
    // The user's URL is used while the machine application key has none. Once the machine key
    // names a URL, that URL wins.
    EXPECT_TRUE(store->SaveUserServerUrl(QStringLiteral("http://user.test")));
    EXPECT_EQ(store->ServerUrl(), QStringLiteral("http://user.test"));
    ASSERT_TRUE(backend->WriteValue(SettingsKey::MachineApplication, QStringLiteral("URL"),
                                    QStringLiteral("http://machine.test")));
    EXPECT_EQ(store->ServerUrl(), QStringLiteral("http://machine.test"));
}

// NormaliseServerUrl edits the string in place and returns whether it is usable. Surrounding
// blanks and a trailing slash are removed. http and https addresses with a host pass, while ftp, a
// missing scheme, a missing host and empty text are refused.
TEST(ServerAddressTest, TypedAddressesMadeUsable) {
    const struct {
        const char* typed;
        const char* usable;  // null: refused
    } cases[] = {{"  https://fw.example.test/firmware/  ", "https://fw.example.test/firmware"},
                 {"http://127.0.0.1:8080", "http://127.0.0.1:8080"},
                 {"ftp://fw.example.test", nullptr},
                 {"fw.example.test", nullptr},
                 {"http://", nullptr},
                 {"", nullptr}};
    for (const auto& c : cases) {
        QString url = QString::fromUtf8(c.typed);
        EXPECT_EQ(NormaliseServerUrl(url), c.usable != nullptr) << c.typed;
        // The edited text is compared only for accepted cases.
        if (c.usable) EXPECT_EQ(url, QString::fromUtf8(c.usable));
    }
}

// The backend reads INI values literally. Commas, semicolons, quotes, inner and outer blanks, '='
// after the first one, UTF-8 text, backslashes and '#' all stay in the value. Blanks around the
// name are dropped, and an empty value reads as an empty string rather than as missing.
TEST_F(SettingsFixture, HandWrittenValuesReadBackAsWritten) {
    const struct {
        const char* line;  // as an administrator writes it
        const char* value;
    } cases[] = {{"Storage=/srv/fw,2024", "/srv/fw,2024"},
                 {"URL=http://h/a;b", "http://h/a;b"},
                 {"URL=\"http://h/q\"", "\"http://h/q\""},
                 {"Storage=  /srv/fw  ", "  /srv/fw  "},
                 {"  Storage =/srv/x=y", "/srv/x=y"},
                 {"Storage=/srv/caf\xc3\xa9/\xe5\x9b\xba\xe4\xbb\xb6", "/srv/caf\xc3\xa9/\xe5\x9b\xba\xe4\xbb\xb6"},
                 {"Storage=C:\\fw\\a#b", "C:\\fw\\a#b"},
                 {"Storage=", ""}};
    const QString file = dir.File("user/Quorvane/Firmware Upgrade Tool.conf");
    QDir().mkpath(dir.File("user/Quorvane"));
    for (const auto& c : cases) {
        // The key name is the text before the first '=', trimmed, so "  Storage =" looks up
        // Storage.
        const QString name = QString::fromUtf8(c.line).section(u'=', 0, 0).trimmed();
        // Comments, other sections and line ends of both kinds around the value.
        ASSERT_TRUE(WriteFile(file, QByteArray("; written by hand\r\n[General]\r\nOther=1\r\n") +
                                        c.line + "\r\n[Elsewhere]\n" + name.toUtf8() +
                                        "=not this one\n"));
        // Only the [General] entry may be returned, not the same name under [Elsewhere] further
        // down.
        EXPECT_EQ(backend->ReadValue(SettingsKey::Application, name),
                  QString::fromUtf8(c.value))
            << c.line;
    }
    ASSERT_TRUE(WriteFile(file, "[General]\nStorage=/srv/fw,2024\n"));
    // The comma in the path survives through the store as well. A name that is absent reads as
    // std::nullopt, not as an empty string.
    EXPECT_EQ(store->StorageFolder(), QStringLiteral("/srv/fw,2024"));
    EXPECT_EQ(backend->ReadValue(SettingsKey::Application, QStringLiteral("Missing")), std::nullopt);
}

// Writes replace a value in place within [General], or add it at the end of that section.
// Comments, other keys and a same-named key in another section stay untouched.
TEST_F(SettingsFixture, OwnWritesKeepTheRestOfTheFile) {
    const QString file = dir.File("user/Quorvane/Firmware Upgrade Tool.conf");
    QDir().mkpath(dir.File("user/Quorvane"));
    ASSERT_TRUE(WriteFile(file, "; storage on the big disk\n[General]\nStorage=/srv/fw,2024\n"
                                "AutoCheck=3\n[Other]\nAutoCheck=9\n"));
    store->SaveCheckHour(7);
    store->SaveLanguage(2052);
    // AutoCheck=3 becomes 7 in its own line. LangID did not exist, so it is added after the last
    // [General] line and before [Other].
    EXPECT_EQ(ReadAll(file),
              "; storage on the big disk\n[General]\nStorage=/srv/fw,2024\nAutoCheck=7\n"
              "LangID=2052\n[Other]\nAutoCheck=9\n");
    EXPECT_EQ(store->ReadControllerSettings().CheckHour, 7);
    EXPECT_EQ(store->StorageFolder(), QStringLiteral("/srv/fw,2024"));
    // Written into a new file as an INI file with a [General] section: QSettings reads it too.
    QFile::remove(file);
    store->SaveAutoStart(false);
    EXPECT_EQ(ReadAll(file), "[General]\nAutoStart=0\n");
    QSettings ini(file, QSettings::IniFormat);
    EXPECT_EQ(ini.value(QStringLiteral("AutoStart")).toString(), QStringLiteral("0"));
    // A value holding a line break is refused, because it could not stay on one INI line.
    EXPECT_FALSE(backend->WriteValue(SettingsKey::Application, QStringLiteral("CameraUser"),
                                     QStringLiteral("two\nlines")));
}

// --- process start ---------------------------------------------------------------------------

class ProcessStartFixture : public SettingsFixture {};

// The marker is AutoStart with its double quotes, found anywhere inside any argument after the
// first. Bare AutoStart does not count, and neither does the marker as the program path.
TEST_F(ProcessStartFixture, LogonMarkerNeedsItsQuotes) {
    EXPECT_TRUE(CommandLineHasLogonMarker({"prog", "\"AutoStart\""}));
    EXPECT_TRUE(CommandLineHasLogonMarker({"prog", "-x", "x\"AutoStart\"y"}));
    EXPECT_FALSE(CommandLineHasLogonMarker({"prog", "AutoStart"}));
    EXPECT_FALSE(CommandLineHasLogonMarker({"\"AutoStart\""})) << "the program path is no argument";
}

// The first lock on the folder lets its process run. The second lock on the same folder does not
// run and reports another instance. A log-on start refused by the settings returns before the lock
// is tried, so anotherInstance stays false even though the lock is held.
TEST_F(ProcessStartFixture, SecondInstanceEndsAndKnowsAnotherRuns) {
    SingleInstanceLock first(dir.Path());
    SingleInstanceLock second(dir.Path());
    const StartDecision running = DecideProcessStart({"prog"}, *store, first);
    EXPECT_TRUE(running.run);
    EXPECT_FALSE(running.anotherInstance);
    const StartDecision again = DecideProcessStart({"prog"}, *store, second);
    EXPECT_FALSE(again.run);
    EXPECT_TRUE(again.anotherInstance) << "it asks the running one to show its window";
    App("AutoStart", QStringLiteral("0"));
    const StartDecision refused = DecideProcessStart({"prog", "\"AutoStart\""}, *store, second);
    EXPECT_FALSE(refused.anotherInstance) << "a refused log-on start never asks for the lock";
}

// Log-on starts follow LogonStartPermitted: allowed with no application key, refused on "0" and
// allowed on "1". Each block uses its own lock, scoped to the block.
TEST_F(ProcessStartFixture, LogonStartFollowsThePermission) {
    {
        SingleInstanceLock lock(dir.Path());
        const StartDecision d = DecideProcessStart({"prog", "\"AutoStart\""}, *store, lock);
        EXPECT_TRUE(d.run) << "without an application key the start proceeds";
        EXPECT_TRUE(d.startedAtLogon);
    }
    App("AutoStart", QStringLiteral("0"));
    {
        SingleInstanceLock lock(dir.Path());
        EXPECT_FALSE(DecideProcessStart({"prog", "\"AutoStart\""}, *store, lock).run);
        EXPECT_TRUE(DecideProcessStart({"prog"}, *store, lock).run) << "a normal start ignores it";
    }
    App("AutoStart", QStringLiteral("1"));
    {
        SingleInstanceLock lock(dir.Path());
        EXPECT_TRUE(DecideProcessStart({"prog", "\"AutoStart\""}, *store, lock).run);
    }
}

TEST(VersionText, FallsBackWhenNoVersionIsKnown) {
    // A given version gets a "v" prefix, and an empty one falls back to a fixed built-in text.
    EXPECT_EQ(BuildVersionText(QStringLiteral("1.2.3.4")), QStringLiteral("v1.2.3.4"));
    EXPECT_EQ(BuildVersionText(QString()), QStringLiteral("v1.0.3.22"));
}

}  // namespace
