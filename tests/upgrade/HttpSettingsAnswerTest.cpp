/*
 * Table checks of ParseHttpSettingsAnswer, which reads the enabled and port values from
 * CRLF-separated key=value lines, and of SpeedDomePartName, which keeps what follows the last path
 * separator.
 */
#include <gtest/gtest.h>

#include "upgrade/HttpSettingsAnswer.h"
#include "upgrade/SpeedDomeUpgradeProcedure.h"

namespace {

// The cases fix the parsing rules: enabled keeps its raw text up to the line end, trailing space
// included, and is empty when absent. Port takes only leading digits and is 0 when absent, empty
// or non-numeric. 99999999999 yields 2147483647, the largest int.
TEST(HttpSettingsAnswerTest, ReadsEnabledAndPort) {
    struct Case {
        const char* answer;
        const char* enabled;
        int port;
    } cases[] = {
        {"enabled=1\r\nport=80\r\n", "1", 80},
        {"enabled=0\r\nport=8080\r\n", "0", 8080},
        {"port=81\r\nenabled=1", "", 81},           // no line end after "enabled="
        {"enabled=1\r\nport=8080", "1", 8080},      // the port may run to the end
        {"enabled=1 \r\nport=80x1\r\n", "1 ", 80},  // only leading digits count
        {"", "", 0},
        {"enabled=1\r\n", "1", 0},
        {"enabled=yes\r\nport=\r\n", "yes", 0},
        {"port=99999999999\r\n", "", 2147483647},
    };
    for (const Case& c : cases) {
        // Each answer is read as Latin-1 and reported with its input when a check fails.
        const HttpSettingsAnswer settings = ParseHttpSettingsAnswer(QString::fromLatin1(c.answer));
        EXPECT_EQ(settings.enabled, QString::fromLatin1(c.enabled)) << c.answer;
        EXPECT_EQ(settings.port, c.port) << c.answer;
    }
}

TEST(SpeedDomePartNameTest, KeepsTheLastPathComponent) {
    EXPECT_EQ(SpeedDomePartName(QStringLiteral("/a/b/c/fw.bin")), QStringLiteral("fw.bin"));
    // Backslashes count as separators too, and a bare name comes back unchanged.
    EXPECT_EQ(SpeedDomePartName(QStringLiteral("C:\\a\\b\\c\\fw.bin")), QStringLiteral("fw.bin"));
    EXPECT_EQ(SpeedDomePartName(QStringLiteral("fw.bin")), QStringLiteral("fw.bin"));
}

}  // namespace
