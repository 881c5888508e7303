#pragma once

#include <QString>

// Names from the catalogue and the store become paths inside the storage folder, so only a bare
// file name is accepted: no separator, no drive, not "." or "..", no NUL.
bool IsPlainFileName(const QString& name);

// folder + "/" + name for a plain file name; empty for anything else, so that no caller can
// reach outside the folder with a name it was given.
QString StorageFilePath(const QString& folder, const QString& name);
