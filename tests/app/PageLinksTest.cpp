// The firmware questions of the pages: asked on the window's thread, they never read an image.
#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#include "StoreTestSupport.h"
#include "app/PageLinks.h"

namespace {

using PageLinksTest = StoreFixture;

void SetModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

TEST_F(PageLinksTest, SeriesQuestionUsesTheDigestsOfTheCheck) {
    const QString A = QStringLiteral("A");
    const QByteArray body = "firmware image bytes";
    const QString md5 = PutImage(QStringLiteral("a.bin"), body);
    PutStore({StoreLine(A, 1, QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("H"),
                        QStringLiteral("1"), QStringLiteral("a.bin"), md5, int(body.size()))});
    Make();
    LoadAndWait();
    ManagerFirmwareQueries queries(*manager);
    const QString path = dir.File(QStringLiteral("a.bin"));
    const QDateTime modified = QFileInfo(path).lastModified();

    // Wrong bytes under the digest's size and time: a question that hashed would see them.
    ASSERT_TRUE(WriteFile(path, ImageFile("FIRMWARE IMAGE BYTES")));
    SetModified(path, modified);
    EXPECT_FALSE(queries.SeriesNeedsDownload(A));
    EXPECT_FALSE(queries.JudgeEverySeries().value(A).needsDownload);  // the pass over all alike
    // Changed since: counted as needed, and not hashed here (hashing would drop the image).
    SetModified(path, modified.addSecs(10));
    EXPECT_TRUE(queries.SeriesNeedsDownload(A));
    const SeriesState state = queries.JudgeEverySeries().value(A);
    EXPECT_TRUE(state.needsDownload);
    EXPECT_TRUE(state.complete && state.current);
    EXPECT_EQ(queries.JudgeEverySeries().value(QStringLiteral("B")).complete, false);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

}  // namespace
