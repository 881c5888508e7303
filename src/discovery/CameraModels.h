#pragma once

#include <QString>

// The maker's name and the model rules that searches, identification, upgrades and the pages
// all go by.
inline constexpr const char* MAKER_NAME = "Quorvane";
inline constexpr const char* SPEED_DOME_MODEL = "EQN-280R";
inline constexpr const char* FAMILY_74XR = "Quorvane-74xR";
inline constexpr const char* FAMILY_36XK = "Quorvane-36xK";

// A "KX-211Rp" is listed as the "KX-210Kp" it replaces, and its configuration saved under
// "KX-211R" goes back under "KX-210K".
inline constexpr const char* REPLACED_MODEL = "KX-211R";
inline constexpr const char* REPLACING_MODEL = "KX-210K";

bool IsSpeedDome(const QString& announcedModel);
// Whether an announced model names the 74xR family, whose upgrades get larger budgets.
bool IsFamily74xR(const QString& announcedModel);
// The 74xR and 36xK families tell their model through systemGT.cgi.
bool IsFamilyWithSystemGT(const QString& announcedModel);
// The model text a camera is listed with: a "KX-211Rp" is listed as "KX-210Kp".
QString ListedModel(const QString& announcedModel);
