/*
 * Tests the camera record helpers and CameraList through their public calls only. The helpers
 * cover URL parsing into host, scheme and ports, building the web endpoint and URL back from them,
 * and merging and resetting records. Report builds a record shaped like one discovery reply. The
 * list tests feed such records through AddOrUpdate and read them back with FindCamera. They check
 * which stored values survive a newer report, and what ResetSightings and RemoveCamera hide but
 * keep.
 */
#include <gtest/gtest.h>

#include "discovery/CameraList.h"
#include "discovery/CameraRecord.h"

namespace {

// One row of the URL table. The host and port fields are checked only when ok is true.
struct UrlCase {
    const char* url;
    bool ok;
    bool https;
    const char* host;
    int httpPort;
    int httpsPort;
};

TEST(CameraRecord, ParseCameraUrlTable) {
    const UrlCase cases[] = {
        {"https://10.0.0.5:8443/", true, true, "10.0.0.5", 80, 8443},
        {"http://10.0.0.5", true, false, "10.0.0.5", 80, 443},
        {"http://10.0.0.5:8080/index.html", true, false, "10.0.0.5", 8080, 443},
        {"http://10.0.0.5: 80", true, false, "10.0.0.5", 80, 443},  // blank before the digits
        {"http://10.0.0.5:8x", true, false, "10.0.0.5", 8, 443},    // leading digits only
        {"http://10.0.0.5:abc", true, false, "10.0.0.5", 0, 443},
        {"httpx://cam:5", true, false, "cam", 5, 443},  // starts with "http", is not "https"
        {"ftp://10.0.0.5:21", false, false, "", 0, 0},
        {"http://", false, false, "", 0, 0},      // a scheme and nothing else
        {"/index.html", false, false, "", 0, 0},  // relative presentation URL
        {"", false, false, "", 0, 0},
    };
    for (const UrlCase& c : cases) {
        SCOPED_TRACE(c.url);
        CameraRecord record;
        record.host = QStringLiteral("before");
        record.httpPort = 1;
        record.httpsPort = 2;
        EXPECT_EQ(ParseCameraUrl(record, QString::fromLatin1(c.url)), c.ok);
        // A rejected URL must not half-fill the record.
        if (!c.ok) {  // unchanged
            EXPECT_EQ(record.host, QStringLiteral("before"));
            EXPECT_EQ(record.httpPort, 1);
            EXPECT_EQ(record.httpsPort, 2);
            continue;
        }
        EXPECT_EQ(record.useHttps, c.https);
        EXPECT_EQ(record.host, QString::fromLatin1(c.host));
        EXPECT_EQ(record.httpPort, c.httpPort);
        EXPECT_EQ(record.httpsPort, c.httpsPort);
    }
}

// Clearing useHttps alone switches BuildWebUrl to http with the 80 the parse left in httpPort,
// without parsing again.
TEST(CameraRecord, EndpointAndWebUrlFollowTheScheme) {
    CameraRecord record;
    ASSERT_TRUE(ParseCameraUrl(record, QStringLiteral("https://10.0.0.5:8443/")));
    const WebEndpoint endpoint = GetWebEndpoint(record);
    EXPECT_EQ(endpoint.scheme, QStringLiteral("https"));
    EXPECT_EQ(endpoint.port, 8443);
    EXPECT_EQ(endpoint.host, QStringLiteral("10.0.0.5"));
    EXPECT_EQ(BuildWebUrl(record), QStringLiteral("https://10.0.0.5:8443"));
    record.useHttps = false;
    EXPECT_EQ(BuildWebUrl(record), QStringLiteral("http://10.0.0.5:80"));
}

// The merge keeps the target's selection and sighting count: false and 5 stay, not true and 9. The
// reset then sets selected back to true.
TEST(CameraRecord, MergeKeepsSelectionAndSightingsAndResetRestoresDefaults) {
    CameraRecord target;
    target.selected = false;
    target.sightings = 5;
    CameraRecord source;
    source.name = QStringLiteral("cam");
    source.password = QStringLiteral("p");
    source.cgiReachable = true;
    source.selected = true;
    source.sightings = 9;
    MergeRecord(target, source);
    EXPECT_EQ(target.name, QStringLiteral("cam"));
    EXPECT_EQ(target.password, QStringLiteral("p"));
    EXPECT_TRUE(target.cgiReachable);
    EXPECT_FALSE(target.selected);
    EXPECT_EQ(target.sightings, 5);

    ResetRecord(target);
    EXPECT_TRUE(target.name.isEmpty());
    EXPECT_EQ(target.httpPort, 80);
    EXPECT_EQ(target.httpsPort, 443);
    EXPECT_TRUE(target.selected);
    EXPECT_EQ(target.sightings, 0);
    EXPECT_FALSE(target.lastSeen.isValid());
}

// A non-empty password also gets the user name admin, so an empty password means no credentials.
CameraRecord Report(const char* mac, const char* password = "", const char* host = "10.0.0.1") {
    CameraRecord record;
    record.macAddress = QString::fromLatin1(mac);
    record.userName = *password ? QStringLiteral("admin") : QString();
    record.password = QString::fromLatin1(password);
    record.host = QString::fromLatin1(host);
    return record;
}

// The second report of aa adds no key, keeps aa before bb, raises the count to 2 and takes the
// newer host.
TEST(CameraList, RepeatedReportsCountSightingsAndListTheKeyOnce) {
    CameraList list;
    list.AddOrUpdate("aa", Report("aa"));
    list.AddOrUpdate("bb", Report("bb"));
    list.AddOrUpdate("aa", Report("aa", "", "10.0.0.9"));
    EXPECT_EQ(list.OrderKeys(), (QList<QString>{"aa", "bb"}));
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("aa", &stored));
    EXPECT_EQ(stored.sightings, 2);
    EXPECT_EQ(stored.host, QStringLiteral("10.0.0.9"));  // the newer report's address
    EXPECT_TRUE(stored.lastSeen.isValid());
    EXPECT_TRUE(stored.selected);  // a new camera is selected
}

// A stored password is not replaced by an empty one, an empty one is filled, and reachability set
// by WriteProbeResults survives a report saying false.
TEST(CameraList, StoredCredentialsAndReachabilitySurviveReports) {
    CameraList list;
    list.AddOrUpdate("aa", Report("aa", "secret"));
    list.AddOrUpdate("aa", Report("aa"));  // empty password: the stored one stays
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("aa", &stored));
    EXPECT_EQ(stored.password, QStringLiteral("secret"));
    EXPECT_EQ(stored.userName, QStringLiteral("admin"));

    list.AddOrUpdate("bb", Report("bb"));
    list.AddOrUpdate("bb", Report("bb", "new"));  // a password into an empty one is taken
    ASSERT_TRUE(list.FindCamera("bb", &stored));
    EXPECT_EQ(stored.password, QStringLiteral("new"));

    CameraRecord probed = stored;
    probed.cgiReachable = true;
    probed.model = QStringLiteral("KX-740R");
    ASSERT_TRUE(list.WriteProbeResults("bb", probed));
    CameraRecord unreachable = Report("bb", "new");
    unreachable.cgiReachable = false;
    list.AddOrUpdate("bb", unreachable);
    ASSERT_TRUE(list.FindCamera("bb", &stored));
    EXPECT_TRUE(stored.cgiReachable);  // kept from the stored record
}

// The record outlives ResetSightings, so the next report counts from 1 and brings back the typed
// credentials and the deselection.
TEST(CameraList, ResetSightingsHidesCamerasUntilTheyAreReportedAgain) {
    CameraList list;
    list.AddOrUpdate("aa", Report("aa", "secret"));
    list.SetCredentials("aa", "user", "typed", false);
    list.ResetSightings();
    EXPECT_FALSE(list.FindCamera("aa"));
    EXPECT_EQ(list.OrderCount(), 0);
    EXPECT_FALSE(list.IsSelected("aa"));  // the stored choice stays

    list.AddOrUpdate("aa", Report("aa"));
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("aa", &stored));
    EXPECT_EQ(stored.sightings, 1);
    EXPECT_EQ(stored.userName, QStringLiteral("user"));
    EXPECT_EQ(stored.password, QStringLiteral("typed"));
    EXPECT_FALSE(stored.selected);
}

// Deselecting bb leaves 2 of 3 selected. Removing cc drops the count to 1, so only listed cameras
// are counted.
TEST(CameraList, SelectionCountsAndUnknownKeys) {
    CameraList list;
    EXPECT_EQ(list.CountSelected(), 0);
    EXPECT_FALSE(list.IsSelected("nobody"));
    list.SetCredentials("nobody", "u", "p", true);  // ignored
    EXPECT_FALSE(list.FindCamera("nobody"));

    list.AddOrUpdate("aa", Report("aa"));
    list.AddOrUpdate("bb", Report("bb"));
    list.AddOrUpdate("cc", Report("cc"));
    list.SetCredentials("bb", "", "", false);
    EXPECT_EQ(list.CountSelected(), 2);
    list.RemoveCamera("cc");
    EXPECT_EQ(list.CountSelected(), 1);
}

// The selection and the password stay for the next report, which counts again from 1.
TEST(CameraList, RemoveCameraForgetsTheSightingsButKeepsTheRecord) {
    CameraList list;
    list.AddOrUpdate("aa", Report("aa", "secret"));
    list.AddOrUpdate("aa", Report("aa"));
    list.RemoveCamera("aa");
    EXPECT_FALSE(list.FindCamera("aa"));
    EXPECT_TRUE(list.IsSelected("aa"));
    list.AddOrUpdate("aa", Report("aa"));
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("aa", &stored));
    EXPECT_EQ(stored.sightings, 1);
    EXPECT_EQ(stored.password, QStringLiteral("secret"));
}

// The list compares keys exactly; discovery gives it normalised MAC addresses only (MacAddress.h).
TEST(CameraList, KeysAreComparedExactly) {
    CameraList list;
    list.AddOrUpdate("0a:1b:2c:3d:4e:5f", Report("0a:1b:2c:3d:4e:5f"));
    list.AddOrUpdate("0A:1B:2C:3D:4E:5F", Report("0A:1B:2C:3D:4E:5F"));
    EXPECT_EQ(list.OrderCount(), 2);
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("0a:1b:2c:3d:4e:5f", &stored));
    EXPECT_EQ(stored.sightings, 1);
}

// A sightingOnly report leaves the probed model, manufacturer, password and reachability alone.
// The host, firmware and count follow it, and the stored record is not marked sightingOnly.
TEST(CameraList, SightingWithoutLoginKeepsWhatTheProbesRead) {
    CameraList list;
    CameraRecord probed = Report("aa", "secret");
    probed.model = QStringLiteral("KX-740R");
    probed.announcedModel = QStringLiteral("KX-740R");
    probed.manufacturer = QStringLiteral("Quorvane");
    probed.firmwareVersion = QStringLiteral("1.0");
    probed.cgiReachable = true;
    list.AddOrUpdate("aa", probed);

    CameraRecord sighting = Report("aa", "", "10.0.0.2");
    sighting.announcedModel = QStringLiteral("Quorvane-74xR");
    sighting.firmwareVersion = QStringLiteral("2.0");
    sighting.sightingOnly = true;
    list.AddOrUpdate("aa", sighting);
    CameraRecord stored;
    ASSERT_TRUE(list.FindCamera("aa", &stored));
    EXPECT_EQ(stored.model, QStringLiteral("KX-740R"));
    EXPECT_EQ(stored.announcedModel, QStringLiteral("KX-740R"));
    EXPECT_EQ(stored.manufacturer, QStringLiteral("Quorvane"));
    EXPECT_EQ(stored.password, QStringLiteral("secret"));
    EXPECT_TRUE(stored.cgiReachable);
    EXPECT_FALSE(stored.sightingOnly);
    // Where it is and what its description says come from the sighting.
    EXPECT_EQ(stored.host, QStringLiteral("10.0.0.2"));
    EXPECT_EQ(stored.firmwareVersion, QStringLiteral("2.0"));
    EXPECT_EQ(stored.sightings, 2);
}

}  // namespace
