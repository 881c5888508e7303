#include "camera/VersionCompare.h"

#include "app/DecimalText.h"

QString SpeedDomeVersionPart(const QString& version) {
    const qsizetype gk = version.indexOf(QStringLiteral("gk"));
    const qsizetype start = gk < 0 ? 1 : gk + 2;
    if (start > version.size()) return QString();
    const qsizetype end = version.indexOf(QStringLiteral("NSA"), start);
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

QStringList SelectNewerImages(const QString& currentVersion, const QStringList& versions,
                              const QStringList& paths, bool speedDome) {
    QStringList images;
    const qsizetype pairs = std::min(versions.size(), paths.size());
    if (speedDome) {
        const QString current = SpeedDomeVersionPart(currentVersion);
        for (qsizetype i = 0; i < pairs; ++i)
            if (current < SpeedDomeVersionPart(versions[i])) images.append(paths[i]);
        return images;
    }
    QStringList p = VersionComponents(currentVersion);
    for (qsizetype i = 0; i < pairs; ++i) {
        const QStringList q = VersionComponents(versions[i]);
        while (p.size() < q.size()) p.append(QString());  // kept for the following versions
        const int numberP = DecimalTextToInt(p.join(QString()));
        const int numberQ = DecimalTextToInt(q.join(QString()));
        if (currentVersion == QStringLiteral("100") || numberQ > numberP) images.append(paths[i]);
    }
    return images;
}
