// Merging the server catalogue into the library: new, refreshed, replaced and vanished records.
#include <QDir>

#include "StoreTestSupport.h"
#include "firmware/StorageNames.h"

namespace {

// Fixed texts for the entries: A and B serve as series names, M fills the product name and model,
// and H the field after them.
const QString A = QStringLiteral("A");
const QString B = QStringLiteral("B");
const QString M = QStringLiteral("M");
const QString H = QStringLiteral("H");

// Each test builds the manager through the fixture's Make, optionally after LoadTwoSeries, then
// merges a catalogue and checks records, files and view events.
class CatalogueMergeTest : public StoreFixture {
protected:
    // A loaded store with series A (a.bin, version 1) and B (b.bin, version 1).
    void LoadTwoSeries() {
        // Each image file is put in place first; the digest returned goes into the store lines and
        // into later entries.
        md5a = PutImage(QStringLiteral("a.bin"), "image a");
        md5b = PutImage(QStringLiteral("b.bin"), "image b");
        PutStore({StoreLine(A, 1, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7),
                  StoreLine(B, 0, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)});
        Make();
        LoadAndWait();
        // Clearing the view leaves only the merge's own events for the assertions.
        view.Clear();
    }
    QString md5a, md5b;
};

TEST_F(CatalogueMergeTest, NewSeriesIsCreatedUnchecked) {
    Make();
    // The second element has no series, product or file; it still becomes a series of its own,
    // with an empty name.
    ASSERT_TRUE(Merge({Entry(A, QString(), M, H, QStringLiteral("1"), QStringLiteral("a.bin"),
                             QStringLiteral("abc"), 10) +
                       QStringLiteral("<Firmware Model=\"N\" Checked=\"1\" Size=\"12kB\"/>")}));
    // One SeriesFound per series in catalogue order, then CheckCompleted and BusyEnd.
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
    // Size "12kB" keeps its leading digits, 12.
    EXPECT_EQ(unnamed->Size, 12);
    // Series()[1] is the unnamed series; it stays unchecked although the catalogue says
    // Checked="1".
    EXPECT_FALSE(manager->Series()[1].Checked);
    EXPECT_TRUE(manager->CheckComplete());
}

TEST_F(CatalogueMergeTest, SameVersionRefreshesWithoutTouchingTheImage) {
    LoadTwoSeries();
    // Same version and file, with the digest in upper case and a new size.
    ASSERT_TRUE(
        Merge({Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a.toUpper(), 99),
               Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    const FirmwareRecord* r = Record(A, 0);
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    // The latest fields are refreshed while the stored digest keeps its lower case and the file
    // stays.
    EXPECT_EQ(r->Size, 99);
    EXPECT_EQ(r->LatestMD5, md5a.toUpper());
    EXPECT_EQ(r->StoredMD5, md5a);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    // The two digests differ only in case, and no download is asked for.
    EXPECT_FALSE(manager->SeriesNeedsDownload(A));
    // Checked again after the query, to show that the query leaves the image in place.
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

TEST_F(CatalogueMergeTest, UpperCaseCatalogueDigestAdoptsAndVerifiesTheImage) {
    LoadTwoSeries();
    // A new version naming the same image, its digest in upper case: the image is adopted with
    // that digest and then verified against it.
    ASSERT_TRUE(
        Merge({Entry(A, M, M, H, QStringLiteral("1.1"), QStringLiteral("a.bin"), md5a.toUpper(), 7),
               Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    const FirmwareRecord* r = Record(A, 0);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->StoredFilename, QStringLiteral("a.bin"));
    // The stored digest becomes the catalogue's upper-case one, and against it the image needs no
    // download.
    EXPECT_EQ(r->StoredMD5, md5a.toUpper());
    EXPECT_FALSE(manager->NeedsDownload(A, 0));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

TEST_F(CatalogueMergeTest, NewerVersionReplacesTheOldRecordAndItsImage) {
    LoadTwoSeries();
    // Version 2 names another file, so the old image no longer belongs to the record.
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("2"), QStringLiteral("a2.bin"),
                             QStringLiteral("ffff"), 8),
                       Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    ASSERT_EQ(manager->GetRecordCount(A), 1);
    const FirmwareRecord* r = Record(A, 0);
    EXPECT_EQ(r->LatestFWVer, QStringLiteral("2"));
    // The stored fields are emptied and a.bin removed until the new image is fetched.
    EXPECT_TRUE(r->StoredFilename.isEmpty());
    EXPECT_TRUE(r->StoredFWVer.isEmpty());
    EXPECT_FALSE(HasFile(QStringLiteral("a.bin")));
    EXPECT_TRUE(manager->NeedsDownload(A, 0));
}

TEST_F(CatalogueMergeTest, VanishedSeriesIsRemovedAfterAllFinds) {
    LoadTwoSeries();
    // B is missing from this catalogue and C is new.
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7),
                       Entry(QStringLiteral("C"), M, M, H, QStringLiteral("1"),
                             QStringLiteral("c.bin"), QStringLiteral("00"), 7)}));
    // The removal comes after all finds and before CheckCompleted.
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
    // A survives the second merge because the first check of this run saw it.
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
}

TEST_F(CatalogueMergeTest, ImageSharedWithTheNewRecordIsAdopted) {
    LoadTwoSeries();
    // A new version naming the same file with the same digest.
    ASSERT_TRUE(Merge({Entry(A, M, M, H, QStringLiteral("1.1"), QStringLiteral("a.bin"), md5a, 7),
                       Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7)}));
    ASSERT_EQ(manager->GetRecordCount(A), 1);
    const FirmwareRecord* r = Record(A, 0);
    // The image is kept and the record takes the new version as stored, so nothing needs
    // downloading.
    EXPECT_EQ(r->StoredFWVer, QStringLiteral("1.1"));
    EXPECT_EQ(r->StoredFilename, QStringLiteral("a.bin"));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    EXPECT_FALSE(manager->NeedsDownload(A, 0));
}

TEST_F(CatalogueMergeTest, FileNamesWithAPathAreSkipped) {
    LoadTwoSeries();
    // A file just outside the storage folder, which the ../ names below point to.
    WriteFile(dir.Path() + QStringLiteral("/../victim.bin"), "v");
    QStringList entries;
    // As attribute text: characters that would reshape an upload header, and the program's own
    // files in the storage folder (the store, its save's temporary copies, the trace log).
    for (const char* name : {"..\\victim.bin", "../victim.bin", "sub/x.bin", "c:x.bin", "..", ".",
                             "fw&quot;x.bin", "a&#13;&#10;X-Evil: 1.bin", "tab&#9;.bin",
                             "del&#127;.bin", "firmware.xml", "FIRMWARE.XML",
                             "firmware.xml.Ab12Cd", "trace.log", "Trace.Log"})
        entries.append(Entry(QStringLiteral("Evil"), M, M, H, QString::fromLatin1(name),
                             QString::fromLatin1(name), md5a, 1));
    entries.append(Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7));
    entries.append(Entry(B, M, M, H, QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 7));
    ASSERT_TRUE(Merge(entries));
    // No Evil entry makes a record, while A is merged as usual.
    EXPECT_EQ(manager->GetRecordCount(QStringLiteral("Evil")), 0);
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    // The outside file is untouched; it is then removed so it does not remain for later tests.
    EXPECT_TRUE(QFileInfo::exists(dir.Path() + QStringLiteral("/../victim.bin")));
    QFile::remove(dir.Path() + QStringLiteral("/../victim.bin"));
    // Names that merely resemble the program's files are images like any other.
    EXPECT_TRUE(IsPlainFileName(QStringLiteral("firmware.xml2")) &&
                IsPlainFileName(QStringLiteral("my firmware.xml")) &&
                IsPlainFileName(QStringLiteral("trace.log.bin")) &&
                IsPlainFileName(QStringLiteral("caf\u00e9 #2?.bin")));
}

// Size takes only leading decimal digits: a sign or a leading blank gives 0, "12kB" gives 12, and
// a value past the 32-bit range stops at 2147483647.
TEST_F(CatalogueMergeTest, SizeIsItsLeadingDigits) {
    const struct {
        const char* size;
        int32_t value;
    } cases[] = {{"5000", 5000}, {"-1", 0},  {"12kB", 12}, {"", 0}, {" 7", 0}, {"+9", 0},
                 {"99999999999", 2147483647}};
    Make();
    QStringList entries;
    for (const auto& c : cases)
        entries.append(QStringLiteral("<Firmware Series=\"S\" Model=\"%1\" Size=\"%1\"/>")
                           .arg(QString::fromLatin1(c.size)));
    ASSERT_TRUE(Merge(entries));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Record(QStringLiteral("S"), static_cast<int>(i))->Size, cases[i].value)
            << cases[i].size;
}

TEST_F(CatalogueMergeTest, CancelledMergePrunesNothing) {
    LoadTwoSeries();
    QStringList entries;
    for (int i = 0; i < 1000; ++i)
        entries.append(Entry(QStringLiteral("C%1").arg(i), M, M, H, QStringLiteral("1"),
                             QStringLiteral("c%1.bin").arg(i), QStringLiteral("00"), 7));
    // Cancelled before the merge runs: no finds and no removals, only the closing events.
    manager->CancelCheck();
    // The result goes unchecked; the events and records tell the outcome.
    Merge(entries);
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
    EXPECT_EQ(manager->GetRecordCount(A), 1);
    EXPECT_EQ(manager->GetRecordCount(B), 1);
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    EXPECT_TRUE(HasFile(QStringLiteral("b.bin")));
}

TEST_F(CatalogueMergeTest, ManyEntriesMergeAsFewDo) {
    // The keyed merge against the rules: refresh every record of the same product, append the
    // rest, in catalogue order, also when a series has many records.
    LoadTwoSeries();
    QStringList entries;
    // Models M0 to M999 each appear three times, at i, i + 1000 and i + 2000, so 3000 entries give
    // 1000 records.
    for (int i = 0; i < 3000; ++i)
        entries.append(Entry(A, M, QStringLiteral("M%1").arg(i % 1000), H, QStringLiteral("1"),
                             QStringLiteral("m%1.bin").arg(i), QStringLiteral("00"), i));
    // The entry matching the stored record of A, last in the catalogue.
    entries.append(Entry(A, M, M, H, QStringLiteral("1"), QStringLiteral("a.bin"), md5a, 7));
    ASSERT_TRUE(Merge(entries));
    // 1001: the stored record plus the 1000 models.
    ASSERT_EQ(manager->GetRecordCount(A), 1001);
    EXPECT_EQ(Record(A, 0)->StoredFilename, QStringLiteral("a.bin"));  // the stored record first
    EXPECT_EQ(Record(A, 1)->Model, QStringLiteral("M0"));
    // M0 last appears at i = 2000, so m2000.bin wins; M999 last appears at i = 2999, which is its
    // size below.
    EXPECT_EQ(Record(A, 1)->LatestFilename, QStringLiteral("m2000.bin"));  // the last entry wins
    EXPECT_EQ(Record(A, 1000)->Size, 2999);
    // B is absent from this catalogue, so it is removed.
    EXPECT_EQ(manager->GetRecordCount(B), 0);
}

TEST_F(CatalogueMergeTest, FailedFetchOrBadCatalogueChangesNothing) {
    struct Case {
        const char* name;
        int result;
        QString text;
        CatalogueOutcome outcome;
    };
    // Negative transport results are fetches that failed; the others are answers that are no
    // usable catalogue, or one with no series.
    const Case cases[] = {
        {"not found", -101, QString(), CatalogueOutcome::NotFetched},
        {"no connection", -8, QString(), CatalogueOutcome::NotFetched},
        {"not xml", 0, QStringLiteral("<html><body>busy"), CatalogueOutcome::NotACatalogue},
        {"XHTML page", 0,
         QStringLiteral("<html xmlns=\"http://www.w3.org/1999/xhtml\"><body><p>Log in</p>"
                        "</body></html>"),
         CatalogueOutcome::NotACatalogue},
        {"another document", 0, QStringLiteral("<Catalogue><Firmware Series=\"X\"/></Catalogue>"),
         CatalogueOutcome::NotACatalogue},
        {"truncated", 0, QStringLiteral("<Firmwares><Firmware Series=\"X\" Filename=\"x.bin\"/>"),
         CatalogueOutcome::NotACatalogue},
        {"empty answer", 0, QString(), CatalogueOutcome::NotACatalogue},
        {"no series", 0, QStringLiteral("<?xml version=\"1.0\"?><Firmwares> </Firmwares>"),
         CatalogueOutcome::NoSeries},
    };
    LoadTwoSeries();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        view.Clear();
        transport.SetCatalogue(c.result, c.text);
        manager->StartCatalogueCheck(true);
        // Every case ends with just the closing events and both series unchanged.
        ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd")));
        EXPECT_EQ(view.Events(),
                  QStringList({QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
        EXPECT_EQ(manager->GetRecordCount(A), 1);
        EXPECT_EQ(manager->GetRecordCount(B), 1);
        EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
        // Waited for before the outcome is read.
        WaitCheckComplete();
        EXPECT_EQ(manager->LastCatalogueOutcome(), c.outcome);
    }
}

TEST_F(CatalogueMergeTest, LeadingBytesBeforeTheDocumentAreDropped) {
    Make();
    // A byte order mark before the declaration, a lower-case firmware element and a non-ASCII
    // series name.
    transport.SetCatalogue(0, QStringLiteral("\uFEFF<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                                             "<Firmwares><firmware Series=\"\u00c4\" "
                                             "Filename=\"x.bin\"/></Firmwares>"));
    manager->StartCatalogueCheck(true);
    ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd")));
    // The mark is dropped and the lower-case element is still read as a record of series Ä.
    EXPECT_EQ(manager->GetRecordCount(QStringLiteral("\u00c4")), 1);
}

}  // namespace
