/*
 * Sets up a FirmwareManager over the fixture's temporary storage folder, fake connectivity and
 * fake transport, with the recording view attached as its listener. PutStore and PutImage write
 * files into that folder before the store is loaded. LoadAndWait, WaitCheckComplete, Merge and
 * Record all dereference manager, so Make must run first.
 */
#include "StoreTestSupport.h"

#include <QFileInfo>
#include <thread>

FirmwareManager& StoreFixture::Make(const QString& serverUrl) {
    manager = std::make_unique<FirmwareManager>(dir.Path(), serverUrl, connectivity, transport);
    manager->AddListener(&view);
    return *manager;
}

QString StoreFixture::PutImage(const QString& name, const QByteArray& body) {
    // The file holds the body wrapped by ImageFile, but the MD5 returned is of the bare body.
    EXPECT_TRUE(WriteFile(dir.File(name), ImageFile(body)));
    return Md5Hex(body);
}

bool StoreFixture::HasFile(const QString& name) const { return QFileInfo::exists(dir.File(name)); }

void StoreFixture::PutStore(const QStringList& lines) {
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<Firmwares>\r\n");
    for (const QString& line : lines) text += line + QStringLiteral("\r\n");
    text += QStringLiteral("</Firmwares>");
    ASSERT_TRUE(WriteFile(dir.File(QStringLiteral("firmware.xml")), text.toUtf8()));
}

void StoreFixture::LoadAndWait() {
    // The count taken before the load makes the wait succeed only on a new event: with 2 BusyEnd
    // already recorded, it waits for a third.
    const int before = view.Count(QStringLiteral("BusyEnd"));
    ASSERT_TRUE(manager->LoadStore());
    ASSERT_TRUE(view.WaitFor(QStringLiteral("BusyEnd"), before + 1));
    WaitCheckComplete();
}

// Polls in 1 ms steps up to 5000 times, so a check that never finishes fails after about five
// seconds instead of hanging.
void StoreFixture::WaitCheckComplete() {
    // The flag is set right after the last listener call of the check.
    for (int i = 0; i < 5000 && !manager->CheckComplete(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(manager->CheckComplete());
}

bool StoreFixture::Merge(const QStringList& entries) {
    return manager->MergeCatalogue(QStringLiteral("<Firmwares>") + entries.join(QString()) +
                                   QStringLiteral("</Firmwares>"));
}

// Returns nullptr if the series is missing or the index is past its records. The pointer refers
// into snapshot_, so it stays valid only until the next Record call.
const FirmwareRecord* StoreFixture::Record(const QString& series, int index) {
    snapshot_ = manager->Series();
    for (const FirmwareSeries& s : snapshot_)
        if (s.Name == series)
            return index < static_cast<int>(s.Records.size()) ? &s.Records[size_t(index)] : nullptr;
    return nullptr;
}

QString StoreFixture::StoreLine(const QString& series, int checked, const QString& product,
                                const QString& model, const QString& hw, const QString& fw,
                                const QString& file, const QString& md5, int size) {
    return QStringLiteral(
               "<Firmware Series=\"%1\" Checked=\"%2\" ProductName=\"%3\" Model=\"%4\" "
               "HWVer=\"%5\" FWVer=\"%6\" Filename=\"%7\" MD5=\"%8\" Size=\"%9\"/>")
        .arg(series, QString::number(checked), product, model, hw, fw, file, md5,
             QString::number(size));
}

QString StoreFixture::Entry(const QString& series, const QString& product, const QString& model,
                            const QString& hw, const QString& fw, const QString& file,
                            const QString& md5, int size) {
    // Same attributes as StoreLine without Checked, for the catalogue text that Merge wraps.
    return QStringLiteral(
               "<Firmware Series=\"%1\" ProductName=\"%2\" Model=\"%3\" HWVer=\"%4\" "
               "FWVer=\"%5\" Filename=\"%6\" MD5=\"%7\" Size=\"%8\"/>")
        .arg(series, product, model, hw, fw, file, md5, QString::number(size));
}
