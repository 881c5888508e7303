/*
 * Classifies announced model texts: speed domes and the 74xR family by case-insensitive substring,
 * the systemGT families by exact, case-sensitive equality, and the replaced model by its listed
 * name.
 */
#include "discovery/CameraModels.h"

bool IsSpeedDome(const QString& announcedModel) {
    return announcedModel.contains(QLatin1String(SPEED_DOME_MODEL), Qt::CaseInsensitive);
}

bool IsFamily74xR(const QString& announcedModel) {
    for (const char* family : {"KX-740R", "RZ-740R", "74xR"})
        if (announcedModel.contains(QLatin1String(family), Qt::CaseInsensitive)) return true;
    return false;
}

bool IsFamilyWithSystemGT(const QString& announcedModel) {
    return announcedModel == QLatin1String(FAMILY_74XR) ||
           announcedModel == QLatin1String(FAMILY_36XK);
}

QString ListedModel(const QString& announcedModel) {
    const QString replaced = QLatin1String(REPLACED_MODEL) + QLatin1Char('p');
    // Any text containing "KX-211Rp" in any case is replaced whole: "kx-211rp-A" yields
    // "KX-210Kp", dropping the suffix.
    if (!announcedModel.contains(replaced, Qt::CaseInsensitive)) return announcedModel;
    return QLatin1String(REPLACING_MODEL) + QLatin1Char('p');
}
