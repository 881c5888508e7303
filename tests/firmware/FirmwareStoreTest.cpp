// The local library: store file format, loading, saving, questions about records.
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "StoreTestSupport.h"
#include "firmware/FirmwareXml.h"

namespace {

using StoreTest = StoreFixture;
const QString A = QStringLiteral("A");

// Records are printed in order with Checked as 1 and Size as given, -1 included. Series Gone has
// no records and Waiting's record names only a latest file, so neither writes a line.
TEST(FirmwareXmlTest, FormatsTheStoreByteForByte) {
    // The third initializer shows up as Checked="1" in the expected text, and a false one there
    // leaves no trace because the series writes no line.
    FirmwareSeries series{QStringLiteral("S1"), {}, true, false};
    FirmwareRecord first;
    first.ProductName = QStringLiteral("P1");
    first.Model = QStringLiteral("M1");
    first.HWVer = QStringLiteral("H1");
    first.StoredFWVer = QStringLiteral("1.0");
    first.StoredFilename = QStringLiteral("a.bin");
    first.StoredMD5 = QStringLiteral("0123");
    first.Size = 5000;
    FirmwareRecord second = first;
    second.Model = QStringLiteral("M2");
    second.Size = -1;
    series.Records = {first, second};
    const FirmwareSeries empty{QStringLiteral("Gone"), {}, false, false};
    // A record without an image (its download has not ended) writes no line either.
    FirmwareSeries waiting{QStringLiteral("Waiting"), {FirmwareRecord{}}, true, false};
    waiting.Records[0].LatestFilename = QStringLiteral("w.bin");

    // Every line ends in CRLF except the closing tag, and the second record repeats the first in
    // everything but Model and Size.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n"
        "<Firmware Series=\"S1\" Checked=\"1\" ProductName=\"P1\" Model=\"M1\" HWVer=\"H1\" "
        "FWVer=\"1.0\" Filename=\"a.bin\" MD5=\"0123\" Size=\"5000\"/>\r\n"
        "<Firmware Series=\"S1\" Checked=\"1\" ProductName=\"P1\" Model=\"M2\" HWVer=\"H1\" "
        "FWVer=\"1.0\" Filename=\"a.bin\" MD5=\"0123\" Size=\"-1\"/>\r\n"
        "</Firmwares>";
    EXPECT_EQ(FormatStore({series, empty, waiting}), expected);
}

TEST(FirmwareXmlTest, ReadsEntriesByElementNameInAnyCase) {
    FirmwareEntries entries;
    // FIRMWARE and myFirmwareItem are both read and Other is not; the Firmware nested inside a
    // matched element gives no entry, so only two entries come back.
    ASSERT_TRUE(ParseFirmwareEntries(
        QStringLiteral("<?xml version=\"1.0\"?><Root>text<FIRMWARE Series=\"a\"/>"
                       "<Other Series=\"no\"/><myFirmwareItem Series=\"b\" Checked=\"1\">"
                       "<Firmware Series=\"nested\"/></myFirmwareItem><!-- c --></Root>"),
        entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Series, QStringLiteral("a"));
    EXPECT_EQ(entries[0].Checked, QStringLiteral("0"));  // missing Checked reads as "0"
    EXPECT_EQ(entries[0].Model, QString());
    EXPECT_EQ(entries[1].Series, QStringLiteral("b"));
    EXPECT_EQ(entries[1].Checked, QStringLiteral("1"));
}

TEST(FirmwareXmlTest, RejectsMalformedDocumentsWhole) {
    // Empty text, plain text, an unclosed root, two roots and a repeated attribute each fail the
    // whole parse and leave entries empty, even where a Firmware element was already read before
    // the error.
    for (const char* text : {"", "no xml", "<a><Firmware Series=\"x\"/>", "<a/><b/>",
                             "<a><Firmware Series=\"x\" Series=\"y\"/></a>"}) {
        FirmwareEntries entries;
        EXPECT_FALSE(ParseFirmwareEntries(QString::fromUtf8(text), entries)) << text;
        EXPECT_TRUE(entries.empty()) << text;
    }
}

// A large catalogue reaches the reader in pieces: names that straddle a piece's end, a character
// outside the basic plane among them, and a document cut short still read as in one piece.
TEST(FirmwareXmlTest, LargeCataloguesReadTheSameInPieces) {
    QString text = QStringLiteral("<Firmwares>");
    int expected = 0;
    // Grows the text to at least 786432 characters, 3 * 256 * 1024, so it spans several
    // 262144-character pieces; each name holds a character stored as a surrogate pair.
    while (text.size() < 3 * 256 * 1024) {
        text += QStringLiteral("<Firmware Series=\"S%1 \U0001D49C\" Model=\"M\" FWVer=\"1\"/>")
                    .arg(expected++);
    }
    text += QStringLiteral("</Firmwares>");
    // Spaces between two elements put a pair's first half at a piece's last place.
    constexpr qsizetype PIECE_END = 256 * 1024 - 1;
    // Takes the last high surrogate at or before index 262143 and puts PIECE_END - pair spaces
    // before its element, which moves the surrogate onto that index; a surrogate at 262130, for
    // example, gets 13 spaces.
    const qsizetype pair = text.lastIndexOf(QChar(0xD835), PIECE_END);
    text.insert(text.lastIndexOf(u'<', pair), QString(PIECE_END - pair, u' '));
    ASSERT_TRUE(text[PIECE_END].isHighSurrogate());
    FirmwareEntries entries;
    ASSERT_TRUE(ParseFirmwareEntries(text, entries));
    ASSERT_EQ(entries.size(), size_t(expected));
    for (int i = 0; i < expected; ++i)
        ASSERT_EQ(entries[i].Series, QStringLiteral("S%1 \U0001D49C").arg(i)) << i;
    FirmwareEntries cut;
    // Dropping the last 20 characters removes the closing tag and part of the last element, so the
    // parse fails as a whole.
    EXPECT_FALSE(ParseFirmwareEntries(text.chopped(20), cut));
}

TEST(FirmwareXmlTest, NameDecodedToALoneSurrogateReadsBackAsItWasRead) {
    // "+2DQ-" is UTF-7 for a high surrogate with no low one after it.
    const QByteArray utf7 =
        "<?xml version=\"1.0\" encoding=\"UTF-7\"?><Firmwares>"
        "<Firmware Series=\"A+2DQ-B\" Checked=\"1\" Size=\"4\"/></Firmwares>";
    FirmwareEntries read;
    ASSERT_TRUE(ParseFirmwareEntries(utf7, read));
    ASSERT_EQ(read.size(), 1u);
    // The read name is valid UTF-16 despite the lone surrogate in the source; what lies between A
    // and B is left open, and only the saved copy must read back the same.
    EXPECT_TRUE(read[0].Series.isValidUtf16());
    EXPECT_TRUE(read[0].Series.startsWith(u'A') && read[0].Series.endsWith(u'B'));
    FirmwareRecord record;
    record.StoredFilename = QStringLiteral("a.bin");
    // The record gets a stored file name, since FormatStore writes no line for a record without
    // one.
    const FirmwareSeries series{read[0].Series, {record}, true, false};
    FirmwareEntries saved;
    ASSERT_TRUE(ParseFirmwareEntries(FormatStore({series}), saved));
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0].Series, read[0].Series);
}

TEST(FirmwareXmlTest, NeverResolvesExternalEntities) {
    TempDir dir;
    WriteFile(dir.File(QStringLiteral("secret")), "SECRET");
    const QString text =
        QStringLiteral(
            "<!DOCTYPE a [<!ENTITY ext SYSTEM \"file://%1\">]>"
            "<a><Firmware Series=\"&ext;\"/><Firmware Series=\"x\">&ext;</Firmware></a>")
            .arg(dir.File(QStringLiteral("secret")));
    FirmwareEntries entries;
    // The result of the parse is ignored; the test only checks that neither the attribute nor the
    // element text brings in the file's contents.
    ParseFirmwareEntries(text, entries);
    for (const FirmwareEntry& entry : entries) EXPECT_FALSE(entry.Series.contains("SECRET"));
}

TEST_F(StoreTest, LoadWithoutStoreStillStartsTheCheck) {
    Make();
    // With no store file there are no series, yet the check still runs inside the busy bracket and
    // reports completion.
    LoadAndWait();
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("BusyBegin"), QStringLiteral("CheckCompleted"),
                           QStringLiteral("BusyEnd")}));
    EXPECT_TRUE(manager->Series().empty());
    EXPECT_TRUE(manager->CheckComplete());
}

TEST_F(StoreTest, LoadAppliesTheStoreLineRules) {
    const QString md5a = PutImage(QStringLiteral("a.bin"), "aaaa");
    const QString md5b = PutImage(QStringLiteral("b.bin"), "bbbb");
    // A real image one level above the storage folder, so only the path rule keeps the B line out.
    WriteFile(dir.Path() + QStringLiteral("/../outside.bin"), ImageFile("x"));
    PutStore({
        // ProductName and Checked missing: product is the model, series unchecked.
        QStringLiteral("<Firmware Series=\"A\" Model=\"M1\" HWVer=\"H\" FWVer=\"1\" "
                       "Filename=\"a.bin\" MD5=\"%1\" Size=\"4\"/>")
            .arg(md5a),
        // Same series, other Checked: the series keeps the first value.
        StoreLine(A, 1, QStringLiteral("P"), QStringLiteral("M2"), QStringLiteral("H"),
                  QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 4),
        // Image missing, or outside the storage folder: not loaded.
        StoreLine(A, 1, QStringLiteral("P"), QStringLiteral("M3"), QStringLiteral("H"),
                  QStringLiteral("1"), QStringLiteral("missing.bin"), md5b, 4),
        StoreLine(QStringLiteral("B"), 1, QStringLiteral("P"), QStringLiteral("M4"),
                  QStringLiteral("H"), QStringLiteral("1"), QStringLiteral("../outside.bin"), md5b,
                  4),
        StoreLine(QStringLiteral("C"), 1, QStringLiteral("P"), QStringLiteral("M5"),
                  QStringLiteral("H"), QStringLiteral("1"), QStringLiteral("b.bin"), md5b, 12),
    });
    Make();
    LoadAndWait();

    // One SeriesFound per loaded line: M3 and M4 are dropped, and series B never appears because
    // its only line was dropped.
    EXPECT_EQ(view.Events(),
              QStringList({QStringLiteral("BusyBegin"), QStringLiteral("SeriesFound A 0 0"),
                           QStringLiteral("SeriesFound A 1 0"), QStringLiteral("SeriesFound C 1 0"),
                           QStringLiteral("CheckCompleted"), QStringLiteral("BusyEnd")}));
    const auto series = manager->Series();
    ASSERT_EQ(series.size(), 2u);
    EXPECT_FALSE(series[0].Checked);
    ASSERT_EQ(series[0].Records.size(), 2u);
    const FirmwareRecord& r = series[0].Records[0];
    EXPECT_EQ(r.ProductName, QStringLiteral("M1"));
    EXPECT_EQ(r.StoredFilename, QStringLiteral("a.bin"));
    // Latest file and version start out as the stored ones, and Seen is false.
    EXPECT_EQ(r.LatestFilename, QStringLiteral("a.bin"));
    EXPECT_EQ(r.StoredMD5, md5a);
    EXPECT_EQ(r.LatestFWVer, QStringLiteral("1"));
    EXPECT_FALSE(r.Seen);
    EXPECT_TRUE(series[1].Checked);
    // C is loaded although its Size of 12 differs from the four-byte image, and it keeps 12 as
    // written.
    EXPECT_EQ(series[1].Records[0].Size, 12);

    // A second load (after a reconnect) adds no record twice.
    LoadAndWait();
    EXPECT_EQ(manager->GetRecordCount(A), 2);
}

TEST_F(StoreTest, UnparsableStoreLoadsEmpty) {
    PutImage(QStringLiteral("a.bin"), "a");
    // The missing closing tag fails the whole parse, so even the well-formed A line and its image
    // are not loaded.
    WriteFile(dir.File(QStringLiteral("firmware.xml")),
              "<Firmwares><Firmware Series=\"A\" Filename=\"a.bin\"/>");
    Make();
    LoadAndWait();
    EXPECT_TRUE(manager->Series().empty());
}

TEST_F(StoreTest, SaveEscapesNamesAndRoundTrips) {
    // The name mixes &, <, quotes, a tab, CR and LF; reading back the same Model shows each
    // character survives the save and the load.
    const QString odd = QStringLiteral("R&D <\"x\"> \t1\r\n2");
    const QString md5 = PutImage(QStringLiteral("a&b.bin"), "image");
    Make();
    manager->MergeCatalogueEntry(odd, [&] {
        FirmwareRecord r;
        r.ProductName = r.Model = odd;
        r.HWVer = QStringLiteral("H");
        r.StoredFWVer = r.LatestFWVer = QStringLiteral("1");
        r.StoredFilename = r.LatestFilename = QStringLiteral("a&b.bin");
        r.StoredMD5 = r.LatestMD5 = md5;
        return r;
    }());
    ASSERT_TRUE(manager->SaveStore());
    // The first manager is destroyed before the reload, so the second one reads only what reached
    // the file.
    manager.reset();

    Make();
    LoadAndWait();
    ASSERT_EQ(manager->GetRecordCount(odd), 1);
    EXPECT_EQ(manager->Series()[0].Records[0].Model, odd);
}

TEST_F(StoreTest, SaveWritesNothingWhenTheFolderIsMissing) {
    const QString missing = dir.File(QStringLiteral("no/such"));
    // Built directly with an empty server URL and a folder that does not exist; the save fails and
    // creates no folder.
    FirmwareManager m(missing, QString(), connectivity, transport);
    m.MergeCatalogueEntry(A, FirmwareRecord{});
    EXPECT_FALSE(m.SaveStore());
    EXPECT_FALSE(QFileInfo::exists(missing));
}

// Sets the file's modification time without touching its bytes.
void SetModified(const QString& path, const QDateTime& time) {
    QFile file(path);
    // setFileTime works on an open file; nothing is written.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

TEST_F(StoreTest, VerdictsAfterTheCheckReadNoImage) {
    const QByteArray body = "firmware image bytes";
    const QString md5 = PutImage(QStringLiteral("a.bin"), body);
    PutStore({StoreLine(A, 1, QStringLiteral("P"), QStringLiteral("M"), QStringLiteral("H"),
                        QStringLiteral("1"), QStringLiteral("a.bin"), md5, int(body.size()))});
    Make();
    LoadAndWait();  // the check took the digest on its own thread
    const QString path = dir.File(QStringLiteral("a.bin"));
    const QDateTime modified = QFileInfo(path).lastModified();

    // Other bytes of the same length under the same time: only a caller that hashed would see.
    ASSERT_TRUE(WriteFile(path, ImageFile("FIRMWARE IMAGE BYTES")));
    SetModified(path, modified);
    for (auto hashing : {FirmwareManager::Hashing::KnownOnly,
                         FirmwareManager::Hashing::HashWhenUnknown}) {
        // Both hashing modes answer false, as the digest taken by the check still matches the
        // unchanged size and time.
        EXPECT_FALSE(manager->NeedsDownload(A, 0, hashing));
        EXPECT_FALSE(manager->SeriesNeedsDownload(A, hashing));
    }
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));

    // A new time: the digest no longer holds. A question that may not hash counts the image as
    // needed and leaves it alone (a hashing one would have dropped it).
    SetModified(path, modified.addSecs(10));
    EXPECT_TRUE(manager->SeriesNeedsDownload(A, FirmwareManager::Hashing::KnownOnly));
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    EXPECT_EQ(Record(A, 0)->StoredFilename, QStringLiteral("a.bin"));
    // The next check hashes it on its thread; the question then knows it is wrong, and drops it.
    manager->StartCatalogueCheck(false);
    WaitCheckComplete();
    // The check itself leaves the file alone; the deletion comes only with the next question.
    EXPECT_TRUE(HasFile(QStringLiteral("a.bin")));
    EXPECT_TRUE(manager->SeriesNeedsDownload(A, FirmwareManager::Hashing::KnownOnly));
    EXPECT_FALSE(HasFile(QStringLiteral("a.bin")));
    EXPECT_TRUE(Record(A, 0)->StoredFilename.isEmpty());
}

TEST_F(StoreTest, NeedsDownloadChecksTheStoredImage) {
    struct Case {
        const char* name;
        QByteArray fileBytes;  // empty: no file
        bool upperCaseMd5;
        bool differentLatest;
        bool needed;
        bool fileKept;
        bool storedKept;
    };
    const QByteArray body = "firmware image bytes";
    QByteArray shortFile = ImageFile(body);
    // Three bytes short of the full stored file, it stands for an unfinished download.
    shortFile.chop(3);
    // A wrong digest or a missing file costs the stored name as well, while the unfinished file
    // and a newer named version are needed but keep both the file and the name.
    const Case cases[] = {
        {"verified", ImageFile(body), false, false, false, true, true},
        {"upper-case catalogue digest", ImageFile(body), true, false, false, true, true},
        {"unfinished download", shortFile, false, false, true, true, true},
        {"wrong digest", ImageFile("other image bytes!!"), false, false, true, false, false},
        {"missing file", QByteArray(), false, false, true, false, false},
        {"newer version named", ImageFile(body), false, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = QStringLiteral("img.bin");
        QFile::remove(dir.File(file));
        // An empty fileBytes writes no file, which gives the missing-file case.
        if (!c.fileBytes.isEmpty()) WriteFile(dir.File(file), c.fileBytes);
        Make();
        FirmwareRecord r;
        r.Model = r.ProductName = QStringLiteral("M");
        r.StoredFWVer = r.LatestFWVer = QStringLiteral("1.0");
        r.StoredFilename = r.LatestFilename = file;
        // The upper-case case shows that the digest comparison ignores letter case.
        r.StoredMD5 = r.LatestMD5 = c.upperCaseMd5 ? Md5Hex(body).toUpper() : Md5Hex(body);
        if (c.differentLatest) r.LatestFWVer = QStringLiteral("1.1");
        manager->MergeCatalogueEntry(A, r);

        EXPECT_EQ(manager->NeedsDownload(A, 0), c.needed);
        EXPECT_EQ(manager->SeriesNeedsDownload(A), c.needed);
        EXPECT_EQ(HasFile(file), c.fileKept);
        EXPECT_EQ(!Record(A, 0)->StoredFilename.isEmpty(), c.storedKept);
        EXPECT_FALSE(manager->NeedsDownload(A, 1));  // no such index
        EXPECT_FALSE(manager->NeedsDownload(QStringLiteral("none"), 0));
    }
}

TEST_F(StoreTest, DownloadInfoAndStoredPath) {
    Make(QStringLiteral("https://fw.example.test/base"));
    FirmwareRecord r;
    r.Model = QStringLiteral("M");
    r.HWVer = QStringLiteral("H");
    r.LatestFWVer = QStringLiteral("2.0");
    r.LatestFilename = QStringLiteral("m.bin");
    r.LatestMD5 = QStringLiteral("abc");
    r.Size = 77;
    r.StoredFilename = QStringLiteral("old.bin");
    manager->MergeCatalogueEntry(A, r);
    // A second record with a newer version but no file name, so index 1 has nothing to download.
    r.LatestFWVer = QStringLiteral("3.0");
    r.LatestFilename.clear();
    manager->MergeCatalogueEntry(A, r);

    FirmwareDownloadInfo info;
    ASSERT_TRUE(manager->GetDownloadInfo(A, 0, info));
    // URL is the base URL, a slash and the latest file name; LocalPath is that name in the storage
    // folder, and the latest version and Size are taken from the record.
    EXPECT_EQ(info.URL, QStringLiteral("https://fw.example.test/base/m.bin"));
    EXPECT_EQ(info.LocalPath, dir.File(QStringLiteral("m.bin")));
    EXPECT_EQ(info.LatestFWVer, QStringLiteral("2.0"));
    EXPECT_EQ(info.Size, 77);
    // A failed lookup leaves the output as it was, both for a record without a file name and for
    // an index past the end.
    FirmwareDownloadInfo untouched;
    untouched.Model = QStringLiteral("keep");
    EXPECT_FALSE(manager->GetDownloadInfo(A, 1, untouched));  // no file name
    EXPECT_FALSE(manager->GetDownloadInfo(A, 2, untouched));
    EXPECT_EQ(untouched.Model, QStringLiteral("keep"));

    // The file name is one percent-encoded path segment; plain names go out as they are.
    const struct {
        const char* name;
        const char* urlEnd;
    } names[] = {{"kx740_310.bin", "/kx740_310.bin"},
                 {"fw 2.bin", "/fw%202.bin"},
                 {"fw#2.bin", "/fw%232.bin"},
                 {"fw?2.bin", "/fw%3F2.bin"},
                 {"100%.bin", "/100%25.bin"},
                 {"caf\xc3\xa9.bin", "/caf%C3%A9.bin"},
                 {"a+b(1)~,v=2;x@y&z!$'*.bin", "/a+b(1)~,v=2;x@y&z!$'*.bin"}};
    for (const auto& n : names) {
        // The version is set to the name as well, and the newest record is read at the last index.
        r.LatestFWVer = QString::fromUtf8(n.name);
        r.LatestFilename = QString::fromUtf8(n.name);
        manager->MergeCatalogueEntry(QStringLiteral("Names"), r);
        FirmwareDownloadInfo named;
        const int last = manager->GetRecordCount(QStringLiteral("Names")) - 1;
        ASSERT_TRUE(manager->GetDownloadInfo(QStringLiteral("Names"), last, named)) << n.name;
        EXPECT_EQ(named.URL, QStringLiteral("https://fw.example.test/base") + QLatin1String(n.urlEnd))
            << n.name;
        // LocalPath keeps the plain, unencoded name.
        EXPECT_EQ(named.LocalPath, dir.File(QString::fromUtf8(n.name)));
    }

    QString path;
    // GetStoredPath gives the stored old.bin, not the latest m.bin, and fails for an index past
    // the end.
    ASSERT_TRUE(manager->GetStoredPath(A, 0, path));
    EXPECT_EQ(path, dir.File(QStringLiteral("old.bin")));
    EXPECT_FALSE(manager->GetStoredPath(A, 5, path));
}

TEST_F(StoreTest, SeriesDownloadSizeCountsASharedImageOnce) {
    Make();
    FirmwareRecord r;
    r.LatestFilename = QStringLiteral("shared.bin");
    r.Size = 1000;
    r.Model = QStringLiteral("M1");
    manager->MergeCatalogueEntry(A, r);
    r.Model = QStringLiteral("M2");
    // M1 and M2 share shared.bin, whose 1000 bytes count once, and M3 adds 300 for own.bin, so the
    // total is 1300.
    manager->MergeCatalogueEntry(A, r);
    r.Model = QStringLiteral("M3");
    r.LatestFilename = QStringLiteral("own.bin");
    r.Size = 300;
    r.StoredFilename = QStringLiteral("own.bin");  // stored images count too
    manager->MergeCatalogueEntry(A, r);
    EXPECT_EQ(manager->GetSeriesDownloadSize(A), 1300);
    EXPECT_EQ(manager->GetSeriesDownloadSize(QStringLiteral("none")), 0);

    r.LatestFilename = QStringLiteral("huge.bin");
    // 0x7fffffff is 2147483647; adding the earlier 1300 would pass the largest 32-bit int, so the
    // sum stops at that value.
    r.Size = 0x7fffffff;
    manager->MergeCatalogueEntry(A, r);
    EXPECT_EQ(manager->GetSeriesDownloadSize(A), 0x7fffffff);  // clamped, no overflow
}

TEST_F(StoreTest, CompletenessFollowsTheFiles) {
    Make();
    FirmwareRecord r;
    r.StoredFilename = QStringLiteral("a.bin");
    manager->MergeCatalogueEntry(A, r);
    EXPECT_FALSE(manager->IsSeriesComplete(A));
    WriteFile(dir.File(QStringLiteral("a.bin")), ImageFile("image").chopped(1));
    EXPECT_FALSE(manager->IsSeriesComplete(A)) << "a torn image is no stored image";
    // A whole image under the same name completes the series, while an unknown series never counts
    // as complete.
    PutImage(QStringLiteral("a.bin"), "a");
    EXPECT_TRUE(manager->IsSeriesComplete(A));
    EXPECT_FALSE(manager->IsSeriesComplete(QStringLiteral("none")));
}

TEST_F(StoreTest, FindFirmwareForCamera) {
    Make();
    const auto add = [&](const QString& series, const QString& product, const QString& model,
                         const QString& version, const QString& file) {
        FirmwareRecord r;
        r.ProductName = product;
        r.Model = model;
        r.HWVer = QStringLiteral("H1");
        r.StoredFWVer = r.LatestFWVer = version;
        r.StoredFilename = file;
        manager->MergeCatalogueEntry(series, r);
    };
    // Each file's body is its own name.
    for (const char* file : {"x.bin", "a.bin", "b.bin", "c.bin"})
        PutImage(QString::fromLatin1(file), file);
    const QString quorvane = QStringLiteral("Quorvane-74xR");
    add(QStringLiteral("S0"), QStringLiteral("Other"), quorvane, QStringLiteral("0.1"),
        QStringLiteral("x.bin"));
    add(QStringLiteral("S1"), QStringLiteral("KX-740Rp"), quorvane, QStringLiteral("1.9"),
        QStringLiteral("b.bin"));
    add(QStringLiteral("S1"), QStringLiteral("KX-740Rp"), quorvane, QStringLiteral("1.10"),
        QStringLiteral("a.bin"));
    add(QStringLiteral("S1"), QStringLiteral("KX-740Rp"), quorvane, QStringLiteral("2.0"),
        QString());  // nothing stored
    add(QStringLiteral("S2"), QStringLiteral("KX-740Rp"), quorvane, QStringLiteral("3.0"),
        QStringLiteral("c.bin"));

    QStringList versions, paths;
    ASSERT_TRUE(
        manager->FindFirmwareForCamera(quorvane, QStringLiteral("H1"), quorvane, versions, paths));
    // Only S1's two stored versions are returned, newest first by version number: 1.10 comes
    // before 1.9, the reverse of a plain text sort, and the paths follow the same order.
    EXPECT_EQ(versions, QStringList({QStringLiteral("1.10"), QStringLiteral("1.9")}));
    EXPECT_EQ(paths,
              QStringList({dir.File(QStringLiteral("a.bin")), dir.File(QStringLiteral("b.bin"))}));

    // An image whose file is partial, over-long or gone is never offered to a camera.
    const struct {
        const char* name;
        QByteArray bytes;  // empty: no file
    } torn[] = {{"partial", ImageFile("image a").chopped(2)},
                {"over-long", ImageFile("image a") + "x"},
                {"prefix only", ImageFile("image a").left(4)},
                {"missing", QByteArray()}};
    for (const auto& t : torn) {
        // a.bin is removed before each case, so the missing case really leaves no file.
        QFile::remove(dir.File(QStringLiteral("a.bin")));
        if (!t.bytes.isEmpty()) WriteFile(dir.File(QStringLiteral("a.bin")), t.bytes);
        QStringList v, p;
        ASSERT_TRUE(manager->FindFirmwareForCamera(quorvane, QStringLiteral("H1"), quorvane, v, p));
        // With a.bin unusable in any of these ways, the lookup still succeeds but offers only 1.9.
        EXPECT_EQ(v, QStringList({QStringLiteral("1.9")})) << t.name;
    }

    QStringList v2, p2;
    // A different hardware version, or a model no record has, finds nothing, and the lists stay
    // empty.
    EXPECT_FALSE(manager->FindFirmwareForCamera(quorvane, QStringLiteral("H2"), quorvane, v2, p2));
    EXPECT_FALSE(manager->FindFirmwareForCamera(QStringLiteral("Quorvane-36xK"),
                                                QStringLiteral("H1"),
                                                QStringLiteral("Quorvane-36xK"), v2, p2));
    EXPECT_TRUE(v2.isEmpty());
}

TEST_F(StoreTest, CompletedDownloadOfASharedFileUpdatesBothRecords) {
    const QString oldShared = PutImage(QStringLiteral("old.bin"), "old");
    const QString oldOwn = PutImage(QStringLiteral("keep.bin"), "keep");
    Make();
    FirmwareRecord r;
    r.ProductName = r.HWVer = QStringLiteral("x");
    r.LatestFWVer = QStringLiteral("2");
    r.LatestFilename = QStringLiteral("new.bin");
    r.LatestMD5 = QStringLiteral("n");
    r.StoredFWVer = QStringLiteral("1");
    r.StoredFilename = QStringLiteral("old.bin");
    r.Model = QStringLiteral("M1");
    manager->MergeCatalogueEntry(A, r);
    r.Model = QStringLiteral("M2");
    manager->MergeCatalogueEntry(A, r);
    // Another series still uses keep.bin; the second record of this one moves off it.
    r.Model = QStringLiteral("M3");
    r.StoredFilename = QStringLiteral("keep.bin");
    manager->MergeCatalogueEntry(A, r);
    r.LatestFilename = QStringLiteral("keep.bin");
    // Series B names keep.bin as its latest file, which is why that file stays on disk below.
    manager->MergeCatalogueEntry(QStringLiteral("B"), r);
    PutImage(QStringLiteral("new.bin"), "new");

    // Only M1 is named, yet all three A records move to new.bin with version 2 and digest n, and
    // old.bin, now named by no record, is deleted.
    manager->OnDownloadCompleted(A, QStringLiteral("M1"), QStringLiteral("x"), QStringLiteral("2"),
                                 dir.File(QStringLiteral("new.bin")));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Record(A, i)->StoredFilename, QStringLiteral("new.bin"));
        EXPECT_EQ(Record(A, i)->StoredFWVer, QStringLiteral("2"));
        EXPECT_EQ(Record(A, i)->StoredMD5, QStringLiteral("n"));
    }
    EXPECT_FALSE(HasFile(QStringLiteral("old.bin")));
    EXPECT_TRUE(HasFile(QStringLiteral("keep.bin")));  // series B still names it
    manager->WaitForSaves();
    EXPECT_TRUE(
        ReadFile(dir.File(QStringLiteral("firmware.xml"))).contains("Filename=\"new.bin\""));
    Q_UNUSED(oldShared);
    Q_UNUSED(oldOwn);
}

TEST_F(StoreTest, FinishedImageIsCreditedToTheRecordsThatNameIt) {
    // Two records that differ only in their product name, each with its own file (the product
    // rule of FindFirmwareForCamera implies them), and a third that shares the first file.
    Make();
    const auto add = [&](const QString& series, const QString& product, const QString& model,
                         const QString& file) {
        FirmwareRecord r;
        r.ProductName = product;
        r.Model = model;
        r.HWVer = QStringLiteral("V2");
        r.LatestFWVer = QStringLiteral("3.1.0");
        r.LatestFilename = file;
        r.LatestMD5 = Md5Hex(file.toUtf8());
        manager->MergeCatalogueEntry(series, r);
    };
    const QString model = QStringLiteral("Quorvane-74xR");
    add(QStringLiteral("KX"), QStringLiteral("KX-740R"), model, QStringLiteral("kx740_310.bin"));
    add(QStringLiteral("KX"), QStringLiteral("KX-740Rp"), model, QStringLiteral("kx740p_310.bin"));
    add(QStringLiteral("Other"), QStringLiteral("KX-740R"), QStringLiteral("Q2"),
        QStringLiteral("kx740_310.bin"));
    PutImage(QStringLiteral("kx740_310.bin"), "kx740_310.bin");

    // The completion credits the record whose latest file is kx740_310.bin and the Other series
    // record naming the same file, but not the KX-740Rp record with its own file.
    manager->OnDownloadCompleted(QStringLiteral("KX"), model, QStringLiteral("V2"),
                                 QStringLiteral("3.1.0"), dir.File(QStringLiteral("kx740_310.bin")));
    EXPECT_EQ(Record(QStringLiteral("KX"), 0)->StoredFilename, QStringLiteral("kx740_310.bin"));
    EXPECT_EQ(Record(QStringLiteral("KX"), 0)->StoredMD5, Md5Hex("kx740_310.bin"));
    EXPECT_EQ(Record(QStringLiteral("KX"), 1)->StoredFilename, QString());
    EXPECT_EQ(Record(QStringLiteral("Other"), 0)->StoredFilename, QStringLiteral("kx740_310.bin"));
    EXPECT_FALSE(manager->NeedsDownload(QStringLiteral("KX"), 0));
    EXPECT_TRUE(manager->NeedsDownload(QStringLiteral("KX"), 1));
    QStringList versions, paths;
    // The camera lookup for product KX-740R returns just that one file.
    ASSERT_TRUE(manager->FindFirmwareForCamera(model, QStringLiteral("V2"),
                                               QStringLiteral("KX-740R"), versions, paths));
    EXPECT_EQ(paths, QStringList({dir.File(QStringLiteral("kx740_310.bin"))}));

    // The second file, confirmed later, goes to its own record only.
    PutImage(QStringLiteral("kx740p_310.bin"), "kx740p_310.bin");
    // The second file goes to the KX-740Rp record alone, which leaves both KX records stored and
    // the series complete.
    manager->OnDownloadCompleted(QStringLiteral("KX"), model, QStringLiteral("V2"),
                                 QStringLiteral("3.1.0"), dir.File(QStringLiteral("kx740p_310.bin")));
    EXPECT_EQ(Record(QStringLiteral("KX"), 0)->StoredFilename, QStringLiteral("kx740_310.bin"));
    EXPECT_EQ(Record(QStringLiteral("KX"), 1)->StoredFilename, QStringLiteral("kx740p_310.bin"));
    EXPECT_TRUE(manager->IsSeriesComplete(QStringLiteral("KX")));
}

TEST_F(StoreTest, CompletedDownloadElsewhereIsCopiedIn) {
    TempDir other;
    WriteFile(other.File(QStringLiteral("x.bin")), ImageFile("x"));
    Make();
    // A finished file outside the storage folder is copied in under its own name.
    manager->OnDownloadCompleted(A, QString(), QString(), QString(),
                                 other.File(QStringLiteral("x.bin")));
    EXPECT_EQ(ReadFile(dir.File(QStringLiteral("x.bin"))), ImageFile("x"));
}

TEST_F(StoreTest, SetSeriesCheckedReachesTheStoreFile) {
    Make();
    FirmwareRecord r;
    r.StoredFilename = QStringLiteral("a.bin");
    manager->MergeCatalogueEntry(A, r);
    manager->SetSeriesChecked(A, true);
    manager.reset();  // destruction saves
    EXPECT_TRUE(
        ReadFile(dir.File(QStringLiteral("firmware.xml"))).contains("Series=\"A\" Checked=\"1\""));
}

}  // namespace
