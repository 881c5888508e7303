#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "discovery/CameraAddress.h"

class AddressSearch;

// The cameras named on the command line: `values` of --address (each an address, a range or a
// block, several separated by commas) and the lines of the --address-file at `filePath` (empty:
// none). Everything is checked before anything is sent: false with the reason in `error` when
// an entry is malformed (a file's line number named), refused, or the whole comes to more than
// AddressSearch::MAX_ADDRESSES distinct addresses.
bool ReadAddressList(const QStringList& values, const QString& filePath,
                     QList<CameraAddress>& addresses, QString& error);

// After a search: on stderr, the named addresses where no camera of the maker's answered (a
// device that is not one, or no device description at all).
void ReportAddressOutcomes(const AddressSearch& search);
