#pragma once

#include <QString>

// Every visible text comes from the layout file of the current language, a plain profile file
// ("[section]" lines and "key=value" lines) beside the program. Every read names a built-in
// default, used when the file, the section or the key is missing.

constexpr int LAYOUT_TEXT_MAX_CHARS = 1023;

// "Layout_CH.ini" (1028), "Layout_CN.ini" (2052), "Layout_EN.ini" (any other language).
QString LayoutFileName(int languageId);
// The layout file beside the program; built anew at every call so that a language change takes
// effect at the next read.
QString LayoutFilePath(int languageId);

// One read of [section] key from a profile file. Section and key names ignore letter case; the
// value is trimmed, loses one pair of enclosing quotes and is cut to LAYOUT_TEXT_MAX_CHARS. A file
// with a UTF-16 byte-order mark is read as UTF-16, any other as UTF-8.
QString ReadProfileText(const QString& filePath, const QString& section, const QString& key,
                        const QString& defaultText);

// One read from the layout file of a language.
QString LayoutText(int languageId, const QString& section, const QString& key,
                   const QString& defaultText);
