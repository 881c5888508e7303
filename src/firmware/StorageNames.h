#pragma once

#include <QString>

// Names from the catalogue and the store become paths inside the storage folder, so only a bare
// file name is accepted: no separator, no drive, not "." or "..", no control character and no
// double quote (the name also goes into the header of every upload), and none of the program's
// own files there (the store file, the trace log).
bool IsPlainFileName(const QString& name);
// A name that can stand in a quoted multipart header parameter: no double quote, no control
// character.
bool IsQuotableName(const QString& name);

// folder + "/" + name for a plain file name; empty for anything else, so that no caller can
// reach outside the folder with a name it was given.
QString StorageFilePath(const QString& folder, const QString& name);
