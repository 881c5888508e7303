#pragma once

#include <QString>

// Names from the catalogue and the store become paths inside the storage folder and go into
// upload headers, so only a bare file name that is none of the program's own files is accepted:
// no separator, no drive, not "." or "..", no double quote, no control character, and not the
// store file, its temporary copies or the trace log.
bool IsPlainFileName(const QString& name);
// A name that can stand in a quoted multipart header parameter: no double quote, no control
// character.
bool IsQuotableName(const QString& name);

// folder + "/" + name for a plain file name; empty for anything else, so that no caller can
// reach outside the folder or onto the program's own files with a name it was given.
QString StorageFilePath(const QString& folder, const QString& name);

// The trace log the program keeps in the storage folder.
inline constexpr const char* TRACE_LOG_NAME = "trace.log";

// The URL of an image below the server URL: the file name percent-encoded as one path segment,
// so that a space, "#", "?" or "%" in it cannot end the request or name another resource.
// Characters allowed in a segment as they stand (letters, digits, "-._~!$&'()*+,;=@") go out
// unchanged.
QString ImageUrl(const QString& serverUrl, const QString& fileName);
