/*
 * Answers the two discovery searches for the simulated cameras: the broadcast search, whose text
 * has each byte complemented and is then Base64 encoded, and SSDP M-SEARCH queries. Each
 * OnDatagram checks the request, walks simulation_.cameras, skips cameras that are offline, not
 * set to answer that search, or carry a "silent" fault for it, and hands each reply to Answer with
 * an address and a delay. The flood and spoof faults multiply the replies: the copy number picks
 * both the delay, spread over two seconds, and the address that copy uses. JoinGroup puts the SSDP
 * socket into the multicast group on each camera's interface.
 */
#include "DiscoveryResponders.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <QByteArray>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <set>

#include "CameraState.h"
#include "Simulation.h"

namespace camsim {
namespace {

// True only when the camera's config flag for this search is set, the camera is online and no
// "silent" fault names this protocol ("broadcast" or "ssdp").
bool Answers(const CameraState& camera, bool wanted, const char* protocol) {
    return wanted && camera.Online() && !camera.Faults().Has("silent", protocol);
}

// Window over which flooded copies are spread, added on top of the camera's own reply delay.
constexpr int FLOOD_SPREAD_MS = 2000;

// How many times the camera answers one search ("flood=<count>"), spread over two seconds.
int AnswerCopies(const CameraState& camera) {
    const std::vector<std::string> counts = camera.Faults().Values("flood");
    // Only the first flood value counts; a non-number or anything below 1 gives one copy, so
    // CopyDelayMs never divides by zero.
    return counts.empty() ? 1 : std::max(1, std::atoi(counts.front().c_str()));
}

int CopyDelayMs(const CameraState& camera, int copy, int copies) {
    // Copy n of N starts n/N of the spread after the configured delay, in integer milliseconds:
    // with replyDelayMs 100 and flood=4, copies go at 100, 600, 1100 and 1600 ms.
    return camera.Config().replyDelayMs + copy * FLOOD_SPREAD_MS / copies;
}

// The address answer number `copy` comes from and names: the camera's own, or with
// "spoof=<first address>:<count>" one of `count` addresses from the first on, taken in turn, as
// forged answers would.
std::string CopyAddress(const CameraState& camera, int copy) {
    const std::vector<std::string> spoof = camera.Faults().Values("spoof");
    if (spoof.empty()) return camera.Config().address;
    const size_t colon = spoof.front().find(':');
    in_addr first{};
    // Without a colon the count is 0; a count of 0 or less, or a first address that is not IPv4,
    // falls back to the camera's own address.
    const int count = colon == std::string::npos ? 0 : std::atoi(spoof.front().c_str() + colon + 1);
    if (count <= 0 || ::inet_pton(AF_INET, spoof.front().substr(0, colon).c_str(), &first) != 1)
        return camera.Config().address;
    in_addr address{};
    address.s_addr = htonl(ntohl(first.s_addr) + static_cast<uint32_t>(copy % count));
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return text;
}

// Returns the value of the first line after a CRLF that starts with `name` (compared
// case-insensitively, colon included), without leading blanks and up to the next CRLF; empty when
// no line matches.
std::string HeaderValue(const std::string& text, const std::string& name) {
    size_t at = 0;
    while ((at = text.find("\r\n", at)) != std::string::npos) {
        at += 2;
        if (strncasecmp(text.c_str() + at, name.c_str(), name.size()) != 0) continue;
        size_t start = at + name.size();
        while (start < text.size() && text[start] == ' ') ++start;
        const size_t end = text.find("\r\n", start);
        // A matching header on the last line, with no CRLF after it, runs to the end of the text.
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    return {};
}

}  // namespace

// A configured broadcastText is returned unchanged, ignoring `address`. Otherwise the fields are
// joined with commas: the VidaDoruz tag, "01", both model fields, friendly name, the named
// address, HTTP port, three fixed address fields, MAC and current firmware.
std::string BroadcastResponder::ReplyText(const CameraState& camera, const std::string& address) {
    const CameraConfig& c = camera.Config();
    if (!c.broadcastText.empty()) return c.broadcastText;
    return "VidaDoruz,01," + c.announcedModel + "," + c.broadcastModel2 + "," + c.friendlyName +
           "," + (address.empty() ? c.address : address) + "," +
           std::to_string(camera.HttpPort()) +
           ",255.255.0.0,0.0.0.0,0.0.0.0," + c.mac + "," + camera.FirmwareVersion();
}

std::string BroadcastResponder::Encode(const std::string& plain) {
    QByteArray bytes = QByteArray::fromStdString(plain);
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    // Complement every byte, then Base64; one NUL byte is appended after the encoded text.
    return bytes.toBase64().toStdString() + std::string(1, '\0');
}

std::string BroadcastResponder::Decode(const char* data, int length) {
    // Reads up to the first NUL or `length`, whichever comes first, then undoes Encode: Base64
    // decode, then complement each byte back.
    QByteArray text(data, static_cast<qsizetype>(strnlen(data, static_cast<size_t>(length))));
    QByteArray bytes = QByteArray::fromBase64(text);
    for (char& c : bytes) c = static_cast<char>(~static_cast<unsigned char>(c));
    return bytes.toStdString();
}

void BroadcastResponder::OnDatagram(const char* data, int length, const sockaddr_in& from) {
    // Datagrams whose decoded text does not start with VidaDoruz get no reply.
    if (Decode(data, length).rfind("VidaDoruz", 0) != 0) return;
    sockaddr_in to = from;
    // Replies go to the sender's address but on the fixed reply port, not the port the request
    // came from.
    to.sin_port = htons(REPLY_PORT);
    for (const auto& camera : simulation_.cameras) {
        if (!Answers(*camera, camera->Config().answersBroadcast, "broadcast")) continue;
        const int copies = AnswerCopies(*camera);
        for (int copy = 0; copy < copies; ++copy) {
            const std::string address = CopyAddress(*camera, copy);
            Answer(address, to, Encode(ReplyText(*camera, address)),
                   CopyDelayMs(*camera, copy, copies));
        }
    }
}

bool SsdpResponder::JoinGroup(std::string& error) {
    std::set<std::string> joined;
    for (const auto& camera : simulation_.cameras) {
        const std::string& address = camera->Config().address;
        // Cameras not answering SSDP are skipped, and the set lets each distinct address join only
        // once even when several cameras share it.
        if (!camera->Config().answersSsdp || !joined.insert(address).second) continue;
        ip_mreqn request{};
        ::inet_pton(AF_INET, "239.255.255.250", &request.imr_multiaddr);
        ::inet_pton(AF_INET, address.c_str(), &request.imr_address);
        // EADDRINUSE means this membership is already held on the socket and is not treated as a
        // failure; any other error stops at that address and reports it.
        if (::setsockopt(socket_, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0 &&
            errno != EADDRINUSE) {
            error = "cannot join 239.255.255.250 on " + address + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

std::string SsdpResponder::AnswerText(const CameraState& camera, const std::string& query,
                                      const std::string& address) {
    const CameraConfig& c = camera.Config();
    // The camera's own description URL is used unless another copy address is named; then the URL
    // is built from that address and the HTTP port. `query` follows the location, so "?copy=n"
    // makes each flooded LOCATION distinct.
    const std::string location =
        address.empty() || address == c.address
            ? camera.DescriptionUrl()
            : "http://" + address + ":" + std::to_string(camera.HttpPort()) + "/description.xml";
    return "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n" + c.locationHeader +
           location + query + "\r\nSERVER: Linux/5.10 UPnP/1.0 camsim/1.0\r\n" +
           "ST: upnp:rootdevice\r\nUSN: " + c.udn + "::upnp:rootdevice\r\n\r\n";
}

void SsdpResponder::OnDatagram(const char* data, int length, const sockaddr_in& from) {
    // Stops at the first NUL inside the datagram.
    const std::string text(data, strnlen(data, static_cast<size_t>(length)));
    if (text.rfind("M-SEARCH", 0) != 0) return;
    const std::string target = HeaderValue(text, "ST:");
    // Only these two search targets are answered; a query with no ST line yields an empty target
    // and is ignored.
    if (target != "ssdp:all" && target != "upnp:rootdevice") return;
    for (const auto& camera : simulation_.cameras) {
        if (!Answers(*camera, camera->Config().answersSsdp, "ssdp")) continue;
        // Flooded answers each name another LOCATION (the query differs), as spoofed ones would.
        const int copies = AnswerCopies(*camera);
        for (int copy = 0; copy < copies; ++copy) {
            const std::string address = CopyAddress(*camera, copy);
            Answer(address, from,
                   AnswerText(*camera,
                              copies == 1 ? std::string() : "?copy=" + std::to_string(copy),
                              address),
                   CopyDelayMs(*camera, copy, copies));
        }
    }
}

}  // namespace camsim
