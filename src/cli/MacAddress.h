#pragma once

#include <QString>
#include <QStringList>

// A MAC address as the user types it: six pairs of hexadecimal digits separated by ":" or "-"
// (or none), any letter case. Returns the 12 digits in capitals, or an empty text when `text` is
// not such an address.
QString NormalizeMac(const QString& text);
class CommandParser;
// The values of the command's --mac option (repeated, or separated by commas) in NormalizeMac
// form, each once. False after a usage error for a value that is no MAC address (`status` set).
bool ReadMacOption(CommandParser& command, QStringList& macs, int& status);

// Whether a camera's key (its MAC address text as discovered) names that address.
bool SameMac(const QString& cameraKey, const QString& normalizedMac);
