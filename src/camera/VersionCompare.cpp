/*
 * Decides which stored firmware images a camera should get. SelectNewerImages walks the version
 * and path lists as pairs and asks IsNewerVersion about each one. Speed domes compare the text
 * that SpeedDomeVersionPart cuts out, and other cameras compare a number built from
 * VersionComponents.
 */
#include "camera/VersionCompare.h"

#include "platform/DecimalText.h"

QString SpeedDomeVersionPart(const QString& version) {
    const qsizetype gk = version.indexOf(QStringLiteral("gk"));
    // Without "gk" the part starts after the first character; with it, the part starts right after
    // the two letters. Example: "Vgk210NSA" finds "gk" at 1, starts at 3, finds "NSA" at 6 and
    // gives "210".
    const qsizetype start = gk < 0 ? 1 : gk + 2;
    if (start > version.size()) return QString();
    const qsizetype end = version.indexOf(QStringLiteral("NSA"), start);
    // With no "NSA" after the start the part is empty, and an empty part sorts before any
    // non-empty one.
    if (end < 0) return QString();
    return version.mid(start, end - start);
}

QStringList VersionComponents(const QString& version) {
    QStringList components;
    const QStringList parts = version.split(QLatin1Char('.'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        bool allDigits = true;
        for (QChar c : part) allDigits = allDigits && c >= QLatin1Char('0') && c <= QLatin1Char('9');
        if (allDigits) {
            components.append(part);
        } else if (part.contains(QLatin1Char('C'))) {
            QString digits;
            for (QChar c : part)
                if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
            components.append(digits);
        } else {
            components.append(QStringLiteral("0"));
        }
    }
    return components;
}

bool IsNewerVersion(const QString& candidate, const QString& current, bool speedDome) {
    if (speedDome) return SpeedDomeVersionPart(current) < SpeedDomeVersionPart(candidate);
    // Components are joined without separator, so padding the current version with empty
    // components to the candidate's length does not change its number.
    const int numberP = DecimalTextToInt(VersionComponents(current).join(QString()));
    // Example: current "5.2.1" joins to "521" and candidate "5.3.1" to "531"; after
    // DecimalTextToInt, 531 > 521 makes the candidate newer.
    const int numberQ = DecimalTextToInt(VersionComponents(candidate).join(QString()));
    return current == QStringLiteral("100") || numberQ > numberP;
}

QStringList SelectNewerImages(const QString& currentVersion, const QStringList& versions,
                              const QStringList& paths, bool speedDome, QString* lastVersion) {
    QStringList images;
    const qsizetype pairs = std::min(versions.size(), paths.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        if (!IsNewerVersion(versions[i], currentVersion, speedDome)) continue;
        images.append(paths[i]);
        // This is overwritten at each pick, so it ends with the last version picked and is left
        // untouched when nothing is picked; trailing entries of the longer list are ignored.
        if (lastVersion) *lastVersion = versions[i];
    }
    return images;
}
