#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "cli/CameraRows.h"

class PasswordSource;

// The cameras an upgrade works on, chosen from those found.
struct UpgradeChoice {
    std::vector<CameraRow> selected;
    std::vector<CameraRow> others;
    QStringList notFound;  // MAC addresses asked for that no found camera has
};

// `macs` in NormalizeMac form; `all` selects every found camera.
UpgradeChoice ChooseCameras(const std::vector<CameraRow>& found, const QStringList& macs, bool all);

// Whether a selected camera needs a password given to it: one that discovery logged in with the
// default credentials keeps those (the page's "****" cell), and none goes to one in conflict.
inline bool NeedsPassword(const CameraRow& row) { return !row.defaultLogin && row.error.isEmpty(); }

// Gives every selected camera that needs a password `userName` and its password from `passwords`.
// Returns the keys of the selected cameras left without a password (empty: all set).
QStringList AssignPasswords(std::vector<CameraRow>& selected, const PasswordSource& passwords,
                            const QString& userName);
