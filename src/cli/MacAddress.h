#pragma once

#include <QString>

// A MAC address as the user types it: six pairs of hexadecimal digits separated by ":" or "-"
// (or none), any letter case. Returns the 12 digits in capitals, or an empty text when `text` is
// not such an address.
QString NormalizeMac(const QString& text);
// Whether a camera's key (its MAC address text as discovered) names that address.
bool SameMac(const QString& cameraKey, const QString& normalizedMac);
