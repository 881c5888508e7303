/*
 * Matches by prefix and substring: "zh_Hant_SG" gives 1028, "zh_SG" gives 2052, "fr_FR" gives 9.
 */
#include "ui/window/SystemLanguage.h"

int LanguageOfLocale(const QString& localeName) {
    if (!localeName.startsWith(QLatin1String("zh"))) return 9;
    if (localeName.contains(QLatin1String("TW")) || localeName.contains(QLatin1String("HK")) ||
        localeName.contains(QLatin1String("Hant")))
        return 1028;
    return 2052;
}
