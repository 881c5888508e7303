/*
 * Collects the --mac option's values, split at commas, as normalized addresses. The first value
 * that is not an address ends the reading with a usage error.
 */
#include "cli/MacOption.h"

#include "cli/CommandLine.h"
#include "discovery/MacAddress.h"

bool ReadMacOption(CommandParser& command, QStringList& macs, int& status) {
    for (const QString& value : command.Parser().values(QStringLiteral("mac"))) {
        for (const QString& text : value.split(u',', Qt::SkipEmptyParts)) {
            const QString mac = NormalizeMac(text);
            if (mac.isEmpty()) {
                status = command.UsageError(
                    QStringLiteral("\"%1\" is not a MAC address (like 00:11:22:33:44:55)")
                        .arg(text));
                return false;
            }
            // Once normalized, "00:11:22:33:44:55" and "00-11-22-33-44-55" are one entry.
            if (!macs.contains(mac)) macs.append(mac);
        }
    }
    return true;
}
