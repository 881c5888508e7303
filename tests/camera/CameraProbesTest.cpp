// The CGI probes against simulated cameras on 127.0.0.1 (camsim --http-only).
#include <gtest/gtest.h>

#include "CamsimProcess.h"
#include "discovery/CameraProbes.h"
#include "discovery/CameraRecord.h"
#include "net/CameraRequests.h"
#include "net/HttpRequests.h"
#include "net/ResultCodes.h"

namespace {

// Inserts an empty "answers" array, replacing any the caller gave, into this by-value copy of the
// fields before LoopbackCamera builds the camera for this name.
QJsonObject Camera(const QString& mac, QJsonObject fields) {
    fields.insert("answers", QJsonArray{});
    return LoopbackCamera(mac, fields);
}

// One camsim fleet serves every test in the suite: SetUpTestSuite starts it once, each test builds
// records against it by camera name, and TearDownTestSuite frees it.
class CameraProbesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // HttpInitialize runs before the fleet starts and before any probe in the suite sends a
        // request.
        HttpInitialize();
        // Eleven cameras, each named by its first argument, which doubles as the MAC address.
        // "dome" ends lines with CR LF, "endless" streams both configuration answers without end,
        // and only "https" is served over TLS with Digest authentication.
        const QJsonArray fleet{
            Camera("dome", {{"modelName", "EQN-280R"},
                            {"brandModel", "EQN-280R-Z30"},
                            {"firmwareVersion", "gk1.2.3NSA"},
                            {"lineEnd", "\r\n"}}),
            Camera("cgi",
                   {{"modelName", "QC-3120"}, {"hardwareVersion", "V2"}, {"auth", "digest"}}),
            Camera("dump",
                   {{"modelName", "QC-3120"}, {"hardwareVersion", "V3"}, {"config", "dump"}}),
            Camera(
                "none74",
                {{"modelName", "Quorvane-74xR"}, {"productName", "KX-740R"}, {"config", "none"}}),
            Camera("none", {{"modelName", "QC-1"}, {"config", "none"}}),
            Camera("cgi74", {{"modelName", "Quorvane-36xK"},
                             {"productName", "KX-360K"},
                             {"hardwareVersion", "V4"},
                             {"systemGT", false}}),
            Camera("gm", {{"cpuinfo", "Processor\t: Faraday FA626TE gm8180 rev 1"},
                          {"productName", "factory-name"},
                          {"nvramProductName", "GM-Name"}}),
            Camera("faraday", {{"cpuinfo", "Processor\t: Faraday FA526 rev 1"},
                               {"productName", "factory-name"},
                               {"nvramProductName", "GM-Name"}}),
            Camera("nobrand", {{"brandModel", ""}}),
            Camera("endless", {{"modelName", "QC-3120"},
                               {"hardwareVersion", "V2"},
                               {"config", "dump"},
                               {"faults", QJsonArray{"endless=/cgi-bin/ConfigFile.cgi",
                                                     "endless=/configfile.dump"}}}),
            Camera("https",
                   {{"scheme", "https"}, {"auth", "digest"}, {"firmwareVersion", "2.4.1"}}),
        };
        // camsim_ is handed over to be filled in; the fixture owns what it ends up pointing to and
        // deletes it in TearDownTestSuite.
        StartLoopbackFleet(fleet, camsim_);
    }
    static void TearDownTestSuite() {
        delete camsim_;
        // Cleared after the delete so the static pointer does not dangle once the suite is over.
        camsim_ = nullptr;
    }

    // A record as discovery would hand it over: address, port and the camsim credentials.
    static CameraRecord RecordOf(const QString& mac, const QString& announcedModel = {}) {
        CameraRecord record;
        record.macAddress = mac;
        record.host = QStringLiteral("127.0.0.1");
        record.announcedModel = announcedModel;
        record.userName = QStringLiteral("admin");
        record.password = QStringLiteral("tovqe");
        // HTTPS is switched on only for the camera named "https", and only when camsim reports a
        // positive HTTPS port for it; the HTTP port below is set in every case, so that record
        // carries both ports.
        if (camsim_->HttpsPort(mac) > 0 && mac == QStringLiteral("https")) {
            record.useHttps = true;
            record.httpsPort = camsim_->HttpsPort(mac);
        }
        record.httpPort = camsim_->HttpPort(mac);
        return record;
    }

    // Shared by all tests of the suite; it is null before SetUpTestSuite and after
    // TearDownTestSuite.
    static CamsimProcess* camsim_;
};

CamsimProcess* CameraProbesTest::camsim_ = nullptr;

// "dome" answers with CR LF, and the value runs only to the line feed, so the carriage return
// stays in the model. An empty hardware version becomes V1, the model is also stored in the
// record, and the answer marks the CGI reachable.
TEST_F(CameraProbesTest, BrandModelKeepsTheCarriageReturnAndDefaultsTheHardwareVersion) {
    CameraRecord record = RecordOf("dome", "EQN-280R");
    QString hardware, model;
    EXPECT_EQ(QueryBrandModel(HttpCameraRequests(), record, hardware, model), HTTP_OK);
    EXPECT_EQ(model, QStringLiteral("EQN-280R-Z30\r"));
    EXPECT_EQ(record.model, model);
    EXPECT_EQ(hardware, QStringLiteral("V1"));
    EXPECT_TRUE(record.cgiReachable);

    hardware = QStringLiteral("V7");  // a known hardware version stays
    EXPECT_EQ(QueryBrandModel(HttpCameraRequests(), record, hardware, model), HTTP_OK);
    EXPECT_EQ(hardware, QStringLiteral("V7"));
}

// The camera answers but yields no usable brand model: the result is HTTP_FAILED and the caller's
// model stays, yet the hardware still defaults to V1 and the record counts as reachable.
TEST_F(CameraProbesTest, BrandModelWithoutTheKeyFailsButCountsAsReachable) {
    CameraRecord record = RecordOf("nobrand");
    QString hardware, model = QStringLiteral("kept");
    EXPECT_EQ(QueryBrandModel(HttpCameraRequests(), record, hardware, model), HTTP_FAILED);
    EXPECT_EQ(model, QStringLiteral("kept"));
    EXPECT_EQ(hardware, QStringLiteral("V1"));
    EXPECT_TRUE(record.cgiReachable);

    // A refused login changes less than a failed parse: the hardware stays empty (no V1 default)
    // and cgiReachable stays false.
    CameraRecord refused = RecordOf("dome");
    refused.password = QStringLiteral("wrong");
    hardware.clear();
    EXPECT_EQ(QueryBrandModel(HttpCameraRequests(), refused, hardware, model), HTTP_UNAUTHORIZED);
    EXPECT_TRUE(hardware.isEmpty());
    EXPECT_FALSE(refused.cgiReachable);
}

// One row per camera: the announced model given to the record, then the expected return code,
// hardware version and model after QueryHardwareVersion.
struct HardwareCase {
    const char* mac;
    const char* announcedModel;
    int result;
    const char* hardware;
    const char* model;
};

TEST_F(CameraProbesTest, HardwareVersionTable) {
    const HardwareCase cases[] = {
        // ConfigFile.cgi answers (Digest credentials)
        {"cgi", "KX-740R", HTTP_OK, "V2", "KX-740R"},
        // ConfigFile.cgi refused, configfile.dump answers
        {"dump", "QC-3120", HTTP_OK, "V3", "QC-3120"},
        // neither: V1 and the code of the second fetch
        {"none", "QC-1", HTTP_NOT_FOUND, "V1", "QC-1"},
        // neither, 74xR family: the systemGT post runs and its result replaces that code
        {"none74", "Quorvane-74xR", HTTP_OK, "V1", "KX-740R"},
        // 36xK family on a camera without systemGT.cgi: the post's code, the model unknown
        {"cgi74", "Quorvane-36xK", HTTP_NOT_FOUND, "V4", ""},
    };
    // Each row starts from a fresh record. In these rows the model output repeats the announced
    // model, except for the 74xR and 36xK families, where it comes from the systemGT post and is
    // empty when that post is not found. Every row expects cgiReachable, even HTTP_NOT_FOUND,
    // because the camera did answer.
    for (const HardwareCase& c : cases) {
        SCOPED_TRACE(c.mac);
        CameraRecord record = RecordOf(c.mac, c.announcedModel);
        QString hardware, model;
        EXPECT_EQ(QueryHardwareVersion(HttpCameraRequests(), record, hardware, model), c.result);
        EXPECT_EQ(hardware, QString::fromLatin1(c.hardware));
        EXPECT_EQ(model, QString::fromLatin1(c.model));
        EXPECT_TRUE(record.cgiReachable);
    }
}

TEST_F(CameraProbesTest, EndlessConfigurationAnswerIsCutOffAtTheCap) {
    CameraRecord record = RecordOf("endless", "QC-3120");
    QString hardware, model;
    // Refused by size (not ended by the time-out) on both the CGI and the dump.
    EXPECT_EQ(QueryHardwareVersion(HttpCameraRequests(), record, hardware, model), HTTP_FAILED);
    // The camera answered before being cut off, so the V1 default and the reachable flag still
    // apply despite HTTP_FAILED.
    EXPECT_EQ(hardware, QStringLiteral("V1"));
    EXPECT_TRUE(record.cgiReachable);
}

// With nothing listening, no output is touched: no V1 default, no model, record.model empty and
// cgiReachable false.
TEST_F(CameraProbesTest, HardwareVersionOfAnUnreachableCameraChangesNothing) {
    CameraRecord record = RecordOf("cgi", "KX-740R");
    record.httpPort = 1;  // nothing listens there
    QString hardware, model;
    EXPECT_EQ(QueryHardwareVersion(HttpCameraRequests(), record, hardware, model),
              HTTP_CANNOT_CONNECT);
    EXPECT_TRUE(hardware.isEmpty());
    EXPECT_TRUE(model.isEmpty());
    EXPECT_FALSE(record.cgiReachable);
    EXPECT_TRUE(record.model.isEmpty());
}

TEST_F(CameraProbesTest, ProductNameFollowsTheProcessor) {
    struct Case {
        const char* mac;
        int result;
        const char* name;
    } cases[] = {
        {"gm", HTTP_OK, "GM-Name"},            // "gm8180" in lower case: the nvram form
        {"faraday", HTTP_OK, "factory-name"},  // another Faraday processor: factory_def
        {"none74", HTTP_OK, "KX-740R"},        // no Faraday line at all: factory_def
        {"cgi74", HTTP_NOT_FOUND, ""},         // no systemGT.cgi: empty output, the post's code
    };
    // The name starts as "unchanged" so each row shows it is overwritten, including the "cgi74"
    // row, where the failing post leaves it empty.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mac);
        CameraRecord record = RecordOf(c.mac);
        QString name = QStringLiteral("unchanged");
        EXPECT_EQ(QueryProductName(HttpCameraRequests(), record, name), c.result);
        EXPECT_EQ(name, QString::fromLatin1(c.name));
    }
}

TEST_F(CameraProbesTest, CheckLoginWritesCredentialsOnlyWhenAccepted) {
    // The credentials are cleared first, so any that appear afterwards can only have been written
    // by CheckLogin.
    CameraRecord record = RecordOf("https");
    record.userName.clear();
    record.password.clear();
    EXPECT_EQ(CheckLogin(HttpCameraRequests(), record, "admin", "wrong"), HTTP_UNAUTHORIZED);
    EXPECT_TRUE(record.userName.isEmpty());
    EXPECT_TRUE(record.password.isEmpty());
    // A refused login leaves the stored credentials as they were and clears the reachable flag.
    EXPECT_FALSE(record.cgiReachable);

    // self-signed certificate, Digest credentials
    EXPECT_EQ(CheckLogin(HttpCameraRequests(), record, "admin", "tovqe"), HTTP_OK);
    EXPECT_EQ(record.userName, QStringLiteral("admin"));
    EXPECT_EQ(record.password, QStringLiteral("tovqe"));
    EXPECT_TRUE(record.cgiReachable);

    EXPECT_EQ(CheckLogin(HttpCameraRequests(), record, "admin", "wrong"), HTTP_UNAUTHORIZED);
    EXPECT_FALSE(record.cgiReachable);
    EXPECT_EQ(record.password, QStringLiteral("tovqe"));  // never cleared
}

// QueryFirmwareProperties takes the credentials as arguments. On success it stores the password
// and the firmware version read from the camera; on refusal it leaves both fields and clears
// cgiReachable.
TEST_F(CameraProbesTest, FirmwarePropertiesReadTheVersion) {
    CameraRecord record = RecordOf("https");
    record.userName.clear();
    record.password.clear();
    EXPECT_EQ(QueryFirmwareProperties(HttpCameraRequests(), record, "admin", "tovqe"), HTTP_OK);
    EXPECT_EQ(record.firmwareVersion, QStringLiteral("2.4.1"));
    EXPECT_EQ(record.password, QStringLiteral("tovqe"));
    EXPECT_TRUE(record.cgiReachable);

    CameraRecord refused = RecordOf("dome");
    // A preset value, so a refused request can be seen not to overwrite it.
    refused.firmwareVersion = QStringLiteral("old");
    EXPECT_EQ(QueryFirmwareProperties(HttpCameraRequests(), refused, "admin", "nope"),
              HTTP_UNAUTHORIZED);
    EXPECT_EQ(refused.firmwareVersion, QStringLiteral("old"));
    EXPECT_EQ(refused.password, QStringLiteral("tovqe"));
    EXPECT_FALSE(refused.cgiReachable);
}

// FindKeyValue returns the text after the key up to the next line feed, so a carriage return stays
// in the value. A key with no line feed after it is reported found with an empty value; a missing
// key is reported not found.
TEST(FindKeyValue, ValueRunsToTheLineFeed) {
    struct Case {
        const char* body;
        bool found;
        const char* value;
    } cases[] = {
        {"a=1\nkey=value\nb=2\n", true, "value"},
        {"key=value\r\n", true, "value\r"},
        {"key=value", true, ""},  // no line feed follows
        {"key=\n", true, ""},
        {"other=1\n", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        QString value;
        EXPECT_EQ(FindKeyValue(QString::fromLatin1(c.body), QStringLiteral("key="), value),
                  c.found);
        EXPECT_EQ(value, QString::fromLatin1(c.value));
    }
}

}  // namespace
