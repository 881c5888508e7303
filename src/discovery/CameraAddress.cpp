/*
 * Turns typed address text into CameraAddress values and checks that each address can belong to a
 * camera. ParseAddressLine has SplitSchemeAndPort strip the scheme and port. It then reads one of
 * three forms (single dotted address, last-byte range, CIDR block) into a first..last span of
 * host-order values and refuses the whole line at the first address CheckCameraAddress rejects.
 * ParseCameraAddress reuses it and accepts only a line that yields exactly one address. Text
 * writes the form these read back.
 */
#include "discovery/CameraAddress.h"

#include <QStringList>

#include "discovery/CSearch.h"

namespace {

// Digits only, at most five, so toInt cannot overflow (99999 fits) and signs or spaces are
// refused. The maximum is checked after conversion, so "300" fails as a byte and "65536" as a
// port.
bool ParseNumber(const QString& text, int maximum, int& value) {
    if (text.isEmpty() || text.size() > 5) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    value = text.toInt();
    return value <= maximum;
}

bool ParseDotted(const QString& text, uint32_t& address) {
    const QStringList parts = text.split(u'.');
    if (parts.size() != 4) return false;
    address = 0;
    for (const QString& part : parts) {
        int byte = 0;
        // "010" is octal to some tools and decimal to others: not accepted at all.
        if (part.size() > 1 && part.startsWith(u'0')) return false;
        if (!ParseNumber(part, 255, byte)) return false;
        address = (address << 8) | static_cast<uint32_t>(byte);
    }
    return true;
}

// Splits off the scheme and the port: what is left is the address part of the line. False when
// the port is no port.
bool SplitSchemeAndPort(QString text, bool& https, int& port, QString& rest) {
    text = text.trimmed();
    https = false;
    port = 0;
    const QString httpsPrefix = QStringLiteral("https://");
    const QString httpPrefix = QStringLiteral("http://");
    if (text.startsWith(httpsPrefix, Qt::CaseInsensitive)) {
        https = true;
        text.remove(0, httpsPrefix.size());
    } else if (text.startsWith(httpPrefix, Qt::CaseInsensitive)) {
        text.remove(0, httpPrefix.size());
    }
    if (text.endsWith(u'/')) text.chop(1);
    const qsizetype colon = text.indexOf(u':');
    if (colon >= 0) {
        if (!ParseNumber(text.mid(colon + 1), 65535, port) || port == 0) return false;
        text.truncate(colon);
    }
    rest = text;
    return true;
}

}  // namespace

QString CameraAddress::Host() const { return Ipv4Text(address); }

QString CameraAddress::Text() const {
    QString text = (https ? QStringLiteral("https://") : QString()) + Host();
    if (port != 0) text += QStringLiteral(":%1").arg(port);
    return text;
}

AddressError CheckCameraAddress(uint32_t address) {
    if (address == 0) return AddressError::Unspecified;
    if (address == 0xFFFFFFFFu) return AddressError::Broadcast;
    if ((address >> 24) == 127) return AddressError::Loopback;
    if ((address >> 28) == 0xE) return AddressError::Multicast;
    return AddressError::None;
}

AddressError ParseAddressLine(const QString& text, QList<CameraAddress>& addresses) {
    bool https = false;
    int port = 0;
    QString rest;
    if (!SplitSchemeAndPort(text, https, port, rest)) return AddressError::Malformed;
    uint32_t first = 0;
    uint32_t last = 0;
    const qsizetype slash = rest.indexOf(u'/');
    const qsizetype dash = rest.indexOf(u'-');
    if (slash >= 0) {
        int prefix = 0;
        if (!ParseDotted(rest.left(slash), first) || !ParseNumber(rest.mid(slash + 1), 32, prefix))
            return AddressError::Malformed;
        if (prefix < MAX_ADDRESS_BLOCK_PREFIX) return AddressError::BlockTooLarge;
        const uint32_t size = 1u << (32 - prefix);
        first &= ~(size - 1);
        last = first + (size - 1);
        // Network and broadcast addresses of the block are no camera's.
        if (prefix <= 30) {
            ++first;
            --last;
        }
    } else if (dash >= 0) {
        int lastByte = 0;
        if (!ParseDotted(rest.left(dash), first) || !ParseNumber(rest.mid(dash + 1), 255, lastByte))
            return AddressError::Malformed;
        last = (first & 0xFFFFFF00u) | static_cast<uint32_t>(lastByte);
        if (last < first) return AddressError::Malformed;
    } else {
        if (!ParseDotted(rest, first)) return AddressError::Malformed;
        last = first;
    }
    QList<CameraAddress> parsed;
    // The counter is 64-bit, so the test can turn false even when last is 0xFFFFFFFF; a 32-bit one
    // would wrap to 0.
    for (uint64_t value = first; value <= last; ++value) {
        const uint32_t address = static_cast<uint32_t>(value);
        // One refused address refuses the whole line. Because results go into `parsed` first,
        // `addresses` is unchanged on any error.
        if (const AddressError refusal = CheckCameraAddress(address); refusal != AddressError::None)
            return refusal;
        parsed.append(CameraAddress{address, port, https});
    }
    addresses += parsed;
    return AddressError::None;
}

AddressError ParseCameraAddress(const QString& text, CameraAddress& address) {
    QList<CameraAddress> addresses;
    if (const AddressError error = ParseAddressLine(text, addresses); error != AddressError::None)
        return error;
    // A range or block of more than one address names no single camera.
    if (addresses.size() != 1) return AddressError::Malformed;
    address = addresses.first();
    return AddressError::None;
}
