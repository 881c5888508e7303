// The addresses named with --address and --address-file, checked before anything is sent.
#include <gtest/gtest.h>

#include <QFile>

#include "cli/AddressList.h"
#include "support/TempDir.h"

namespace {

// The return code, the addresses and the error text of one ReadAddressList call, kept together.
struct Read {
    bool ok = false;
    QList<CameraAddress> addresses;
    QString error;
};

// A null fileText means no file: the path stays empty and is passed on as such. Otherwise the text
// is written to a file and its path is reported through filePath.
Read ReadList(const QStringList& values, const QString& fileText = QString(),
              QString* filePath = nullptr) {
    // Static, so every call in the test binary shares one folder and overwrites the same
    // addresses.txt.
    static TempDir folder;
    QString path;
    if (!fileText.isNull()) {
        path = folder.File(QStringLiteral("addresses.txt"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(fileText.toUtf8());
    }
    if (filePath) *filePath = path;
    Read read;
    read.ok = ReadAddressList(values, path, read.addresses, read.error);
    return read;
}

TEST(AddressListTest, OptionsAndFileLinesTogether) {
    const Read read =
        ReadList({"10.0.1.5,10.0.1.6:8080", "https://10.0.2.1"},
                 "# cameras behind the router\n\n  10.0.3.1-3  \n10.0.1.5\n10.0.4.0/30\r\n");
    ASSERT_TRUE(read.ok) << read.error.toStdString();
    QStringList texts;
    for (const CameraAddress& address : read.addresses) texts.append(address.Text());
    // A repeated address is asked once.
    EXPECT_EQ(texts, (QStringList{"10.0.1.5", "10.0.1.6:8080", "https://10.0.2.1", "10.0.3.1",
                                  "10.0.3.2", "10.0.3.3", "10.0.4.1", "10.0.4.2"}));
}

// Option errors name --address; file errors start with the file path and give the line number. In
// every case no address is returned.
TEST(AddressListTest, RefusalsNameTheEntryAndTheLine) {
    QString path;
    struct Case {
        QStringList values;
        QString file;
        QString error;
    } cases[] = {
        {{"10.0.1.5", "127.0.0.1"}, {}, "--address: \"127.0.0.1\" is a loopback address"},
        {{"239.255.255.250"}, {}, "is a multicast address"},
        {{"10.0.1.1,255.255.255.255"}, {}, "is the broadcast address"},
        {{"0.0.0.0:80"}, {}, "is the unspecified address"},
        {{"10.0.1.1:http"}, {}, "\"10.0.1.1:http\" is not an address"},
        {{}, "10.0.1.1\n# fine so far\n10.0.0.0/16\n", "line 3: \"10.0.0.0/16\" is a block wider than /22"},
        {{}, "10.0.1.1\n10.0.1.2\n\n10.0.1.300\n", "line 4: \"10.0.1.300\" is not an address"},
        // 1,022 + 2 + 1 addresses.
        {{"10.0.4.0/22", "10.0.9.1-2", "10.0.9.9"}, {}, "more than 1024 addresses"},
        {{}, "10.0.4.0/22\n10.0.9.1-3\n", "line 2: more than 1024 addresses"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error.toStdString());
        // An empty file text is passed as a null string, so ReadList writes no file for
        // option-only cases.
        const Read read = ReadList(c.values, c.file.isEmpty() ? QString() : c.file, &path);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.error.contains(c.error)) << read.error.toStdString();
        if (!c.file.isEmpty()) {
            EXPECT_TRUE(read.error.startsWith(path)) << read.error.toStdString();
        }
        // A refusal returns no addresses at all, not the ones read before the bad entry.
        EXPECT_TRUE(read.addresses.isEmpty());
    }
    // Exactly at the limit.
    const Read full = ReadList({"10.0.4.0/22", "10.0.9.1-2"});
    EXPECT_TRUE(full.ok) << full.error.toStdString();
    // The 1,022 addresses of the /22 block plus 2 from the range reach 1024 exactly, which is
    // accepted.
    EXPECT_EQ(full.addresses.size(), 1024);

    Read missing;
    // A file that cannot be opened is refused with its own message rather than being read as
    // empty.
    EXPECT_FALSE(ReadAddressList({}, QStringLiteral("/nonexistent/addresses.txt"),
                                 missing.addresses, missing.error));
    EXPECT_TRUE(missing.error.contains(QStringLiteral("cannot be read")));
}

}  // namespace
