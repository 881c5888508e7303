/*
 * Turns library outcomes into user notices by reading keys from the [UI_PopupMessage] section of
 * the language's layout file. Each read carries a built-in default equal to the inventory's, and
 * the in-use notice gets the process id inserted as text.
 */
#include "app/LibraryNotices.h"

#include "app/LayoutTexts.h"

namespace {

const QString MESSAGE_SECTION = QStringLiteral("UI_PopupMessage");

}  // namespace

QString CatalogueNotice(int languageId, CatalogueOutcome outcome) {
    switch (outcome) {
        case CatalogueOutcome::NotACatalogue:
            return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("NotACatalogue"),
                              QStringLiteral("The firmware server did not answer with a firmware "
                                             "catalogue"));
        case CatalogueOutcome::NoSeries:
            return LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("CatalogueWithoutSeries"),
                              QStringLiteral("The firmware catalogue lists no series; the library "
                                             "was left as it was"));
        // Any other outcome returns an empty string without reading the layout file.
        default:
            return QString();
    }
}

QString LibraryInUseNotice(int languageId, long long pid) {
    return FillPlaceholder(
        LayoutText(languageId, MESSAGE_SECTION, QStringLiteral("LibraryInUse"),
                   QStringLiteral("The firmware library is in use by another program (pid %d); "
                                  "waiting\u2026")),
        u"%d", QString::number(pid));
}
