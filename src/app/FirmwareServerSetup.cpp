/*
 * Checks that a firmware server address is a valid http or https URL with a host, and probes it by
 * fetching and parsing its catalogue.
 */
#include "app/FirmwareServerSetup.h"

#include <QUrl>
#include <vector>

#include "firmware/FirmwareManager.h"
#include "firmware/FirmwareTransport.h"
#include "firmware/FirmwareXml.h"
#include "net/ResultCodes.h"

bool NormaliseServerUrl(QString& url) {
    url = url.trimmed();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() && !parsed.host().isEmpty() &&
           (parsed.scheme() == QLatin1String("http") || parsed.scheme() == QLatin1String("https"));
}

int CheckFirmwareServer(IFirmwareTransport& transport, const QString& url) {
    QString text;
    const int result =
        transport.FetchCatalogue(url + QLatin1StringView(FirmwareManager::CATALOGUE_PATH), text);
    // A non-OK transport result is returned unchanged.
    if (result != HTTP_OK) return result;
    // As the catalogue check reads it: anything before the document is dropped.
    const qsizetype start = text.indexOf(QLatin1Char('<'));
    // Only a positive index trims: text with no '<' (-1) or starting with it (0) is left whole.
    if (start > 0) text.remove(0, start);
    FirmwareEntries entries;
    // The parsed entries are discarded; only whether parsing succeeded matters.
    return ParseFirmwareEntries(text, entries) ? HTTP_OK : HTTP_FAILED;
}
