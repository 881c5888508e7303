#pragma once

#include <QString>
#include <optional>

// The text of a settings file as administrators write it by hand: "name=value" lines, "[Section]"
// lines, comment lines starting with ";" or "#", blank lines. A value is everything after the
// first "=" of its line, exactly as written (commas, semicolons, quotes, blanks and any UTF-8
// text are part of it); the name is the text before it without surrounding blanks. The values of
// the settings are those before the first section and in "[General]", where QSettings' INI
// files put them, so files written by either stay readable by both.
namespace SettingsFile {

// The value of `name` (the last line naming it wins, as in INI files); nothing when no line names
// it or the value is in a typed QSettings form ("@Variant(...)" and the like), which is no text.
std::optional<QString> Find(const QString& text, const QString& name);

// `text` with `name` set to `value`: the line that names it is replaced, any other line stays as
// it was; a new value goes at the end of the settings' section. Nothing when the value cannot be
// written on one line (it holds a line break).
std::optional<QString> Set(const QString& text, const QString& name, const QString& value);

}  // namespace SettingsFile
