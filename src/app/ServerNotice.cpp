/*
 * Builds the message for a missing firmware server. It names the given machine settings file in
 * parentheses, or just "the machine settings" when the path is empty.
 */
#include "app/ServerNotice.h"

QString MissingServerNotice(const QString& machineSettingsFile) {
    const QString where = machineSettingsFile.isEmpty()
                              ? QStringLiteral("the machine settings")
                              : QStringLiteral("the machine settings (%1)").arg(machineSettingsFile);
    return QStringLiteral("No firmware server is set: run \"firmware-upgrade-cli config set-server "
                          "URL\", or add the line \"URL=<address of the firmware server>\" to %1")
        .arg(where);
}
