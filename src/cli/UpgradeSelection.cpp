/*
 * Splits the found cameras into selected and others, by MAC address or by the all flag, and lists
 * the requested addresses that no found camera matched. It then gives each selected camera that
 * needs a password the user name and its own password.
 */
#include "cli/UpgradeSelection.h"

#include "discovery/MacAddress.h"
#include "cli/PasswordSource.h"

UpgradeChoice ChooseCameras(const std::vector<CameraRow>& found, const QStringList& macs,
                            bool all) {
    UpgradeChoice choice;
    QStringList seen;
    for (const CameraRow& row : found) {
        bool wanted = all;
        // A camera matching several entries marks each of them as seen; with all set, the loop
        // still runs, so unmatched entries still land in notFound.
        for (const QString& mac : macs) {
            if (!SameMac(row.key, mac)) continue;
            wanted = true;
            seen.append(mac);
        }
        (wanted ? choice.selected : choice.others).push_back(row);
    }
    for (const QString& mac : macs)
        if (!seen.contains(mac)) choice.notFound.append(mac);
    return choice;
}

QStringList AssignPasswords(std::vector<CameraRow>& selected, const PasswordSource& passwords,
                            const QString& userName) {
    QStringList missing;
    for (CameraRow& row : selected) {
        if (!NeedsPassword(row)) continue;
        row.userName = userName;
        // The lookup uses the normalized key; on an empty password the camera's unnormalized key
        // is returned, while the user name stays set.
        row.password = passwords.PasswordFor(NormalizeMac(row.key));
        if (row.password.isEmpty()) missing.append(row.key);
    }
    return missing;
}
