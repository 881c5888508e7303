// Merging the server catalogue into the library: new, refreshed, replaced and vanished records.
#include <QDir>

#include "StoreTestSupport.h"

namespace {

const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString M = QStringLiteral("M");
const QString H = QStringLiteral("H");

class CatalogueMergeTest : public StoreFixture {
protected:
    // A loaded store with series A (a.bin, version 1) and B (b.bin, version 1).
    void LoadTwoSeries() {
        md5a = PutImage(QStringLiteral("a.bin"), "image a");
        md5b = PutImage(QStringLiteral("b.bin"), "image b");
        PutStore({StoreLine(A, 1, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7),
                  StoreLine(B, 0, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)});
        Make();
        LoadAndWait();
        view.Clear();
    }
    QString md5a, md5b;
};

TEST_F(CatalogueMergeTest, NewSeriesIsCreatedUnchecked) {
    Make();
    ASSERT_TRUE(Merge({Entry(A, QString(), M, H, QStringLiteral("1"), QStringLiteral("a.bin"),
                             QStringLiteral("abc"), 10) +
                       QStringLiteral("<Firmware Model=\"N\" Checked=\"1\" Size=\"12kB\"/>")}));
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("SeriesFound A 0 0"), QStringLiteral("SeriesFound  0 0"),
                           QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
    const FirmwareRecord* r = Record(A, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->ProductName, M);  // empty product name takes the model
    EXPECT_EQ(r->LatestFilename, QStringLiteral("a.bin"));
    EXPECT_TRUE(r->StoredFilename.isEmpty());
    EXPECT_TRUE(r->Seen);
    // Missing attributes merge as empty values; "Checked" of the catalogue is ignored.
    const FirmwareRecord* unnamed = Record(QString(), 0);
    ASSERT_TRUE(unnamed);
    EXPECT_EQ(unnamed->Size, 12);
    EXPECT_FALSE(manager->Series()[1].Checked);
    EXPECT_TRUE(manager->CheckComplete());
}

TEST_F(CatalogueMergeTest, SameVersionRefreshesWithoutTouchingTheImage) {
    LoadTwoSeries();
    ASSERT_TRUE(
        Merge({Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a.toUpper(), 99),
               Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    const FirmwareRecord* r = Record(A, 0);
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    EXPECT_EQ(r->Size, 99);
    EXPECT_EQ(r->LatestMD5, md5a.toUpper());
    EXPECT_EQ(r->StoredMD5, md5a);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    // Upper-case catalogue digests still verify the good image.
    EXPECT_FALSE(manager->SeriesNeedsDownload(A));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

TEST_F(CatalogueMergeTest, NewerVersionReplacesTheOldRecordAndItsImage) {
    LoadTwoSeries();
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("2"), QStringLiteral("a2.bin"),
                             QStringLiteral("ffff"), 8),
                       Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    ASSERT_EQ(manager->GetRecordCount(A), 1);
    const FirmwareRecord* r = Record(A, 0);
    EXPECT_EQ(r->LatestFWVer, QStringLiteral("2"));
    EXPECT_TRUE(r->StoredFilename.isEmpty());
    EXPECT_TRUE(r->StoredFWVer.isEmpty());
    EXPECT_FALSE(HasFile(QStringLiteral("a.bin")));
    EXPECT_TRUE(manager->NeedsDownload(A, 0));
}

TEST_F(CatalogueMergeTest, VanishedSeriesIsRemovedAfterAllFinds) {
    LoadTwoSeries();
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7),
                       Entry(QStringLiteral("C"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("c.bin"), QStringLiteral("00"), 7)}));
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("SeriesFound A 1 0"), QStringLiteral("SeriesFound C 0 0"),
                           QStringLiteral("SeriesRemoved B"), QStringLiteral("CheckCompleted"),
                           QStringLiteral("BusyEnd")}));
    EXPECT_EQ(manager->GetRecordCount(B), 0);
    EXPECT_FALSE(HasFile(QStringLiteral("b.bin")));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));

    // A second check of the same run keeps what the first one confirmed.
    ASSERT_TRUE(Merge({Entry(QStringLiteral("C"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("c.bin"), QStringLiteral("00"), 7)}));
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

TEST_F(CatalogueMergeTest, ImageSharedWithTheNewRecordIsAdopted) {
    LoadTwoSeries();
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("1.1"), QStringLiteral("a.bin"), md5a, 7),
                       Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    ASSERT_EQ(manager->GetRecordCount(A), 1);
    const FirmwareRecord* r = Record(A, 0);
    EXPECT_EQ(r->StoredFWVer, QStringLiteral("1.1"));
    EXPECT_EQ(r->StoredFilename, QStringLiteral("a.bin"));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    EXPECT_FALSE(manager->NeedsDownload(A, 0));
}

TEST_F(CatalogueMergeTest, FileNamesWithAPathAreSkipped) {
    LoadTwoSeries();
    WriteFile(dir.Path() + QStringLiteral("/../victim.bin"), "v");
    QStringList entries;
    // A quote or a line break would reshape the multipart header of every upload of the image;
    // the store file and the trace log are the program's own.
    for (const char* name : {"..\\victim.bin", "../victim.bin", "sub/x.bin", "c:x.bin", "..", ".",
                             "a&quot;.bin", "a&#13;&#10;X-Evil: 1.bin", "a&#9;b.bin",
                             "firmware.xml", "trace.log"})
        entries.append(Entry(QStringLiteral("Evil"), M, M, H, QString::fromLatin1(name),
                             QString::fromLatin1(name), md5a, 1));
    entries.append(Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7));
    entries.append(Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7));
    ASSERT_TRUE(Merge(entries));
    EXPECT_EQ(manager->GetRecordCount(QStringLiteral("Evil")), 0);
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.Path() + QStringLiteral("/../victim.bin")));
    QFile::remove(dir.Path() + QStringLiteral("/../victim.bin"));
}

TEST_F(CatalogueMergeTest, FailedFetchOrBadCatalogueChangesNothing) {
    struct Case {
        const char* name;
        int result;
        QString text;
    };
    const Case cases[] = {
        {"not found", -101, QString()},
        {"no connection", -8, QString()},
        {"not xml", 0, QStringLiteral("<html><body>busy")},
    };
    LoadTwoSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        transport.SetCatalogue(c.result, c.text);
        manager->StartCatalogueCheck(true);
        ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd")));
        EXPECT_EQ(view.Events(),
                  QStringList({QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
        EXPECT_EQ(manager->GetRecordCount(A), 1);
        EXPECT_EQ(manager->GetRecordCount(B), 1);
        EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
        WaitCheckComplete();
    }
}

TEST_F(CatalogueMergeTest, LeadingBytesBeforeTheDocumentAreDropped) {
    Make();
    transport.SetCatalogue(0, QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                             "<Firmwares><firmware Series=\"\u00c4\" "
                                             "Filename=\"x.bin\"/></Firmwares>"));
    manager->StartCatalogueCheck(true);
    ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd")));
    EXPECT_EQ(manager->GetRecordCount(QStringLiteral("\u00c4")), 1);
}

}  // namespace
