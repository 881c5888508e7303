/*
 * Turns the --address values and the --address-file lines into one list of distinct camera
 * addresses, refusing the whole input at the first bad entry or when it grows past
 * AddressSearch::MAX_ADDRESSES. After a search it reports on stderr which named addresses held no
 * camera. Describe and TooMany build the error texts that both input paths share. AddDistinct
 * keeps the first occurrence of each address, so an address repeated across entries and the file
 * counts once.
 */
#include "cli/AddressList.h"

#include <QFile>
#include <map>

#include "cli/Console.h"
#include "discovery/AddressSearch.h"

namespace {

// More addresses without a description are counted, not listed.
constexpr int SILENT_ADDRESSES_LISTED = 8;

// Gives empty text for AddressError::None; every other kind names the offending entry as the user
// wrote it, after trimming.
QString Describe(AddressError error, const QString& entry) {
    switch (error) {
        case AddressError::None:
            break;
        case AddressError::Malformed:
            return QStringLiteral("\"%1\" is not an address (a.b.c.d, a.b.c.d:PORT, "
                                  "https://a.b.c.d[:PORT]), a range a.b.c.d-e or a block "
                                  "a.b.c.d/n")
                .arg(entry);
        case AddressError::Loopback:
            return QStringLiteral("\"%1\" is a loopback address: no camera answers there").arg(entry);
        case AddressError::Multicast:
            return QStringLiteral("\"%1\" is a multicast address: no camera answers there")
                .arg(entry);
        case AddressError::Broadcast:
            return QStringLiteral("\"%1\" is the broadcast address: no camera answers there")
                .arg(entry);
        case AddressError::Unspecified:
            return QStringLiteral("\"%1\" is the unspecified address: no camera answers there")
                .arg(entry);
        case AddressError::BlockTooLarge:
            return QStringLiteral("\"%1\" is a block wider than /%2; name at most %3 addresses")
                .arg(entry)
                .arg(MAX_ADDRESS_BLOCK_PREFIX)
                .arg(AddressSearch::MAX_ADDRESSES);
    }
    return QString();
}

QString TooMany() {
    return QStringLiteral("more than %1 addresses named; name at most %1 per run")
        .arg(AddressSearch::MAX_ADDRESSES);
}

// Adds the line's addresses that are not listed yet.
void AddDistinct(const QList<CameraAddress>& parsed, QList<CameraAddress>& addresses) {
    for (const CameraAddress& address : parsed)
        if (!addresses.contains(address)) addresses.append(address);
}

}  // namespace

bool ReadAddressList(const QStringList& values, const QString& filePath,
                     QList<CameraAddress>& addresses, QString& error) {
    // The addresses are collected here and copied to `addresses` only on success, so a failed read
    // leaves the caller's list as it was.
    QList<CameraAddress> all;
    for (const QString& value : values) {
        // Empty pieces from doubled or trailing commas are skipped; one piece may expand to
        // several addresses, as a range or a block does.
        for (const QString& entry : value.split(u',', Qt::SkipEmptyParts)) {
            QList<CameraAddress> parsed;
            const AddressError result = ParseAddressLine(entry.trimmed(), parsed);
            if (result != AddressError::None) {
                error = QStringLiteral("--address: ") + Describe(result, entry.trimmed());
                return false;
            }
            AddDistinct(parsed, all);
        }
    }
    if (!filePath.isEmpty()) {
        QFile file(filePath);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("--address-file %1 cannot be read").arg(filePath);
            return false;
        }
        int lineNumber = 0;
        while (!file.atEnd()) {
            ++lineNumber;
            const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
            // Blank lines and '#' lines are skipped but still counted, so the line numbers in
            // errors match the file.
            if (line.isEmpty() || line.startsWith(u'#')) continue;
            QList<CameraAddress> parsed;
            const AddressError result = ParseAddressLine(line, parsed);
            if (result != AddressError::None) {
                error = QStringLiteral("%1 line %2: ").arg(filePath).arg(lineNumber) +
                        Describe(result, line);
                return false;
            }
            AddDistinct(parsed, all);
            // A huge file is refused at the first line past the limit, not read to its end.
            if (all.size() > AddressSearch::MAX_ADDRESSES) {
                error = QStringLiteral("%1 line %2: ").arg(filePath).arg(lineNumber) + TooMany();
                return false;
            }
        }
    }
    // This is checked again because the --address values, and any run without a file, never reach
    // the per-line check above. Example: two --address ranges that together pass the limit fail
    // here, with no line number.
    if (all.size() > AddressSearch::MAX_ADDRESSES) {
        error = TooMany();
        return false;
    }
    addresses = all;
    return true;
}

void ReportAddressOutcomes(const AddressSearch& search) {
    QStringList silent;
    // Each NotACamera address is named at once and NoAnswer addresses are gathered; other outcomes
    // are not reported.
    for (const auto& [address, outcome] : search.Outcomes()) {
        if (outcome == AddressProbeOutcome::NotACamera)
            PrintError(QStringLiteral("%1: not one of the maker's cameras; nothing else was sent "
                                      "to it")
                           .arg(address));
        else if (outcome == AddressProbeOutcome::NoAnswer)
            silent.append(address);
    }
    if (silent.isEmpty()) return;
    // Up to SILENT_ADDRESSES_LISTED silent addresses are listed by text; with 9 or more, only
    // their count is printed.
    if (silent.size() <= SILENT_ADDRESSES_LISTED)
        PrintError(QStringLiteral("no device description from %1")
                       .arg(silent.join(QStringLiteral(", "))));
    else
        PrintError(QStringLiteral("no device description from %1 of the addresses named")
                       .arg(silent.size()));
}
