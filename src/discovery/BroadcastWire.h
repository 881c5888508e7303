#pragma once

#include <QByteArray>
#include <QString>
#include <array>

struct CameraRecord;

// The maker's broadcast discovery protocol: texts travel complemented bit by bit, Base64-encoded
// and followed by one zero byte.
namespace BroadcastWire {

inline constexpr const char* SIGNATURE = "VidaDoruz";
inline constexpr int SIGNATURE_LENGTH = 9;
inline constexpr int REPLY_TEXT_BYTES = 256;  // decoded reply text, terminating zero included
inline constexpr int FIELD_COUNT = 10;
inline constexpr std::array<int, FIELD_COUNT> FIELD_WIDTHS = {32, 32, 32, 16, 8,
                                                              16, 16, 16, 24, 64};

// Plain text -> datagram bytes (complement, Base64, one zero byte).
QByteArray Encode(const QByteArray& plain);
// The request "VidaDoruz, 00, ????" encoded: 29 bytes. Writes nothing and returns 0 when the
// buffer is too small.
int BuildRequest(char* buffer, int capacity);
// Datagram -> text: reads `data` up to its first zero byte (at most `length` bytes), decodes,
// complements and cuts the text at its first zero byte or at 255 bytes. Writes a zero-terminated
// text into `out` (capacity at least 1) and returns its length.
int DecodeReply(const char* data, int length, char* out, int capacity);
bool HasSignature(const char* text);

bool LooksLikeIpv4(const QString& text);
bool IsPortNumber(const QString& text);
bool LooksLikeMac(const QString& text);

// The ten fields of a reply, each cut to its width less one byte (at a character boundary).
struct Fields {
    std::array<QByteArray, FIELD_COUNT> value;
};
// Splits the reply text into items and fills the fields, skipping items that fail the field's
// check. False when the reply has fewer than two items.
bool ParseFields(const QString& reply, Fields& fields);

enum class Verdict { Candidate, Drop };
// Builds the record of a reply (before the credentials and the firmware probe). Candidate means
// the reply passed every check of the protocol; the caller still applies the maker filter.
Verdict BuildRecord(const QString& reply, CameraRecord& record);

}  // namespace BroadcastWire
