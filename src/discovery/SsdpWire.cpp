/*
 * Builds the two SSDP M-SEARCH datagrams and reads answers as plain text. ExtractLocation takes
 * the LOCATION header out of a reply datagram, and BuildRecord picks fixed elements out of the
 * device description fetched from that location. Element and HeaderValue are plain substring
 * searches, so names match only in their exact spelling and only their first occurrence counts.
 * BuildRecord resets the record and fills it from every element it finds, even after one is
 * missing, before it decides between Candidate and Drop; the MAC taken from the UDN is the
 * record's key.
 */
#include "discovery/SsdpWire.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "discovery/CameraModels.h"
#include "discovery/CameraRecord.h"
#include "discovery/ISearch.h"
#include "discovery/MacAddress.h"

namespace SsdpWire {

// Index 0 searches for any UPnP root device and index 1 for the Wi-Fi Alliance device type; both
// carry MX:3, letting responders spread their answers over up to 3 seconds.
const char* const REQUESTS[2] = {
    "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\nST:upnp:rootdevice\r\n"
    "Man:\"ssdp:discover\"\r\nMX:3\r\n\r\n",
    "M-SEARCH * HTTP/1.1\r\nHost:239.255.255.250:1900\r\n"
    "ST:urn:schemas-wifialliance-org:device:WFADevice:1\r\nMan:\"ssdp:discover\"\r\nMX:3\r\n\r\n",
};

int BuildRequest(int index, char* buffer, int capacity) {
    if (index < 0 || index > 1) return 0;
    // The length counts the terminating zero byte, so a buffer exactly as long as the text without
    // it is refused with 0.
    const int length = static_cast<int>(std::strlen(REQUESTS[index])) + 1;
    if (capacity < length) return 0;
    std::memcpy(buffer, REQUESTS[index], static_cast<size_t>(length));
    return length;
}

namespace {

// The value starts one character after the header name and colon and runs to the next CRLF.
bool HeaderValue(std::string_view text, std::string_view header, std::string_view& value) {
    // find matches anywhere in the text, not only at a line start, and it is case-sensitive.
    const size_t at = text.find(header);
    if (at == std::string_view::npos) return false;
    const size_t start = at + header.size() + 1;
    // A header name at the very end of the text yields an empty value that still counts as found.
    if (start >= text.size()) {
        value = {};
        return true;
    }
    // Without a CRLF after it, the value runs to the end of the text.
    const size_t end = text.find("\r\n", start);
    value =
        text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    return true;
}

// Finds <tag>...</tag> from the start of the text; false when the opening tag is missing.
bool Element(const QString& body, const QString& tag, QString& value) {
    const QString open = u'<' + tag + u'>';
    // Only the exact opening tag matches, so an element written with attributes or in other letter
    // case is reported missing.
    const qsizetype at = body.indexOf(open);
    if (at < 0) return false;
    const qsizetype start = at + open.size();
    // The closing tag is sought only after the opening one; when it is missing, the element still
    // counts as present with an empty value.
    const qsizetype end = body.indexOf(QStringLiteral("</") + tag + u'>', start);
    value = end < 0 ? QString() : body.mid(start, end - start);
    return true;
}

}  // namespace

bool ExtractLocation(const char* data, int length, ReplyBuffer& reply) {
    // An empty datagram may come without a buffer at all: strnlen must not see a null pointer.
    const std::string_view text =
        length > 0 ? std::string_view(data, strnlen(data, static_cast<size_t>(length)))
                   : std::string_view();
    std::string_view value;
    bool found = HeaderValue(text, "Location:", value);
    std::string_view upper;
    // Both spellings are looked up, and when both exist the upper-case one wins.
    if (HeaderValue(text, "LOCATION:", upper)) {
        value = upper;
        found = true;
    }
    // The value must be shorter than the buffer so that the zero byte written after it fits; the
    // longest accepted value is one byte less than the buffer.
    if (!found || value.size() >= reply.bytes.size()) return false;
    std::copy(value.begin(), value.end(), reply.bytes.begin());
    reply.bytes[value.size()] = '\0';
    return true;
}

QString MacFromUdn(const QString& udn) {
    // Example: "uuid:abc-001122334455" splits into two parts, and the last gives
    // "00:11:22:33:44:55". A UDN without a dash is used whole, an empty one yields an empty
    // string, and an odd length leaves a one-character last pair.
    const QStringList parts = udn.split(u'-', Qt::SkipEmptyParts);
    const QString last = parts.isEmpty() ? udn : parts.last();
    QStringList pairs;
    for (qsizetype i = 0; i < last.size(); i += 2) pairs.append(last.mid(i, 2));
    return pairs.join(u':');
}

Verdict BuildRecord(const QString& description, CameraRecord& record) {
    // Starting from a reset record keeps fields of an earlier description from surviving into this
    // one.
    ResetRecord(record);
    bool valid = true;
    QString value;
    // Each element is read even after an earlier one failed, so a dropped record still holds
    // whatever was found.
    if (Element(description, QStringLiteral("friendlyName"), value))
        record.name = value;
    else
        valid = false;
    if (Element(description, QStringLiteral("manufacturer"), value))
        record.manufacturer = value;
    else
        valid = false;
    if (Element(description, QStringLiteral("modelDescription"), value)) {
        if (value.contains(QStringLiteral("Router"), Qt::CaseInsensitive) ||
            value.contains(QStringLiteral("NVR"), Qt::CaseInsensitive))
            valid = false;
    } else {
        valid = false;
    }
    if (Element(description, QStringLiteral("modelName"), value)) {
        const QString speedDome = QString::fromLatin1(SPEED_DOME_MODEL);
        if (value.contains(QStringLiteral("NVR"), Qt::CaseInsensitive)) {
            valid = false;
        } else {
            // MAKER_NAME is filled in only when the manufacturer element was empty and the model
            // name contains SPEED_DOME_MODEL; the model name also becomes the name when that is
            // empty too.
            if (record.manufacturer.isEmpty() && value.contains(speedDome, Qt::CaseInsensitive)) {
                record.manufacturer = QString::fromLatin1(MAKER_NAME);
                if (record.name.isEmpty()) record.name = value;
            }
            record.announcedModel = value;
        }
    } else {
        valid = false;
    }
    if (Element(description, QStringLiteral("modelNumber"), value))
        record.firmwareVersion = value;
    else
        valid = false;
    // The camera's key: a UDN that does not end in a MAC address cannot be told apart from an
    // impostor's.
    if (Element(description, QStringLiteral("UDN"), value))
        record.macAddress = NormalizeMac(MacFromUdn(value));
    // An empty result from NormalizeMac drops the record just like a missing UDN element.
    if (record.macAddress.isEmpty()) valid = false;
    QString presentationUrl;
    // A missing presentationURL drops the record even when every other element was valid, and
    // ParseCameraUrl is reached only for a valid record.
    if (!Element(description, QStringLiteral("presentationURL"), presentationUrl))
        return Verdict::Drop;
    if (!valid) return Verdict::Drop;
    return ParseCameraUrl(record, presentationUrl) ? Verdict::Candidate : Verdict::Drop;
}

}  // namespace SsdpWire
