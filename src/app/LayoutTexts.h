#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Every visible text, and the place, size and font of most controls, come from the layout file of
// the current language, a plain profile file ("[section]" lines and "key=value" lines). Every read
// names a built-in default, used when the file, the section or the key is missing. The window and
// the command line read through these functions only.

constexpr int LAYOUT_TEXT_MAX_CHARS = 1023;

// "Layout_CH.ini" (1028), "Layout_CN.ini" (2052), "Layout_EN.ini" (any other language).
QString LayoutFileName(int languageId);
// The first folder of `folders` (each with a trailing separator) that holds the layout file of the
// language; the first folder when none does, so that every read falls back to its default.
QString LayoutFilePathIn(int languageId, const QStringList& folders);
// The layout file beside the program, else the one in the installed data folder. Built anew at
// every call so that a language change takes effect at the next read.
QString LayoutFilePath(int languageId);

// One read of [section] key from a profile file. Section and key names ignore letter case; the
// value is trimmed, loses one pair of enclosing quotes and is cut to LAYOUT_TEXT_MAX_CHARS, as the
// default is. A file with a UTF-16 byte-order mark is read as UTF-16, any other as UTF-8.
QString ReadProfileText(const QString& filePath, const QString& section, const QString& key,
                        const QString& defaultText);

// One read from the layout file of a language.
QString LayoutText(int languageId, const QString& section, const QString& key,
                   const QString& defaultText);

// The seven fields of a style entry: placement in the parent's client area, then the font of a
// skinned control. Standard controls use the placement only.
struct LayoutStyle {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool bold = false;
    qint16 fontSize = 0;  // points
    QString fontFace;

    bool operator==(const LayoutStyle&) const = default;
};

// Splits a style value: commas are the only separator and a run of them counts as one, at most
// seven fields; fields 1 to 6 by the leading-digits rule, field 7 as written.
LayoutStyle ParseLayoutStyle(QStringView value);

// The text section of a style section: "Main.Style" gives "Main".
QString TextSectionOf(const QString& styleSection);

struct StyledText {
    LayoutStyle style;
    QString text;
};

// The style read of one control: [styleSection] key parsed as a style, then [text section] key as
// its text, both with the same default (so a missing style entry is parsed from the default text).
StyledText ReadLayoutStyle(const QString& filePath, const QString& styleSection,
                           const QString& key, const QString& defaultText);

// Layout texts are data, never format strings: the first `placeholder` ("%s", "%d") is replaced by
// `value` as text, everything else stays as written.
QString FillPlaceholder(QString text, QStringView placeholder, const QString& value);
