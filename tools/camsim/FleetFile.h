#pragma once

#include <string>
#include <vector>

namespace camsim {

enum class AuthKind { None, Basic, Digest };

// One simulated camera as the fleet file describes it. Defaults are filled in by LoadFleet.
struct CameraConfig {
    std::string mac;              // "00:11:22:33:44:55", the broadcast reply's MAC field
    std::string address;          // IPv4 address the camera lives on
    int httpPort = 80;            // 0: any free port (reported in the ready file)
    int httpsPort = 443;          // served only when scheme is https
    std::string scheme = "http";  // scheme of the presentationURL and of the CGIs the tool uses
    std::string manufacturer = "Quorvane";
    std::string friendlyName;  // default "Camera <mac>"
    std::string modelName;     // UPnP modelName
    std::string modelDescription = "Network Camera";
    std::string announcedModel;          // broadcast reply field 0; default modelName
    std::string broadcastModel2 = "SD";  // broadcast reply field 1
    std::string productName;             // "product_name="; default modelName
    std::string nvramProductName;  // "nvram get DeviceBasicInfo.productName"; default productName
    std::string brandModel;        // "root.Brand.ProdShortName="; default productName
    std::string cpuinfo =
        "Processor\t: ARM926EJ-S rev 5 (v5l)";  // the cpuinfo line offered to grep
    std::string hardwareVersion = "V1";
    std::string firmwareVersion = "1.0.0";
    std::string user = "admin";
    std::string password = "tovqe";
    AuthKind auth = AuthKind::Basic;
    bool answersBroadcast = false;
    bool answersSsdp = true;
    int replyDelayMs = 0;         // before each discovery reply
    std::string presentationUrl;  // default "<scheme>://<address>:<port>/"
    std::string udn;              // default "uuid:camsim-0000-<mac digits>"
    std::string config = "cgi";   // hardware version from "cgi" (ConfigFile.cgi), "dump" or "none"
    bool systemGt = true;         // serves /cgi-bin/systemGT.cgi
    std::string locationHeader = "LOCATION: ";  // SSDP header prefix, spelling and blank included
    std::string broadcastText;                  // replaces the whole broadcast reply text when set
    std::string lineEnd = "\n";       // line end of key=value answers ("\r\n" for CRLF cameras)
    std::vector<std::string> faults;  // see FaultSet.h
};

struct FleetConfig {
    double timeScale = 1.0;   // simulated durations (reboots, uploads) run this much faster
    std::string certificate;  // optional PEM certificate for https cameras
    std::string privateKey;   // its key; both empty: a self-signed one is made at start
    std::vector<CameraConfig> cameras;
};

// Reads a fleet file (JSON). False with a message in `error` when the file cannot be used.
bool LoadFleet(const std::string& path, FleetConfig& fleet, std::string& error);
bool ParseFleet(const std::string& json, FleetConfig& fleet, std::string& error);
// A mixed fleet for benchmarks: every fifth camera a speed dome answering both searches, the
// others ordinary cameras answering SSDP; addresses counted up from `firstAddress`, 250 per /24
// block (the harness's layout).
std::string GenerateFleet(int count, const std::string& firstAddress);

}  // namespace camsim
