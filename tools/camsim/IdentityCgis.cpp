/*
 * Serves the identity queries a client sends a camera: parameter lists, system info, configuration
 * dumps, a fixed set of systemGT commands and the UPnP device description. Each handler reads the
 * camera from the CgiContext and answers as plain text or XML, returning false when the request or
 * the camera's configuration does not match. Key=value lines end with the camera's lineEnd, and
 * the description honours the omit-element and back-as faults. The CGIs are registered as
 * Access::Authenticated, the description separately as Access::Public.
 */
#include "IdentityCgis.h"

#include <httplib.h>

#include "CameraState.h"
#include "CgiRegistry.h"

namespace camsim {
namespace {

void AnswerText(CgiContext& context, const std::string& body) {
    context.response.status = 200;
    context.response.set_content(body, "text/plain");
}

std::string Line(const CameraState& camera, const std::string& key, const std::string& value) {
    // `key` includes its '='; lineEnd lets CRLF cameras answer with "\r\n".
    return key + value + camera.Config().lineEnd;
}

bool ParamList(CgiContext& context) {
    const CameraState& camera = context.camera;
    // Only action=list with group Brand or Properties is answered; anything else returns false.
    if (context.request.get_param_value("action") != "list") return false;
    const std::string group = context.request.get_param_value("group");
    if (group == "Brand") {
        std::string body = Line(camera, "root.Brand.Brand=", camera.Config().manufacturer);
        // An empty brandModel leaves the ProdShortName line out.
        if (!camera.Config().brandModel.empty())
            body += Line(camera, "root.Brand.ProdShortName=", camera.Config().brandModel);
        AnswerText(context, body);
        return true;
    }
    if (group == "Properties") {
        AnswerText(context,
                   Line(camera, "root.Properties.Firmware.Version=", camera.FirmwareVersion()) +
                       Line(camera,
                            "root.Properties.System.HardwareID=", camera.Config().hardwareVersion));
        return true;
    }
    return false;
}

bool SystemInfo(CgiContext& context) {
    const CameraState& camera = context.camera;
    AnswerText(context, Line(camera, "hostname=", camera.Config().friendlyName) +
                            Line(camera, "firmware=", camera.FirmwareVersion()));
    return true;
}

std::string ConfigDump(const CameraState& camera) {
    return Line(camera, "DeviceBasicInfo.productName=", camera.Config().productName) +
           Line(camera, "DeviceBasicInfo.hardwareVersion=", camera.Config().hardwareVersion) +
           Line(camera, "DeviceBasicInfo.firmwareVersion=", camera.FirmwareVersion());
}

// The same dump is served at two paths, chosen by the camera's config setting, so a camera with
// config "none" answers neither.
bool ConfigFileCgi(CgiContext& context) {
    if (context.camera.Config().config != "cgi" ||
        context.request.get_param_value("action") != "get")
        return false;
    AnswerText(context, ConfigDump(context.camera));
    return true;
}

bool ConfigFileDump(CgiContext& context) {
    if (context.camera.Config().config != "dump" ||
        context.request.get_param_value("action") != "get")
        return false;
    AnswerText(context, ConfigDump(context.camera));
    return true;
}

bool SystemGT(CgiContext& context) {
    const CameraState& camera = context.camera;
    if (!camera.Config().systemGt) return false;
    const std::string command = context.request.get_param_value("systemGT");
    // Commands match only as whole strings; the grep is imitated by searching the cpuinfo line for
    // the word and answering an empty body when it is absent.
    if (command == "cat /proc/cpuinfo | grep Faraday") {
        const std::string& line = camera.Config().cpuinfo;
        AnswerText(context, line.find("Faraday") != std::string::npos ? line + "\n" : "");
        return true;
    }
    if (command == "factory_def show | grep product_name") {
        AnswerText(context, Line(camera, "product_name=", camera.Config().productName));
        return true;
    }
    if (command == "nvram get DeviceBasicInfo.productName") {
        // Unlike the other answers, this one is the bare value with no key.
        AnswerText(context, camera.Config().nvramProductName + camera.Config().lineEnd);
        return true;
    }
    return false;
}

std::string Element(const CameraState& camera, const std::string& name, const std::string& value) {
    // An omitted element produces no text at all, not an empty tag.
    if (camera.Faults().Has("omit-element", name)) return {};
    return "<" + name + ">" + value + "</" + name + ">\n";
}

// back-as=<mac>: once an image has arrived, the camera describes itself with another MAC
// address, as another device that took over its address would.
std::string Udn(const CameraState& camera) {
    const std::vector<std::string> others = camera.Faults().Values("back-as");
    // The configured UDN stays until "upgrade.images" holds something other than "0" (the value
    // used when unset); only the first back-as value counts.
    if (others.empty() || camera.Value("upgrade.images", "0") == "0") return camera.Config().udn;
    std::string digits;
    // back-as=02:77:0a:00:00:09 gives "uuid:camsim-0000-02770a000009"; only colons are removed
    // here.
    for (char c : others.front())
        if (c != ':') digits += c;
    return "uuid:camsim-0000-" + digits;
}

bool DeviceDescription(CgiContext& context) {
    const CameraState& camera = context.camera;
    const CameraConfig& c = camera.Config();
    // modelNumber carries camera.FirmwareVersion() rather than a model field.
    const std::string body =
        "<?xml version=\"1.0\"?>\n<root xmlns=\"urn:schemas-upnp-org:device-1-0\">\n"
        "<specVersion><major>1</major><minor>0</minor></specVersion>\n<device>\n"
        "<deviceType>urn:schemas-upnp-org:device:Basic:1</deviceType>\n" +
        Element(camera, "friendlyName", c.friendlyName) +
        Element(camera, "manufacturer", c.manufacturer) +
        Element(camera, "modelDescription", c.modelDescription) +
        Element(camera, "modelName", c.modelName) +
        Element(camera, "modelNumber", camera.FirmwareVersion()) + Element(camera, "UDN", Udn(camera)) +
        Element(camera, "presentationURL", camera.PresentationUrl()) + "</device>\n</root>\n";
    context.response.status = 200;
    context.response.set_content(body, "text/xml");
    return true;
}

}  // namespace

void RegisterIdentityCgis(CgiRegistry& registry) {
    registry.Add("/cgi-bin/admin/param.cgi", Access::Authenticated, ParamList);
    registry.Add("/cgi-bin/system.cgi", Access::Authenticated, SystemInfo);
    registry.Add("/cgi-bin/ConfigFile.cgi", Access::Authenticated, ConfigFileCgi);
    registry.Add("/configfile.dump", Access::Authenticated, ConfigFileDump);
    registry.Add("/cgi-bin/systemGT.cgi", Access::Authenticated, SystemGT);
}

void RegisterDeviceDescription(CgiRegistry& registry) {
    registry.Add("/description.xml", Access::Public, DeviceDescription);
}

}  // namespace camsim
