/*
 * Builds the program's folder paths: the data folder by the XDG rule, the executable's folder and
 * the data folder fixed at build time.
 */
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

QString DefaultStorageFolder() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG rules require, and the default under the
    // home folder is used.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/Quorvane");
}

QString ExeDirectory() {
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
    return dir;
}

QString InstalledDataDirectory() { return QStringLiteral(FUT_DATA_DIR "/"); }
