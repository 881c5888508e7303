#pragma once

#include <QByteArray>

// RFC 4648 Base64 with "=" padding and no line breaks.
QByteArray Base64Encode(const QByteArray& bytes);
// Decodes `length` characters of `text` into at most `capacity` bytes and returns the count.
// Decoding stops at the first "=" and at the first character outside the alphabet; a final group
// of two or three characters yields one or two bytes, a single one yields nothing.
int Base64Decode(const char* text, int length, unsigned char* out, int capacity);
