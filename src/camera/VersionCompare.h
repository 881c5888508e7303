#pragma once

#include <QString>
#include <QStringList>

// Which stored firmware versions a camera should be given, in the order they are stored.

// Speed domes: the text between "gk" and the next "NSA", compared code unit by code unit.
QString SpeedDomeVersionPart(const QString& version);

// Other cameras: dot-separated components; digits stay, a part with a capital "C" keeps its
// digits, anything else becomes "0".
QStringList VersionComponents(const QString& version);

// Whether `candidate` is newer than the camera's `current` version by the rules above; the
// current version "100" counts as older than everything.
bool IsNewerVersion(const QString& candidate, const QString& current, bool speedDome);

// Picks, pair by pair, the paths whose version is newer than the camera's current one.
// `lastVersion`, when given, receives the version of the last path picked.
QStringList SelectNewerImages(const QString& currentVersion, const QStringList& versions,
                              const QStringList& paths, bool speedDome,
                              QString* lastVersion = nullptr);
