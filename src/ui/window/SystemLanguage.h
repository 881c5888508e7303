#pragma once

#include <QString>

// The layout language of a locale name ("zh_TW", "en_GB", ...), for an installation that has no
// stored "LangID": Traditional Chinese 1028 for Taiwan and Hong Kong, Simplified Chinese 2052 for
// any other Chinese, else English 9.
int LanguageOfLocale(const QString& localeName);
