/*
 * Converts the maker's broadcast protocol between datagrams and camera records. Encode and
 * BuildRequest make the request, while DecodeReply and HasSignature turn a datagram into reply
 * text. BuildRecord splits that text with ParseFields into checked fields and then fills a
 * CameraRecord. Texts are complemented byte by byte before Base64 encoding and after decoding, and
 * each datagram ends in one zero byte.
 */
#include "discovery/BroadcastWire.h"

#include <cstring>

#include "discovery/Base64.h"
#include "discovery/CameraModels.h"
#include "discovery/CameraRecord.h"
#include "discovery/MacAddress.h"
#include "platform/DecimalText.h"

namespace BroadcastWire {

QByteArray Encode(const QByteArray& plain) {
    QByteArray complemented = plain;
    for (char& c : complemented) c = static_cast<char>(~static_cast<unsigned char>(c));
    QByteArray datagram = Base64Encode(complemented);
    datagram.append('\0');
    return datagram;
}

int BuildRequest(char* buffer, int capacity) {
    // The plain request is 19 characters. Base64 makes 28 of them, and Encode adds the zero byte,
    // giving the 29 bytes the caller's buffer must hold.
    const QByteArray plain = QString::asprintf("%s, %02d, %s", SIGNATURE, 0, "????").toLatin1();
    const QByteArray datagram = Encode(plain);
    if (capacity < datagram.size()) return 0;
    std::memcpy(buffer, datagram.constData(), static_cast<size_t>(datagram.size()));
    return static_cast<int>(datagram.size());
}

int DecodeReply(const char* data, int length, char* out, int capacity) {
    if (capacity < 1) return 0;
    // An empty datagram may come without a buffer at all: strnlen must not see a null pointer.
    const int textLength =
        length > 0 ? static_cast<int>(strnlen(data, static_cast<size_t>(length))) : 0;
    // At most 255 decoded bytes are kept, so the text plus its terminator fits REPLY_TEXT_BYTES;
    // Base64Decode drops whatever lies beyond that.
    std::array<unsigned char, REPLY_TEXT_BYTES - 1> decoded{};
    const int count =
        Base64Decode(data, textLength, decoded.data(), static_cast<int>(decoded.size()));
    int written = 0;
    for (int i = 0; i < count && written < capacity - 1; ++i) {
        const char c = static_cast<char>(~decoded[i]);
        // A decoded 0xFF byte complements to zero and ends the text early, just as a C string
        // terminator would.
        if (c == '\0') break;
        out[written++] = c;
    }
    out[written] = '\0';
    return written;
}

bool HasSignature(const char* text) { return std::strncmp(text, SIGNATURE, SIGNATURE_LENGTH) == 0; }

namespace {

// Leading blanks skipped, then decimal digits up to the first other character (0 without any).
long long ItemNumber(QStringView text) { return LeadingDecimal(text, /*signAllowed=*/false); }

// Fields 3 and 5 must look like IPv4 addresses, field 4 like a port, and field 8 like a MAC
// address; every other field accepts any item.
bool FieldCheck(int field, const QString& item) {
    switch (field) {
        case 3:
        case 5:
            return LooksLikeIpv4(item);
        case 4:
            return IsPortNumber(item);
        case 8:
            return LooksLikeMac(item);
        default:
            return true;
    }
}

QByteArray CutUtf8(const QByteArray& utf8, int maxBytes) {
    if (utf8.size() <= maxBytes) return utf8;
    int end = maxBytes;
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80) --end;
    return utf8.left(end);
}

}  // namespace

bool LooksLikeIpv4(const QString& text) {
    QStringView rest(text);
    for (int part = 0; part < 3; ++part) {
        const qsizetype dot = rest.indexOf(u'.');
        if (dot < 0) return false;
        const long long value = ItemNumber(rest.left(dot));
        if (value < 0 || value > 255) return false;
        rest = rest.mid(dot + 1);
    }
    return true;
}

bool IsPortNumber(const QString& text) {
    const long long value = ItemNumber(text);
    return value >= 0 && value <= 65535;
}

bool LooksLikeMac(const QString& text) { return !NormalizeMac(text).isEmpty(); }

bool ParseFields(const QString& reply, Fields& fields) {
    fields = Fields{};
    const QStringList items = (reply + u',').split(u',');
    // split of a text ending in "," gives one empty tail: items that exist are all but the last
    const qsizetype itemCount = items.size() - 1;
    if (itemCount < 2) return false;
    int field = 0;
    // The first two items are skipped. A field advances only when an item passes its check, so a
    // failing item is dropped and the next item is tried for the same field. Items keep their
    // leading blanks.
    for (qsizetype k = 2; k < itemCount && field < FIELD_COUNT; ++k) {
        if (!FieldCheck(field, items[k])) continue;
        fields.value[field] = CutUtf8(items[k].toUtf8(), FIELD_WIDTHS[field] - 1);
        ++field;
    }
    return true;
}

Verdict BuildRecord(const QString& reply, CameraRecord& record) {
    ResetRecord(record);
    Fields fields;
    if (!ParseFields(reply, fields)) return Verdict::Drop;
    // A reply whose field 1 equals SPEED_DOME_MODEL exactly is dropped before any other check.
    if (fields.value[1] == SPEED_DOME_MODEL) return Verdict::Drop;

    bool valid = true;
    record.name = QString::fromUtf8(fields.value[2]);
    const QString model = QString::fromUtf8(fields.value[0]);
    // A model naming NVR still fills record.model, but the reply sets no announcedModel and its
    // verdict becomes Drop.
    if (model.contains(QStringLiteral("NVR"), Qt::CaseInsensitive)) {
        valid = false;
    } else {
        const QString speedDome = QString::fromLatin1(SPEED_DOME_MODEL);
        if (record.manufacturer.isEmpty() && model.contains(speedDome, Qt::CaseInsensitive)) {
            record.manufacturer = QString::fromLatin1(MAKER_NAME);
            if (record.name.isEmpty()) record.name = model;
        }
        record.announcedModel = model;
    }
    record.model = model;
    // The camera's key: without one it cannot be told apart from an impostor.
    record.macAddress = NormalizeMac(QString::fromUtf8(fields.value[8]));
    // Without a normalised MAC address, or without the host from field 3, the verdict is Drop even
    // though the record is partly filled.
    if (record.macAddress.isEmpty()) valid = false;
    if (fields.value[3].isEmpty()) {
        valid = false;
    } else {
        // Host and port reach the record through ParseCameraUrl, and callers then compare
        // record.host with the datagram's source.
        ParseCameraUrl(record, QStringLiteral("http://%1:%2")
                                   .arg(QString::fromUtf8(fields.value[3]),
                                        QString::fromUtf8(fields.value[4])));
    }
    return valid ? Verdict::Candidate : Verdict::Drop;
}

}  // namespace BroadcastWire
