/*
 * Installs Qt's own translated strings for the program's Chinese language ids and keeps at most
 * one such translator installed at a time.
 */
#include "ui/window/QtTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

bool InstallQtTranslations(int languageId) {
    static QPointer<QTranslator> installed;
    // The previous translator goes first, so a failed load or a non-Chinese id leaves none
    // installed and Qt shows its built-in texts.
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const QString locale = languageId == 2052   ? QStringLiteral("zh_CN")
                           : languageId == 1028 ? QStringLiteral("zh_TW")
                                                : QString();
    if (locale.isEmpty()) return true;
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(QStringLiteral("qtbase_") + locale,
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    installed = translator;
    return true;
}
