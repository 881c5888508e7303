/*
 * Turns a JSON fleet description into FleetConfig and CameraConfig values, and can write such a
 * description for a generated fleet. ParseFleet resets the fleet, reads the top-level time scale
 * and certificate fields, then runs ParseCamera on each entry of "cameras", stopping at the first
 * bad one with a message in `error`. ParseCamera starts from CameraConfig's member defaults and
 * derives several fields from ones read before them, so the order of its reads matters. LoadFleet
 * only reads the file and passes its text on.
 */
#include "FleetFile.h"

#include <arpa/inet.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace camsim {
namespace {

std::string Text(const QJsonObject& o, const char* key, const std::string& fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isString() ? v.toString().toStdString() : fallback;
}

// Each reader returns the fallback when the key is missing or of another JSON type, so "httpPort":
// "80" written as a string keeps the default.
int Number(const QJsonObject& o, const char* key, int fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isDouble() ? v.toInt(fallback) : fallback;
}

bool Flag(const QJsonObject& o, const char* key, bool fallback) {
    const QJsonValue v = o.value(QLatin1String(key));
    return v.isBool() ? v.toBool() : fallback;
}

// Gives a host-order number so addresses can be counted up arithmetically.
bool ParseIpv4(const std::string& text, uint32_t& host) {
    in_addr in{};
    if (inet_pton(AF_INET, text.c_str(), &in) != 1) return false;
    host = ntohl(in.s_addr);
    return true;
}

bool ValidAddress(const std::string& text) {
    uint32_t host = 0;
    return ParseIpv4(text, host);
}

QString Ipv4Text(uint32_t host) {
    return QString::asprintf("%u.%u.%u.%u", (host >> 24) & 0xFF, (host >> 16) & 0xFF,
                             (host >> 8) & 0xFF, host & 0xFF);
}

// Drops only ':' and '-' separators; letter case is kept.
std::string MacDigits(const std::string& mac) {
    std::string digits;
    for (char c : mac)
        if (c != ':' && c != '-') digits += c;
    return digits;
}

bool ParseCamera(const QJsonObject& o, CameraConfig& c, std::string& error) {
    c.mac = Text(o, "mac", "");
    c.address = Text(o, "address", "");
    // mac and address have no defaults: a missing mac, or an address that is not dotted IPv4,
    // rejects the whole fleet.
    if (c.mac.empty() || !ValidAddress(c.address)) {
        error = "every camera needs \"mac\" and an IPv4 \"address\"";
        return false;
    }
    c.httpPort = Number(o, "httpPort", c.httpPort);
    c.httpsPort = Number(o, "httpsPort", c.httpsPort);
    c.scheme = Text(o, "scheme", c.scheme);
    if (c.scheme != "http" && c.scheme != "https") {
        error = "\"scheme\" must be http or https";
        return false;
    }
    c.manufacturer = Text(o, "manufacturer", c.manufacturer);
    c.modelName = Text(o, "modelName", "QC-1000");
    c.friendlyName = Text(o, "friendlyName", "Camera " + c.mac);
    c.modelDescription = Text(o, "modelDescription", c.modelDescription);
    // These defaults depend on fields read just above: announcedModel and productName fall back to
    // modelName, then nvramProductName and brandModel to productName.
    c.announcedModel = Text(o, "announcedModel", c.modelName);
    c.broadcastModel2 = Text(o, "broadcastModel2", c.broadcastModel2);
    c.productName = Text(o, "productName", c.modelName);
    c.nvramProductName = Text(o, "nvramProductName", c.productName);
    c.brandModel = Text(o, "brandModel", c.productName);
    c.cpuinfo = Text(o, "cpuinfo", c.cpuinfo);
    c.hardwareVersion = Text(o, "hardwareVersion", c.hardwareVersion);
    c.firmwareVersion = Text(o, "firmwareVersion", c.firmwareVersion);
    c.user = Text(o, "user", c.user);
    c.password = Text(o, "password", c.password);
    // A missing auth key means basic; an unknown word fails rather than falling back.
    const std::string auth = Text(o, "auth", "basic");
    if (auth == "none")
        c.auth = AuthKind::None;
    else if (auth == "digest")
        c.auth = AuthKind::Digest;
    else if (auth == "basic")
        c.auth = AuthKind::Basic;
    else {
        error = "\"auth\" must be none, basic or digest";
        return false;
    }
    const QJsonValue answers = o.value(QLatin1String("answers"));
    // With an "answers" array each search is on only if listed, so an empty array silences both;
    // without the key the defaults stay (SSDP on, broadcast off).
    if (answers.isArray()) {
        const QJsonArray list = answers.toArray();
        c.answersBroadcast = list.contains(QLatin1String("broadcast"));
        c.answersSsdp = list.contains(QLatin1String("ssdp"));
    }
    c.replyDelayMs = Number(o, "replyDelayMs", c.replyDelayMs);
    const int port = c.scheme == "https" ? c.httpsPort : c.httpPort;
    c.presentationUrl =
        Text(o, "presentationUrl", c.scheme + "://" + c.address + ":" + std::to_string(port) + "/");
    // The default UDN uses the MAC digits: "02:77:0a:00:00:05" gives
    // "uuid:camsim-0000-02770a000005".
    c.udn = Text(o, "udn", "uuid:camsim-0000-" + MacDigits(c.mac));
    c.config = Text(o, "config", c.config);
    c.systemGt = Flag(o, "systemGT", c.systemGt);
    c.locationHeader = Text(o, "locationHeader", c.locationHeader);
    c.broadcastText = Text(o, "broadcastText", c.broadcastText);
    c.lineEnd = Text(o, "lineEnd", c.lineEnd);
    // Non-string entries are skipped; a missing or non-array "faults" key adds none.
    for (const QJsonValue& fault : o.value(QLatin1String("faults")).toArray())
        if (fault.isString()) c.faults.push_back(fault.toString().toStdString());
    return true;
}

}  // namespace

bool ParseFleet(const std::string& json, FleetConfig& fleet, std::string& error) {
    QJsonParseError parseError;
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromStdString(json), &parseError);
    if (!document.isObject()) {
        error = "not a JSON object: " + parseError.errorString().toStdString();
        return false;
    }
    const QJsonObject root = document.object();
    // Reset before parsing, so cameras from an earlier call never carry over.
    fleet = FleetConfig{};
    fleet.timeScale = root.value(QLatin1String("timeScale")).toDouble(1.0);
    // A zero, negative or non-numeric timeScale becomes 1.
    if (fleet.timeScale <= 0) fleet.timeScale = 1.0;
    fleet.certificate = Text(root, "certificate", "");
    fleet.privateKey = Text(root, "privateKey", "");
    for (const QJsonValue& entry : root.value(QLatin1String("cameras")).toArray()) {
        CameraConfig camera;
        if (!ParseCamera(entry.toObject(), camera, error)) return false;
        fleet.cameras.push_back(camera);
    }
    // A missing, empty or non-array "cameras" key ends here.
    if (fleet.cameras.empty()) {
        error = "the fleet has no \"cameras\"";
        return false;
    }
    return true;
}

bool LoadFleet(const std::string& path, FleetConfig& fleet, std::string& error) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        error = "cannot read " + path;
        return false;
    }
    return ParseFleet(file.readAll().toStdString(), fleet, error);
}

std::string GenerateFleet(int count, const std::string& firstAddress) {
    uint32_t first = 0;
    // An empty string when firstAddress is not IPv4.
    if (!ParseIpv4(firstAddress, first)) return {};
    QJsonArray cameras;
    for (int i = 0; i < count; ++i) {
        // 250 cameras per /24 block, as scripts/netns/netns.sh hands out addresses
        const uint32_t host = first + static_cast<uint32_t>(i / 250 * 256 + i % 250);
        const QString mac = QString::asprintf("02:77:%02x:%02x:%02x:%02x", (host >> 24) & 0xFF,
                                              (host >> 16) & 0xFF, (host >> 8) & 0xFF, host & 0xFF);
        QJsonObject camera{{"mac", mac}, {"address", Ipv4Text(host)}};
        // Cameras 0, 5, 10 and so on get the first model and both searches; the rest alternate
        // between two models by parity and keep the SSDP-only default.
        if (i % 5 == 0) {
            camera.insert("modelName", "EQN-280R-Z30");
            camera.insert("brandModel", "EQN-280R-Z30");
            camera.insert("firmwareVersion", "gk1.2.3NSA");
            camera.insert("answers", QJsonArray{"broadcast", "ssdp"});
        } else {
            camera.insert("modelName", i % 2 ? "Quorvane-74xR" : "QC-3120");
            camera.insert("productName", i % 2 ? "KX-740R" : "QC-3120");
            camera.insert("firmwareVersion", "1.2.3");
            camera.insert("hardwareVersion", "V2");
        }
        cameras.append(camera);
    }
    // Only "cameras" is written, so parsing the result gives timeScale 1 and no certificate.
    return QJsonDocument(QJsonObject{{"cameras", cameras}}).toJson().toStdString();
}

}  // namespace camsim
