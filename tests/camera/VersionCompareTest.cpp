/*
 * Tests how firmware images are judged newer than the running version. In the default mode each
 * version is split into components, their digits are joined into one number, and SelectNewerImages
 * returns the paths of the images whose number is larger (1.2.3 gives 123). In speed-dome mode
 * only the text between "gk" and "NSA" is compared.
 */
#include <gtest/gtest.h>

#include "camera/VersionCompare.h"

namespace {

TEST(VersionCompare, OtherCamerasByComponentNumbers) {
    struct Case {
        const char* current;
        QStringList versions;
        QStringList expected;
    };
    const QStringList ab{"a", "b"};
    const Case cases[] = {
        {"1.2", {"1.1", "1.3"}, {"b"}},
        {"1.2.3", {"1.2.10"}, {"a"}},        // 123 < 1210
        {"2.0", {"1.9.9"}, {"a"}},           // 20 < 199: counts as older
        {"1.3C", {"1.3"}, {}},               // 13 against 13
        {"100", {"0.1", "0.0.1"}, {"a", "b"}},  // "100" takes every image
        {"1.2", {"1.2"}, {}},
        {"1.x.2", {"1.0.3"}, {"a"}},         // a part without digits or C becomes 0
        {"", {"1"}, {"a"}},
        {"1.2", {"1.2.0"}, {"a"}},           // padding adds no digits: 12 against 120
    };
    for (const Case& c : cases) {
        // The paths are cut to as many entries as there are versions, so the first version pairs
        // with "a" and the second with "b".
        const QStringList paths = ab.mid(0, c.versions.size());
        EXPECT_EQ(SelectNewerImages(QString::fromLatin1(c.current), c.versions, paths, false),
                  c.expected)
            << c.current;
    }
}

TEST(VersionCompare, SpeedDomeByTextBetweenGkAndNsa) {
    EXPECT_EQ(SpeedDomeVersionPart("V gk1.2.3NSA x"), "1.2.3");
    EXPECT_EQ(SpeedDomeVersionPart("x1.2NSA"), "1.2") << "without gk the part starts at index 1";
    EXPECT_EQ(SpeedDomeVersionPart("gk1.2"), "") << "no NSA after the start";
    EXPECT_EQ(SelectNewerImages("gk1.2.3NSA", {"gk1.2.4NSA", "gk1.2.2NSA"}, {"a", "b"}, true),
              QStringList{"a"});
    EXPECT_EQ(SelectNewerImages("gk1.2NSA", {"gk1.2.0NSA"}, {"a"}, true), QStringList{"a"})
        << "a prefix is less";
}

TEST(VersionCompare, ComponentsRule) {
    // The empty part between the two dots is dropped, the digits of "3C4" join into "34", and
    // "beta" becomes "0".
    EXPECT_EQ(VersionComponents("1..2.3C4.beta"), (QStringList{"1", "2", "34", "0"}));
}

}  // namespace
