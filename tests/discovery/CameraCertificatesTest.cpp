// The cameras' pinned certificates and their file.
#include <gtest/gtest.h>

#include <QFile>

#include "discovery/CameraCertificates.h"
#include "support/TempDir.h"

namespace {

// 64-byte values that the file accepts as digests, unlike "not-a-digest" and "short" below.
const QByteArray FIRST(64, 'a');
const QByteArray SECOND(64, 'b');

TEST(CameraCertificatesTest, FirstUsePinsOfferAwaitsTrustAndTheFileKeepsBoth) {
    TempDir dir;
    const QString path = dir.File(CameraCertificates::FILE_NAME);
    {
        // The block ends pins before the file's permissions and contents are read back.
        CameraCertificates pins(path);
        // Keys in any spelling name one camera.
        pins.PinFirstUse(QStringLiteral("00-1c-27-00-00-aa"), FIRST);
        // Ignored: this camera already has a pin.
        pins.PinFirstUse(QStringLiteral("00:1C:27:00:00:AA"), SECOND);  // pinned already
        EXPECT_EQ(pins.Pinned(QStringLiteral("001C270000AA")), FIRST);
        // Kept as a pending offer; the pin stays until trust is given.
        pins.RecordOffered(QStringLiteral("00:1c:27:00:00:aa"), SECOND);
        EXPECT_EQ(pins.Pinned(QStringLiteral("00:1C:27:00:00:AA")), FIRST) << "not before trust";
        // Not MAC addresses, not digests: nothing is kept.
        pins.PinFirstUse(QStringLiteral("camera"), FIRST);
        pins.PinFirstUse(QStringLiteral("00:1C:27:00:00:AB"), QByteArray("not-a-digest"));
        EXPECT_TRUE(pins.Pinned(QStringLiteral("00:1C:27:00:00:AB")).isEmpty());
        EXPECT_TRUE(pins.LastWriteSucceeded());
    }
    // Only the owner may read or write the file.
    EXPECT_EQ(QFile::permissions(path),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                  QFileDevice::WriteUser);
    CameraCertificates reloaded(path);
    EXPECT_EQ(reloaded.Pinned(QStringLiteral("00:1C:27:00:00:AA")), FIRST);
    EXPECT_EQ(reloaded.Offered(QStringLiteral("00:1C:27:00:00:AA")), SECOND);
    EXPECT_FALSE(reloaded.TrustOffered(QStringLiteral("00:1C:27:00:00:AB"))) << "none offered";
    // Trusting moves the offer into the pin and clears the offer.
    EXPECT_TRUE(reloaded.TrustOffered(QStringLiteral("00:1C:27:00:00:AA")));
    EXPECT_EQ(reloaded.Pinned(QStringLiteral("00:1C:27:00:00:AA")), SECOND);
    EXPECT_TRUE(reloaded.Offered(QStringLiteral("00:1C:27:00:00:AA")).isEmpty());
    // A fresh load shows that the trust was saved to the file.
    EXPECT_EQ(CameraCertificates(path).Pinned(QStringLiteral("00:1C:27:00:00:AA")), SECOND);
}

TEST(CameraCertificatesTest, LinesThatNameNoCameraAreDropped) {
    TempDir dir;
    const QString path = dir.File(CameraCertificates::FILE_NAME);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One "key digest" pair per line. "camera" is no MAC address and "short" no digest, so only
    // the first line survives.
    file.write("00:1c:27:00:00:aa " + FIRST + "\ncamera " + FIRST + "\n00:1C:27:00:00:AB short\n");
    file.close();
    CameraCertificates pins(path);
    EXPECT_EQ(pins.Pinned(QStringLiteral("00:1C:27:00:00:AA")), FIRST);
    EXPECT_TRUE(pins.Pinned(QStringLiteral("00:1C:27:00:00:AB")).isEmpty());
}

}  // namespace
