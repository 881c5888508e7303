#pragma once

#include <QStringList>

class CommandParser;

// The values of the command's --mac option (repeated, or separated by commas) in NormalizeMac
// form, each once. False after a usage error for a value that is no MAC address (`status` set).
bool ReadMacOption(CommandParser& command, QStringList& macs, int& status);
