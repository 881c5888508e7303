/*
 * Standard Base64 with the RFC 4648 alphabet. Encoding turns each three bytes into four characters
 * and pads with "=". Decoding packs characters into a 24-bit group and stops at the first
 * character outside the alphabet.
 */
#include "discovery/Base64.h"

namespace {
constexpr char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps a character to its 6-bit value, or to -1 for "=" and any other character outside the
// alphabet, which Base64Decode takes as the end of the text.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}
}  // namespace

QByteArray Base64Encode(const QByteArray& bytes) {
    QByteArray text;
    text.reserve((bytes.size() + 2) / 3 * 4);
    for (qsizetype i = 0; i < bytes.size(); i += 3) {
        const qsizetype remaining = bytes.size() - i;
        uint32_t group = static_cast<uint8_t>(bytes[i]) << 16;
        if (remaining > 1) group |= static_cast<uint8_t>(bytes[i + 1]) << 8;
        if (remaining > 2) group |= static_cast<uint8_t>(bytes[i + 2]);
        text.append(ALPHABET[(group >> 18) & 63]);
        text.append(ALPHABET[(group >> 12) & 63]);
        // A last group of one byte gives two characters and "==", and one of two bytes gives three
        // characters and "=", so 4 bytes become 8 characters.
        text.append(remaining > 1 ? ALPHABET[(group >> 6) & 63] : '=');
        text.append(remaining > 2 ? ALPHABET[group & 63] : '=');
    }
    return text;
}

int Base64Decode(const char* text, int length, unsigned char* out, int capacity) {
    int written = 0;
    uint32_t group = 0;
    int sextets = 0;
    for (int i = 0; i < length; ++i) {
        const int value = SextetOf(text[i]);
        if (value < 0) break;  // "=" or any other character ends the text
        group = (group << 6) | static_cast<uint32_t>(value);
        if (++sextets == 4) {
            for (int shift = 16; shift >= 0 && written < capacity; shift -= 8)
                out[written++] = static_cast<unsigned char>(group >> shift);
            group = 0;
            sextets = 0;
        }
    }
    // Trace of "QQ": the group holds 12 bits, shifting left by 12 puts them at bits 23 to 12, and
    // k = 0 takes the top byte as the single output byte.
    if (sextets >= 2) {  // 2 sextets carry one byte, 3 carry two
        group <<= 6 * (4 - sextets);
        for (int k = 0; k < sextets - 1 && written < capacity; ++k)
            out[written++] = static_cast<unsigned char>(group >> (16 - 8 * k));
    }
    return written;
}
