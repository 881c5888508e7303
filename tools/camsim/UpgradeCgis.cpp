/*
 * Simulates a camera's firmware upgrade and configuration restore over its CGIs. The upload
 * handlers check that the camera is online, optionally sleep and validate the multipart form.
 * InstallImage then parses the image header, records what arrived in the camera's key/value store
 * and hands the camera to the shared RebootScheduler, which takes it offline and later brings it
 * back with the image's version. The restore checks credentials itself and also reboots, http.cgi
 * reads and changes the plain-HTTP switch, and faults on the camera bend each step.
 */
#include "UpgradeCgis.h"

#include <httplib.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

#include "CameraState.h"
#include "CgiRegistry.h"
#include "HttpAuth.h"
#include "RebootScheduler.h"
#include "SimulatedImage.h"
#include "Simulation.h"
#include "UploadForms.h"

namespace camsim {
namespace {

constexpr int kDefaultRebootMs = 20000;

// What the upgrade CGIs share: the reboot thread and the restore's own credential check.
struct UpgradeSide {
    // One scheduler thread serves every camera's reboots. The object lives as long as the
    // registered handlers that share it.
    RebootScheduler reboots;
    HttpAuth restoreAuth;
};

void Answer(CgiContext& context, int status, const std::string& body) {
    context.response.status = status;
    context.response.set_content(body, "text/plain");
}

// Only the first value of a repeated fault counts. A missing fault gives the fallback, and a
// non-numeric one gives 0.
int FaultNumber(const CameraState& camera, const std::string& name, int fallback) {
    const auto values = camera.Faults().Values(name);
    return values.empty() ? fallback : std::atoi(values.front().c_str());
}

int Count(const CameraState& camera, const std::string& key) {
    return std::atoi(camera.Value(key, "0").c_str());
}

void AddCount(CameraState& camera, const std::string& key) {
    camera.SetValue(key, std::to_string(Count(camera, key) + 1));
}

// A value set through http.cgi wins; until then the "http-disabled" fault decides the default. Any
// stored value other than "1", such as an empty "enabled" parameter, counts as off.
bool HttpEnabled(const CameraState& camera) {
    return camera.Value("upgrade.http.enabled", camera.Faults().Has("http-disabled") ? "0" : "1") ==
           "1";
}

// A rebooting camera answers none of these.
bool Offline(CgiContext& context) {
    // Upload, announce, restore and http.cgi answer 503 while the camera reboots. The
    // upgrade-state view does not check and keeps answering.
    if (context.camera.Online()) return false;
    Answer(context, 503, "rebooting");
    return true;
}

// "never-back" keeps the camera away after its first reboot, "never-back-after=<n>" after its
// n-th one.
bool ComesBack(const CameraState& camera) {
    if (camera.Faults().Has("never-back")) return false;
    const int lastReboot = FaultNumber(camera, "never-back-after", 0);
    // The count read here is the one before the current reboot is counted. With
    // "never-back-after=2", the first reboot sees 0 and 1 < 2, so the camera comes back; the
    // second sees 1 and 2 < 2 fails, so it stays away. A value of 0 or below disables the fault.
    return lastReboot <= 0 || Count(camera, "upgrade.reboots") + 1 < lastReboot;
}

void Reboot(UpgradeSide& side, CgiContext& context, const std::string& newVersion) {
    CameraState& camera = context.camera;
    const int rebootMs = FaultNumber(camera, "reboot", kDefaultRebootMs);
    // The reboot time is simulated, and dividing by the time scale gives real time. The default
    // 20000 ms at scale 10 keeps the camera away for 2000 ms.
    const int realMs = static_cast<int>(rebootMs / context.simulation.timeScale);
    // "keeps-firmware": the camera accepts the image, reboots and still runs its old version.
    const std::string version = camera.Faults().Has("keeps-firmware") ? std::string() : newVersion;
    side.reboots.Reboot(camera, realMs, version, ComesBack(camera));
}

bool FitsCamera(const CameraConfig& config, const std::string& model) {
    if (model.empty()) return true;
    const QString wanted = QString::fromStdString(model);
    // The image's model matches if it equals, ignoring case, any of the three names the camera is
    // known by.
    for (const std::string& own : {config.modelName, config.announcedModel, config.productName})
        if (wanted.compare(QString::fromStdString(own), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Takes an accepted image: records it and reboots into its version.
bool InstallImage(UpgradeSide& side, CgiContext& context, const std::string& name,
                  const std::string& image) {
    SimulatedImage parsed;
    if (!ParseSimulatedImage(image, parsed) || !FitsCamera(context.camera.Config(), parsed.model)) {
        Answer(context, 500, "invalid firmware image");
        // A refused image still counts as handled (true), so no other handler sees the request.
        return true;
    }
    CameraState& camera = context.camera;
    AddCount(camera, "upgrade.images");
    camera.SetValue("upgrade.lastImage", name);
    camera.SetValue("upgrade.lastImageBytes", std::to_string(image.size()));
    camera.SetValue("upgrade.lastImageVersion", parsed.version);
    // The restore credentials are taken from the fault only when an image is accepted;
    // RestoreAllowed reads them back.
    const auto login = camera.Faults().Values("restore-login");
    if (!login.empty()) camera.SetValue("upgrade.restoreLogin", login.front());
    // The answer is set before the reboot takes the camera offline, so the upload that triggered
    // the reboot still gets 200.
    Answer(context, 200, "Upgrade OK\r\n");
    Reboot(side, context, parsed.version);
    return true;
}

void SlowUpload(CgiContext& context) {
    const int ms = FaultNumber(context.camera, "slow-upload", 0);
    if (ms > 0) context.simulation.SleepScaled(ms);
}

bool UpgradeFirmware(UpgradeSide& side, CgiContext& context) {
    if (Offline(context)) return true;
    // The delay comes before the form check, so refused uploads are slowed too.
    SlowUpload(context);
    std::string image;
    std::string problem;
    if (!CheckFirmwareForm(context.request, image, problem)) {
        Answer(context, 400, problem);
        return true;
    }
    return InstallImage(side, context, context.request.get_file_value("file").filename, image);
}

bool BeforeUpgrade(CgiContext& context) {
    if (Offline(context)) return true;
    context.camera.SetValue("upgrade.announced", "1");
    Answer(context, 200, "OK\r\n");
    return true;
}

bool NamedFirmwareUpgrade(UpgradeSide& side, CgiContext& context) {
    if (Offline(context)) return true;
    // The named upgrade needs a prior beforeupgrade.cgi on this camera.
    if (context.camera.Value("upgrade.announced") != "1") {
        Answer(context, 500, "upgrade not announced");
        return true;
    }
    SlowUpload(context);
    // The query's filename names both the form field and the file name that part must carry.
    const std::string name = context.request.get_param_value("filename");
    std::string image;
    std::string problem;
    if (!CheckNamedForm(context.request, name, image, problem)) {
        Answer(context, 400, problem);
        return true;
    }
    return InstallImage(side, context, name, image);
}

// The restore authenticates itself: after an image the camera may know only other credentials.
bool RestoreAllowed(UpgradeSide& side, CgiContext& context) {
    CameraConfig expected = context.camera.Config();
    // The suffix makes the expected password differ from the configured one, so the configured
    // credentials no longer pass.
    if (context.camera.Faults().Has("refuse-restore")) expected.password += "\x01refused";
    const std::string login = context.camera.Value("upgrade.restoreLogin");
    const size_t colon = login.find(':');
    if (colon != std::string::npos) {
        expected.user = login.substr(0, colon);
        expected.password = login.substr(colon + 1);
    }
    return side.restoreAuth.Check(expected, context.request, context.response);
}

bool RestoreConfiguration(UpgradeSide& side, CgiContext& context) {
    // Reading the configuration belongs to the identity CGIs.
    if (context.request.has_param("action")) return false;
    if (Offline(context)) return true;
    CameraState& camera = context.camera;
    // Only requests to the camera's plain HTTP port are subject to the switch; other ports go
    // straight to the credential check.
    const bool plainHttp = context.request.local_port == camera.HttpPort();
    if (plainHttp && !HttpEnabled(camera)) {
        Answer(context, 403, "HTTP is disabled");
        return true;
    }
    if (!RestoreAllowed(side, context)) return true;
    std::string text;
    std::string problem;
    if (!CheckConfigForm(context.request, text, problem)) {
        Answer(context, 400, problem);
        return true;
    }
    // The fault is checked only after credentials and form pass. It answers 200 with an error
    // status and neither counts the restore nor reboots.
    if (camera.Faults().Has("reject-config")) {
        Answer(context, 200, "statusCode=1\r\nstatusString=Invalid configuration\r\n");
        return true;
    }
    AddCount(camera, "upgrade.restores");
    camera.SetValue("upgrade.restoredConfig", text);
    Answer(context, 200, "statusCode=0\r\nstatusString=OK\r\n");
    // A restore reboots with no new version, so the firmware stays as it was.
    Reboot(side, context, {});
    return true;
}

bool HttpSettings(CgiContext& context) {
    if (Offline(context)) return true;
    CameraState& camera = context.camera;
    const std::string action = context.request.get_param_value("action");
    if (action == "get") {
        Answer(context, 200,
               std::string("enabled=") + (HttpEnabled(camera) ? "1" : "0") +
                   "\r\nport=" + std::to_string(camera.HttpPort()) + "\r\n");
        return true;
    }
    if (action == "setAll") {
        // The values are stored as sent, without checks.
        camera.SetValue("upgrade.http.enabled", context.request.get_param_value("enabled"));
        camera.SetValue("upgrade.http.port", context.request.get_param_value("port"));
        AddCount(camera, "upgrade.httpSettings");
        Answer(context, 200, "statusCode=0\r\n");
        return true;
    }
    // Any other action declines the request.
    return false;
}

bool UpgradeState(CgiContext& context) {
    const CameraState& camera = context.camera;
    auto text = [&](const std::string& key) { return QString::fromStdString(camera.Value(key)); };
    const QJsonObject state{
        {"mac", QString::fromStdString(camera.Config().mac)},
        {"firmwareVersion", QString::fromStdString(camera.FirmwareVersion())},
        {"online", camera.Online()},
        {"httpEnabled", HttpEnabled(camera)},
        {"httpPortSet", text("upgrade.http.port")},
        {"httpSettings", Count(camera, "upgrade.httpSettings")},
        {"announced", camera.Value("upgrade.announced") == "1"},
        {"images", Count(camera, "upgrade.images")},
        {"lastImage", text("upgrade.lastImage")},
        {"lastImageBytes", text("upgrade.lastImageBytes").toLongLong()},
        {"lastImageVersion", text("upgrade.lastImageVersion")},
        {"restores", Count(camera, "upgrade.restores")},
        {"restoredConfig", text("upgrade.restoredConfig")},
        {"reboots", Count(camera, "upgrade.reboots")},
        // Body bytes received by the image upload CGIs, answered or refused.
        {"imageBytesReceived",
         text("received.bytes /cgi-bin/upgradeFirmware.cgi").toLongLong() +
             text("received.bytes /cgi-bin/admin/firmwareupgrade.cgi").toLongLong()},
        {"basicAuthorizations", Count(camera, "received.basic")},
        // Requests that carried any credentials, and those whose credentials were refused.
        {"credentialRequests", Count(camera, "received.credentials")},
        {"refusedLogins", Count(camera, "refused.logins")},
        {"passwordsReceived",
         QJsonArray::fromStringList(
             text("received.passwords").split(u'\n', Qt::SkipEmptyParts))},
    };
    context.response.status = 200;
    context.response.set_content(QJsonDocument(state).toJson().toStdString(), "application/json");
    return true;
}

}  // namespace

void RegisterUpgradeCgis(CgiRegistry& registry) {
    // Handlers keep the shared part alive; it goes (and its thread ends) with the registry.
    auto side = std::make_shared<UpgradeSide>();
    registry.Add("/cgi-bin/upgradeFirmware.cgi", Access::Authenticated,
                 [side](CgiContext& context) { return UpgradeFirmware(*side, context); });
    // The registry treats the restore as public because RestoreAllowed checks credentials itself,
    // possibly others than the camera's configured login.
    registry.Add("/cgi-bin/ConfigFile.cgi", Access::Public,
                 [side](CgiContext& context) { return RestoreConfiguration(*side, context); });
    registry.Add("/cgi-bin/http.cgi", Access::Authenticated, HttpSettings);
    registry.Add("/cgi-bin/admin/beforeupgrade.cgi", Access::Authenticated, BeforeUpgrade);
    registry.Add("/cgi-bin/admin/firmwareupgrade.cgi", Access::Authenticated,
                 [side](CgiContext& context) { return NamedFirmwareUpgrade(*side, context); });
    registry.Add("/camsim/upgrade-state", Access::Public, UpgradeState);
}

}  // namespace camsim
