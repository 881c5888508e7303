/*
 * Exercises the SSDP helpers and the UPnP search's filter directly, with no network. The M-SEARCH
 * builder, LOCATION extraction into a ReplyBuffer and MacFromUdn are checked against tables of
 * wire texts, and BuildRecord either turns a device description into a CameraRecord or drops it.
 * The Description helper writes one well-formed camera description that each test alters by a
 * single field or tag, so each case shows the one feature that decides its verdict.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "discovery/CQVUPnPSearch.h"
#include "discovery/CameraRecord.h"
#include "discovery/SsdpWire.h"

namespace {

using namespace SsdpWire;

TEST(SsdpWire, RequestsWithTheirZeroByte) {
    char buffer[1024];
    // The length counts the terminating zero: 97 characters of request plus the zero give 98.
    ASSERT_EQ(BuildRequest(0, buffer, sizeof buffer), 98);
    EXPECT_EQ(
        QByteArray(buffer, 98),
        QByteArray("M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:upnp:rootdevice\r\n"
                   "Man:\"ssdp:discover\"\r\nMX:3\r\n\r\n\0",
                   98));
    // The second search target makes a longer request: 129 characters plus the zero.
    ASSERT_EQ(BuildRequest(1, buffer, sizeof buffer), 130);
    EXPECT_NE(std::strstr(buffer, "ST:urn:schemas-wifialliance-org:device:WFADevice:1\r\n"),
              nullptr);
    EXPECT_EQ(buffer[129], '\0');
    // Only indexes 0 and 1 build a request, so 2 gives 0; a 97-byte buffer is one short of the 98
    // needed and gets 0 too, while exactly 98 is enough.
    EXPECT_EQ(BuildRequest(2, buffer, sizeof buffer), 0);
    EXPECT_EQ(BuildRequest(0, buffer, 97), 0);
    EXPECT_EQ(BuildRequest(0, buffer, 98), 98);
}

// Only "LOCATION:" and "Location:" are found; all lower case is not. The value starts two
// characters past the colon and ends at a CR or at the datagram's end, so a header with nothing
// after its colon is still found, with an empty value.
TEST(SsdpWire, LocationHeaderTable) {
    struct Case {
        const char* datagram;
        bool found;
        const char* location;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5/d.xml\r\nST: x\r\n\r\n", true,
         "http://10.0.0.5/d.xml"},
        {"HTTP/1.1 200 OK\r\nLocation: http://10.0.0.5/d.xml\r\n\r\n", true,
         "http://10.0.0.5/d.xml"},
        // no blank after the colon: the first character of the URL is lost
        {"HTTP/1.1 200 OK\r\nLOCATION:http://10.0.0.5/d.xml\r\n\r\n", true, "ttp://10.0.0.5/d.xml"},
        // both spellings: the upper-case header wins, wherever it stands
        {"HTTP/1.1 200 OK\r\nLOCATION: http://up/\r\nLocation: http://low/\r\n", true,
         "http://up/"},
        {"HTTP/1.1 200 OK\r\nlocation: http://10.0.0.5/d.xml\r\n", false, ""},
        {"HTTP/1.1 200 OK\r\nLOCATION: http://10.0.0.5/d.xml", true, "http://10.0.0.5/d.xml"},
        {"HTTP/1.1 200 OK\r\nLOCATION:", true, ""},
        {"NOTIFY * HTTP/1.1\r\n\r\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.datagram);
        ReplyBuffer reply;
        EXPECT_EQ(ExtractLocation(c.datagram, static_cast<int>(std::strlen(c.datagram)), reply),
                  c.found);
        if (c.found) {
            EXPECT_STREQ(reply.bytes.data(), c.location);
        }
    }
}

TEST(SsdpWire, LocationIsReadUpToTheFirstZeroAndMustFitTheBuffer) {
    ReplyBuffer reply;
    // The zero after the status line ends the text, so the header behind it is never seen.
    const char hidden[] = "HTTP/1.1 200 OK\r\n\0LOCATION: http://x/\r\n";
    EXPECT_FALSE(ExtractLocation(hidden, sizeof hidden - 1, reply));

    const QByteArray fits = "LOCATION: http://" + QByteArray(511 - 7, 'a') + "\r\n";
    EXPECT_TRUE(ExtractLocation(fits.constData(), static_cast<int>(fits.size()), reply));
    EXPECT_EQ(std::strlen(reply.bytes.data()), 511u);
    const QByteArray tooLong = "LOCATION: http://" + QByteArray(512 - 7, 'a') + "\r\n";
    EXPECT_FALSE(ExtractLocation(tooLong.constData(), static_cast<int>(tooLong.size()), reply));

    // the datagram is not zero-terminated within its length: nothing past it is read
    const char unterminated[] = {'L', 'O', 'C', 'A', 'T', 'I', 'O', 'N', ':', ' ', 'h'};
    // Eleven bytes with no zero among them: the value is the single "h" within them.
    EXPECT_TRUE(ExtractLocation(unterminated, sizeof unterminated, reply));
    EXPECT_STREQ(reply.bytes.data(), "h");
}

// The MAC is the text after the last non-empty part split at "-", cut into pairs joined by ":";
// letter case is kept as given.
TEST(SsdpWire, MacFromUdnTable) {
    struct Case {
        const char* udn;
        const char* mac;
    } cases[] = {
        {"uuid:camsim-0000-0a1b2c3d4e5f", "0a:1b:2c:3d:4e:5f"},
        {"uuid:Upnp-IPC-1_0-001122AABBCC", "00:11:22:AA:BB:CC"},
        {"uuid:x-12345", "12:34:5"},  // an odd last character stands alone
        {"A-B-", "B"},                // empty parts are skipped
        {"abcd", "ab:cd"},            // no "-": the whole text
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.udn);
        EXPECT_EQ(MacFromUdn(QString::fromLatin1(c.udn)), QString::fromLatin1(c.mac));
    }
}

// A complete camera description with modelNumber 1.2.3 and UDN uuid:a-b-0a1b2c3d4e5f; the
// presentation URL defaults to port 8080 on 10.0.0.5.
QString Description(const QString& friendlyName, const QString& manufacturer,
                    const QString& modelDescription, const QString& modelName,
                    const QString& presentationUrl = QStringLiteral("http://10.0.0.5:8080/")) {
    return QStringLiteral(
               "<root><device><friendlyName>%1</friendlyName><manufacturer>%2</manufacturer>"
               "<modelDescription>%3</modelDescription><modelName>%4</modelName>"
               "<modelNumber>1.2.3</modelNumber><UDN>uuid:a-b-0a1b2c3d4e5f</UDN>"
               "<presentationURL>%5</presentationURL></device></root>")
        .arg(friendlyName, manufacturer, modelDescription, modelName, presentationUrl);
}

TEST(SsdpWire, CameraDescriptionBuildsTheRecord) {
    CameraRecord record;
    ASSERT_EQ(BuildRecord(Description("Front door", "Quorvane", "IP camera", "QC-3120"), record),
              Verdict::Candidate);
    EXPECT_EQ(record.name, QStringLiteral("Front door"));
    EXPECT_EQ(record.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(record.announcedModel, QStringLiteral("QC-3120"));
    // The firmware comes from modelNumber, the MAC is upper case unlike MacFromUdn's, and host and
    // port are read from the presentation URL.
    EXPECT_EQ(record.firmwareVersion, QStringLiteral("1.2.3"));
    EXPECT_EQ(record.macAddress, QStringLiteral("0A:1B:2C:3D:4E:5F"));
    EXPECT_EQ(record.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(record.httpPort, 8080);
}

// A speed dome whose manufacturer and friendly name are empty gets Quorvane as maker and its model
// name as name.
TEST(SsdpWire, SpeedDomeWithEmptyManufacturerAndName) {
    CameraRecord record;
    ASSERT_EQ(BuildRecord(Description("", "", "Speed dome", "EQN-280R-Z30"), record),
              Verdict::Candidate);
    EXPECT_EQ(record.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(record.name, QStringLiteral("EQN-280R-Z30"));
}

// Router and recorder are found without regard to case, in either the description or the model;
// removing only the opening tag of UDN or friendlyName is enough to drop the description.
TEST(SsdpWire, DescriptionsThatAreDropped) {
    struct Case {
        const char* why;
        QString description;
    } cases[] = {
        {"router", Description("gw", "Quorvane", "Wireless ROUTER", "QR-1")},
        {"recorder by description", Description("rec", "Quorvane", "16ch nvr", "QN-16")},
        {"recorder by model", Description("rec", "Quorvane", "Recorder", "QN-NVR16")},
        {"relative presentation URL",
         Description("cam", "Quorvane", "IP camera", "QC-1", "/index.html")},
        {"empty presentation URL", Description("cam", "Quorvane", "IP camera", "QC-1", "")},
        {"no presentation URL",
         Description("cam", "Quorvane", "IP camera", "QC-1")
             .replace(QStringLiteral("presentationURL"), QStringLiteral("x"))},
        {"no UDN",
         Description("cam", "Quorvane", "IP camera", "QC-1").remove(QStringLiteral("<UDN>"))},
        {"no friendlyName", Description("cam", "Quorvane", "IP camera", "QC-1")
                                .remove(QStringLiteral("<friendlyName>"))},
        {"not a description", QStringLiteral("<html>404</html>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        CameraRecord record;
        EXPECT_EQ(BuildRecord(c.description, record), Verdict::Drop);
    }
}

// Without its closing tag modelNumber reads as empty, and the description is still a candidate.
TEST(SsdpWire, MissingClosingTagGivesAnEmptyValue) {
    CameraRecord record;
    QString description = Description("Cam", "Quorvane", "IP camera", "QC-1");
    description.remove(QStringLiteral("</modelNumber>"));
    ASSERT_EQ(BuildRecord(description, record), Verdict::Candidate);
    EXPECT_TRUE(record.firmwareVersion.isEmpty());
}

// "QUORVANE Systems" matches as well as "Quorvane", so neither case nor further words matter; an
// empty name never matches, and an empty filter entry matches nothing.
TEST(SearchFilter, MakerNameWithoutRegardToCase) {
    CQVUPnPSearch search;
    search.SetFilter({QStringLiteral("Quorvane")});
    EXPECT_TRUE(search.MatchesFilter(QStringLiteral("Quorvane")));
    EXPECT_TRUE(search.MatchesFilter(QStringLiteral("QUORVANE Systems")));
    EXPECT_FALSE(search.MatchesFilter(QStringLiteral("Acme")));
    EXPECT_FALSE(search.MatchesFilter(QString()));
    search.SetFilter({QString()});
    EXPECT_FALSE(search.MatchesFilter(QStringLiteral("anything")));
    EXPECT_EQ(search.GetName(), QStringLiteral("UPnP"));
    EXPECT_EQ(search.GetPassCount(), 2);
    EXPECT_EQ(search.GetRequestCount(), 2);
}

}  // namespace
