#pragma once

#include <QString>

// The one spelling of a MAC address inside the program: six pairs of hexadecimal digits in
// capitals, joined by ":". Every MAC address that comes in (discovery answers, the command line,
// password files, stored files) goes through NormalizeMac before it is used as a key or compared,
// so that one camera announced in two spellings is still one camera.
//
// Accepted: six pairs separated by ":" or by "-" (the same separator throughout) or by nothing,
// any letter case, blanks around. Anything else yields an empty text and must be refused.
QString NormalizeMac(const QString& text);
// Both texts name the same MAC address (false when either is not a MAC address).
bool SameMac(const QString& a, const QString& b);
