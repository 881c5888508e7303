#include <gtest/gtest.h>

#include <cstring>

#include "discovery/Base64.h"
#include "discovery/BroadcastWire.h"
#include "discovery/CQVBroadcastSearch.h"
#include "discovery/CameraRecord.h"

namespace {

using namespace BroadcastWire;

TEST(BroadcastWire, RequestIsTheDocumented29Bytes) {
    char buffer[1024];
    std::memset(buffer, 'x', sizeof buffer);
    ASSERT_EQ(BuildRequest(buffer, sizeof buffer), 29);
    EXPECT_EQ(QByteArray(buffer, 28), QByteArray("qZabnruQjYqF09/Pz9PfwMDAwA=="));
    EXPECT_EQ(buffer[28], '\0');
    EXPECT_EQ(BuildRequest(buffer, 28), 0);  // no room for the zero byte
}

TEST(BroadcastWire, Base64DecodingRules) {
    struct Case {
        const char* text;
        const char* bytes;
    } cases[] = {
        {"QUJD", "ABC"},      {"QUI=", "AB"},
        {"QQ==", "A"},        {"QUJDRA", "ABCD"},  // a final group of two characters gives one byte
        {"QUJDREU", "ABCDE"}, {"Q", ""},           // a single character gives nothing
        {"QUJD=QUJD", "ABC"},                      // stops at the first "="
        {"QU!JD", "A"},  // and at the first character outside the alphabet
        {"QU\nJD", "A"},      {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        unsigned char out[16] = {};
        const int n = Base64Decode(c.text, static_cast<int>(std::strlen(c.text)), out, sizeof out);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(out), n), QByteArray(c.bytes));
    }
    unsigned char small[4] = {};
    EXPECT_EQ(Base64Decode("QUJDREVGR0g=", 12, small, sizeof small), 4);  // never past capacity
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(small), 4), QByteArray("ABCD"));
    EXPECT_EQ(Base64Encode("ABCDE"), QByteArray("QUJDREU="));
}

TEST(BroadcastWire, DecodeReplyCutsAtZeroAndAt255Bytes) {
    char text[REPLY_TEXT_BYTES];
    QByteArray datagram = Encode("VidaDoruz,01,EQN-280R");
    EXPECT_EQ(
        DecodeReply(datagram.constData(), static_cast<int>(datagram.size()), text, sizeof text),
        21);
    EXPECT_STREQ(text, "VidaDoruz,01,EQN-280R");
    EXPECT_TRUE(HasSignature(text));

    // a zero byte inside the text ends it
    datagram = Encode(QByteArray("VidaDoruz,A") + char(0) + "B");
    DecodeReply(datagram.constData(), static_cast<int>(datagram.size()), text, sizeof text);
    EXPECT_STREQ(text, "VidaDoruz,A");

    datagram = Encode("VidaDoruz," + QByteArray(400, 'n'));
    EXPECT_EQ(
        DecodeReply(datagram.constData(), static_cast<int>(datagram.size()), text, sizeof text),
        255);

    // no zero byte inside the given length: only that length is read
    const QByteArray unterminated = Encode("VidaDoruz").chopped(1);
    EXPECT_EQ(DecodeReply(unterminated.constData(), 8, text, sizeof text), 6);
    EXPECT_FALSE(HasSignature(text));
}

TEST(BroadcastWire, FieldChecks) {
    struct Case {
        const char* text;
        bool ipv4;
        bool port;
        bool mac;
    } cases[] = {
        {"10.0.0.5", true, true, false},
        {"300.1.1.1", false, true, false},
        {"256.0.0.1", false, true, false},
        {"99999999999.1.1.1", false, false, false},
        {" 10.1.1.1", true, true, false},
        {"1.2.3", false, true, false},   // only two dots
        {"1.2.3.", true, true, false},   // three parts; the rest is not examined
        {"a.b.c.d", true, true, false},  // no digits count as 0
        {"80", false, true, false},
        {" 80", false, true, false},
        {"65535", false, true, false},
        {"65536", false, false, false},
        {"70000", false, false, false},
        {"00:11:22:33:44:55", false, true, true},
        {"00:11:22:33:44", false, true, false},
        {":::::", false, true, false},
        {"00-11-22-33-44-aa", false, true, true},
        {"0011223344aa", false, false, true},
        {"00:11:22:33:44:5g", false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LooksLikeIpv4(QString::fromLatin1(c.text)), c.ipv4);
        EXPECT_EQ(IsPortNumber(QString::fromLatin1(c.text)), c.port);
        EXPECT_EQ(LooksLikeMac(QString::fromLatin1(c.text)), c.mac);
    }
}

const char* const GOOD =
    "VidaDoruz,01,EQN-280R-Z30,SD,Dome,10.0.0.5,80,255.255.0.0,0.0.0.0,0.0.0.0,00:11:22:33:44:55,x";

TEST(BroadcastWire, SpeedDomeReplyBuildsTheRecord) {
    CameraRecord record;
    ASSERT_EQ(BuildRecord(GOOD, record), Verdict::Candidate);
    EXPECT_EQ(record.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(record.name, QStringLiteral("Dome"));
    EXPECT_EQ(record.model, QStringLiteral("EQN-280R-Z30"));
    EXPECT_EQ(record.announcedModel, QStringLiteral("EQN-280R-Z30"));
    EXPECT_EQ(record.macAddress, QStringLiteral("00:11:22:33:44:55"));
    EXPECT_EQ(record.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(record.httpPort, 80);
    EXPECT_FALSE(record.useHttps);
}

struct RecordCase {
    const char* reply;
    Verdict verdict;
    const char* host;
    int port;
    const char* mac;
    const char* name;
};

TEST(BroadcastWire, FailedChecksShiftTheFields) {
    const RecordCase cases[] = {
        // 300.1.1.1 fails the address check: the next item becomes the address
        {"VidaDoruz,01,EQN-280R,SD,Dome,300.1.1.1,10.0.0.6,81,255.0.0.0,0.0.0.0,0.0.0.0,00:11:22:"
         "33:44:56",
         Verdict::Candidate, "10.0.0.6", 81, "00:11:22:33:44:56", "Dome"},
        // 70000 fails the port check: 82 is taken
        {"VidaDoruz,01,EQN-280R,SD,Dome,10.0.0.7,70000,82,255.0.0.0,0.0.0.0,0.0.0.0,00:11:22:33:44:"
         "57",
         Verdict::Candidate, "10.0.0.7", 82, "00:11:22:33:44:57", "Dome"},
        // " 80" passes with its blank
        {"VidaDoruz,01,EQN-280R,SD,Dome,10.0.0.8, 80,255.0.0.0,0.0.0.0,0.0.0.0,00:11:22:33:44:58",
         Verdict::Candidate, "10.0.0.8", 80, "00:11:22:33:44:58", "Dome"},
        // no item passes the address check: no address, no report
        {"VidaDoruz,01,EQN-280R,SD,Dome,host,80", Verdict::Drop, "", 80, "", "Dome"},
        // an empty device name takes the model name
        {"VidaDoruz,01,EQN-280R,SD,,10.0.0.9,80,1.1.1.1,x,y,00:11:22:33:44:59", Verdict::Candidate,
         "10.0.0.9", 80, "00:11:22:33:44:59", "EQN-280R"},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.reply);
        CameraRecord record;
        EXPECT_EQ(BuildRecord(c.reply, record), c.verdict);
        EXPECT_EQ(record.host, QString::fromLatin1(c.host));
        EXPECT_EQ(record.httpPort, c.port);
        EXPECT_EQ(record.macAddress, QString::fromLatin1(c.mac));
        EXPECT_EQ(record.name, QString::fromLatin1(c.name));
    }
}

TEST(BroadcastWire, RepliesThatAreNeverReported) {
    const char* const replies[] = {
        "VidaDoruz",                                        // fewer than two items
        "VidaDoruz,01,EQN-280R,EQN-280R,Dome,10.0.0.5,80",  // field 1 is the dome
        "VidaDoruz,01,eqn-280r nvr,SD,Dome,10.0.0.5,80",    // "nvr" in lower case
        "VidaDoruz,01,EQN-280R,SD,Dome,,80",                // empty address
        "VidaDoruz,01,EQN-280R,SD,Dome,10.0.0.5,80",        // no MAC address: no key
        "VidaDoruz,01,EQN-280R,SD,Dome,10.0.0.5,80,1.1.1.1,x,y,::::::",  // nor is this one
    };
    for (const char* reply : replies) {
        SCOPED_TRACE(reply);
        CameraRecord record;
        EXPECT_EQ(BuildRecord(reply, record), Verdict::Drop);
    }
    // Not a speed dome: the record passes the protocol checks but carries no maker name, so the
    // maker filter drops it.
    CameraRecord other;
    EXPECT_EQ(BuildRecord("VidaDoruz,01,QC-3120,SD,Cam,10.0.0.5,80,1.1.1.1,x,y,00-11-22-33-44-5a",
                          other),
              Verdict::Candidate);
    EXPECT_EQ(other.macAddress, QStringLiteral("00:11:22:33:44:5A"));
    EXPECT_TRUE(other.manufacturer.isEmpty());
    EXPECT_EQ(other.model, QStringLiteral("QC-3120"));
}

TEST(BroadcastWire, LongItemsAreCutToTheirFieldWidth) {
    const QString longName = QString(40, QChar(0xE9));  // 80 UTF-8 bytes
    const QString reply = QStringLiteral("VidaDoruz,01,EQN-280R,SD,") + longName +
                          QStringLiteral(",10.0.0.5,80,1.1.1.1,a,b,") + QString(30, u' ') +
                          QStringLiteral("00:11:22:33:44:55");
    Fields fields;
    ASSERT_TRUE(ParseFields(reply, fields));
    EXPECT_EQ(fields.value[2].size(), 30);  // 31 bytes allowed, cut at a character boundary
    EXPECT_EQ(QString::fromUtf8(fields.value[2]), QString(15, QChar(0xE9)));
    EXPECT_EQ(fields.value[8].size(), 23);
    for (int f = 0; f < FIELD_COUNT; ++f) EXPECT_LT(fields.value[f].size(), FIELD_WIDTHS[f]);
}

TEST(BroadcastWire, CheckReplyAcceptsOnlyTheSignature) {
    CQVBroadcastSearch search;
    ReplyBuffer reply;
    QByteArray datagram = Encode(GOOD);
    EXPECT_TRUE(search.CheckReply(datagram.constData(), static_cast<int>(datagram.size()), reply));
    EXPECT_STREQ(reply.bytes.data(), GOOD);
    datagram = Encode("VidaDoru,01");
    EXPECT_FALSE(search.CheckReply(datagram.constData(), static_cast<int>(datagram.size()), reply));
    char request[64];
    const int length = search.BuildRequest(LocalAdapter{}, request, sizeof request);
    EXPECT_TRUE(search.CheckReply(request, length, reply));  // our own request carries it too
}

}  // namespace
