/*
 * Checks how address-list lines and single addresses are parsed into CameraAddress values, and
 * what ProbeCameraAddress does with whatever answers at an address. Parse turns a line into either
 * the space-joined texts of its addresses or an "error N" text, so success and failure compare as
 * one string. ScriptedCamera takes the network's place: it records every URL asked in order,
 * answers the description request from its fields, and answers each CGI with 200, except the
 * login, which gets loginResult. Probe wires it into ProbeCameraAddress with a maker check that
 * accepts only "Quorvane" and a login step using the factory credentials, so each test can check
 * both the outcome and the exact requests sent.
 */
#include <gtest/gtest.h>

#include "discovery/AddressProbe.h"
#include "discovery/CameraAddress.h"
#include "discovery/CameraCredentials.h"
#include "discovery/CameraRecord.h"
#include "discovery/DefaultLogin.h"
#include "net/CameraRequests.h"
#include "net/ResultCodes.h"

namespace {

// Texts of the addresses a line names, or the error.
QString Parse(const QString& line) {
    QList<CameraAddress> addresses;
    const AddressError error = ParseAddressLine(line, addresses);
    // The enum's number goes into the text, so two different errors never compare equal.
    if (error != AddressError::None) return QStringLiteral("error %1").arg(int(error));
    QStringList texts;
    for (const CameraAddress& address : addresses) texts.append(address.Text());
    return texts.join(u' ');
}

// Builds the same text that Parse returns on failure, so an expected error reads like an expected
// address list.
QString Error(AddressError error) { return QStringLiteral("error %1").arg(int(error)); }

TEST(CameraAddress, LinesOfAnAddressList) {
    struct Case {
        QString line;
        // Either the expected space-joined address texts or Error's text.
        QString parsed;
    } cases[] = {
        {"10.0.1.5", "10.0.1.5"},
        {" 10.0.1.5:8080 ", "10.0.1.5:8080"},
        {"http://10.0.1.5", "10.0.1.5"},
        {"https://10.0.1.5", "https://10.0.1.5"},
        {"HTTPS://10.0.1.5:8443/", "https://10.0.1.5:8443"},
        {"10.0.1.254-255", "10.0.1.254 10.0.1.255"},
        {"10.0.1.7-7", "10.0.1.7"},
        {"https://10.0.1.1-3:8443", "https://10.0.1.1:8443 https://10.0.1.2:8443 https://10.0.1.3:8443"},
        // A block leaves out its network and broadcast addresses, down to /30.
        {"10.0.1.9/30", "10.0.1.9 10.0.1.10"},
        {"10.0.1.8/31", "10.0.1.8 10.0.1.9"},
        {"10.0.1.8/32", "10.0.1.8"},
        {"10.0.1.0-", Error(AddressError::Malformed)},
        {"10.0.1.9-8", Error(AddressError::Malformed)},
        {"10.0.1.9-256", Error(AddressError::Malformed)},
        {"10.0.1", Error(AddressError::Malformed)},
        {"10.0.1.256", Error(AddressError::Malformed)},
        {"10.0.01.5", Error(AddressError::Malformed)},  // octal to some, decimal to others
        {"10.0.1.5:0", Error(AddressError::Malformed)},
        {"10.0.1.5:65536", Error(AddressError::Malformed)},
        {"10.0.1.5:", Error(AddressError::Malformed)},
        {"ftp://10.0.1.5", Error(AddressError::Malformed)},
        {"camera.example", Error(AddressError::Malformed)},
        {"10.0.1.0/33", Error(AddressError::Malformed)},
        {"", Error(AddressError::Malformed)},
        {"127.0.0.1", Error(AddressError::Loopback)},
        {"127.255.0.9:80", Error(AddressError::Loopback)},
        {"224.0.0.251", Error(AddressError::Multicast)},
        {"239.255.255.250", Error(AddressError::Multicast)},
        {"255.255.255.255", Error(AddressError::Broadcast)},
        {"0.0.0.0", Error(AddressError::Unspecified)},
        // A range or block that takes in a refused address is refused whole.
        {"126.255.255.254-255", "126.255.255.254 126.255.255.255"},
        {"127.0.0.0/30", Error(AddressError::Loopback)},
        {"224.0.0.0/30", Error(AddressError::Multicast)},
        {"255.255.255.254/31", Error(AddressError::Broadcast)},
        {"10.0.0.0/21", Error(AddressError::BlockTooLarge)},
        {"10.0.0.0/16", Error(AddressError::BlockTooLarge)},
    };
    for (const Case& c : cases) {
        // Names the failing line in the output, since one test covers every case.
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(Parse(c.line), c.parsed);
    }
    // A /22 holds 1024 addresses. Leaving out the network and broadcast addresses leaves 1022, and
    // counting the spaces plus one counts the texts.
    EXPECT_EQ(Parse("10.0.4.0/22").count(u' ') + 1, 1022);
}

TEST(CameraAddress, SingleAddressesReadBackTheirText) {
    for (const QString& text : {QStringLiteral("10.0.1.5"), QStringLiteral("10.0.1.5:8080"),
                                QStringLiteral("https://192.168.7.1"),
                                QStringLiteral("https://192.168.7.1:8443")}) {
        CameraAddress address;
        // Each text must parse, come back unchanged from Text(), and parse again to an equal
        // address.
        ASSERT_EQ(ParseCameraAddress(text, address), AddressError::None) << text.toStdString();
        EXPECT_EQ(address.Text(), text);
        CameraAddress again;
        ASSERT_EQ(ParseCameraAddress(address.Text(), again), AddressError::None);
        EXPECT_EQ(again, address);
    }
    CameraAddress address;
    // Ranges and blocks are accepted only by ParseAddressLine; the single-address parser calls
    // them malformed.
    EXPECT_EQ(ParseCameraAddress("10.0.1.1-5", address), AddressError::Malformed);
    EXPECT_EQ(ParseCameraAddress("10.0.1.0/24", address), AddressError::Malformed);
    // The https scheme does not exempt a loopback address.
    EXPECT_EQ(ParseCameraAddress("https://127.0.0.1", address), AddressError::Loopback);
}

// Answers the description request with `description` (or `descriptionResult`) and every CGI with
// 200 (the login with `loginResult`); records the URLs asked.
class ScriptedCamera : public CameraRequests {
public:
    // Not an override; it is reached only through the fetch lambda in Probe. It returns
    // descriptionResult whatever the description text is.
    int FetchDescription(const QString& url, QString& answer) {
        urls.append(QStringLiteral("GET ") + url);
        answer = description;
        return descriptionResult;
    }
    // Only the system.cgi "get" URL, the default login, answers loginResult. Every other GET gets
    // 200, and its answer text is left untouched.
    int Fetch(int, const QString&, const QString&, const QString& url, QString&, bool) override {
        urls.append(url);
        return url.endsWith(QLatin1String("/cgi-bin/system.cgi?action=get")) ? loginResult
                                                                              : HTTP_OK;
    }
    // The form is recorded with the URL, so a test can see what was posted. Every post gets 200
    // and the same product name.
    int PostForm(const QString&, const QString&, const QString& url, const QString& form, int,
                 QString& answer, bool) override {
        urls.append(url + u' ' + form);
        answer = QStringLiteral("product_name=QC-3120\n");
        return HTTP_OK;
    }
    QString description;
    int descriptionResult = HTTP_OK;
    int loginResult = HTTP_OK;  // of the default account's login
    // In the order asked; the description request is marked with "GET ".
    QStringList urls;
};

// The record's MAC address comes from the UDN here (02:77:10:00:01:01 is expected). Without the
// UDN the probe reports NotACamera. presentationURL names another host, so the test can show that
// the probed address wins.
QString Description(const QString& manufacturer) {
    return QStringLiteral(
               "<root><device><friendlyName>Lobby</friendlyName><manufacturer>%1</manufacturer>"
               "<modelDescription>Network Camera</modelDescription><modelName>QC-3120</modelName>"
               "<modelNumber>1.0.0</modelNumber><UDN>uuid:camsim-0000-027710000101</UDN>"
               "<presentationURL>http://192.168.0.20/</presentationURL></device></root>")
        .arg(manufacturer);
}

// The EXPECT only reports a parse failure; the probe still runs. The maker predicate matches
// "Quorvane" exactly, and the login step receives the record being built.
AddressProbeOutcome Probe(ScriptedCamera& camera, const QString& text, CameraRecord& record) {
    CameraAddress address;
    EXPECT_EQ(ParseCameraAddress(text, address), AddressError::None);
    return ProbeCameraAddress(
        [&camera](const QString& url, QString& text) { return camera.FetchDescription(url, text); },
        address, [](const QString& m) { return m == QLatin1String("Quorvane"); },
        [&camera](CameraRecord& found) {
            LogInWithDefaults(camera, found, FactoryCameraCredentials());
        },
        record);
}

TEST(AddressProbe, CameraOfTheMakerIsIdentifiedWhereItAnswered) {
    ScriptedCamera camera;
    camera.description = Description("Quorvane");
    CameraRecord record;
    ASSERT_EQ(Probe(camera, "https://10.0.1.5:8443", record), AddressProbeOutcome::Camera);
    // The description is asked at the given scheme, host and port.
    EXPECT_EQ(camera.urls.first(), QStringLiteral("GET https://10.0.1.5:8443/description.xml"));
    // The address given, not the one the description names, is where every request goes.
    for (const QString& url : camera.urls.mid(1))
        EXPECT_TRUE(url.startsWith(QStringLiteral("https://10.0.1.5:8443/"))) << url.toStdString();
    EXPECT_GT(camera.urls.size(), 1);
    EXPECT_EQ(record.macAddress, QStringLiteral("02:77:10:00:01:01"));
    EXPECT_EQ(record.host, QStringLiteral("10.0.1.5"));
    // The web URL keeps https and port 8443 from the address given.
    EXPECT_EQ(BuildWebUrl(record), QStringLiteral("https://10.0.1.5:8443"));
    EXPECT_EQ(record.firmwareVersion, QStringLiteral("1.0.0"));
    EXPECT_EQ(record.model, QStringLiteral("QC-3120"));
    EXPECT_TRUE(record.cgiReachable);
    // The default login that loginResult 200 accepted fills the user name.
    EXPECT_EQ(record.userName, QStringLiteral("admin"));
}

TEST(AddressProbe, NothingButTheDescriptionGoesToOtherDevices) {
    struct Case {
        QString description;
        int result;
        AddressProbeOutcome outcome;
    } cases[] = {
        {Description("Acme"), HTTP_OK, AddressProbeOutcome::NotACamera},
        {Description("Quorvane").remove(QStringLiteral("<UDN>")), HTTP_OK,
         AddressProbeOutcome::NotACamera},
        {QString(), HTTP_NOT_FOUND, AddressProbeOutcome::NotACamera},
        {QString(), HTTP_UNAUTHORIZED, AddressProbeOutcome::NotACamera},
        {QString(), HTTP_TIMEOUT, AddressProbeOutcome::NoAnswer},
        {QString(), HTTP_FAILED, AddressProbeOutcome::NoAnswer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ScriptedCamera device;
        device.description = c.description;
        device.descriptionResult = c.result;
        CameraRecord record;
        // A bare address means http on port 80, as the URL below shows.
        EXPECT_EQ(Probe(device, "10.0.1.6", record), c.outcome);
        // One request per case. A wrong maker, a missing UDN or an HTTP error stops everything
        // else. An HTTP error such as 404 or 401 still means something answered (NotACamera); a
        // timeout or failure is NoAnswer.
        EXPECT_EQ(device.urls,
                  QStringList{QStringLiteral("GET http://10.0.1.6:80/description.xml")});
    }
}

TEST(AddressProbe, RefusedDefaultLoginIsFollowedByNothingElse) {
    ScriptedCamera camera;
    camera.description = Description("Quorvane");
    camera.loginResult = HTTP_UNAUTHORIZED;
    CameraRecord record;
    // A refused login still counts as a camera; only the requests after it stop.
    ASSERT_EQ(Probe(camera, "10.0.1.7", record), AddressProbeOutcome::Camera);
    // Any further request would risk one more refused login counted against the camera.
    EXPECT_EQ(camera.urls,
              (QStringList{QStringLiteral("GET http://10.0.1.7:80/description.xml"),
                           QStringLiteral("http://10.0.1.7:80/cgi-bin/system.cgi?action=get")}));
    EXPECT_EQ(record.macAddress, QStringLiteral("02:77:10:00:01:01"));
    // Both values come from the description alone.
    EXPECT_EQ(record.announcedModel, QStringLiteral("QC-3120"));
}

}  // namespace
