#pragma once

#include <vector>

#include "firmware/FirmwareRecord.h"
#include "firmware/FirmwareXml.h"

// Checks shared by the firmware fuzz targets; a failed check prints what failed and aborts.
void Require(bool condition, const char* what);

// The series a loaded store would hold for these entries: one series per name, every record
// with its image stored at the entry's version.
std::vector<FirmwareSeries> SeriesOfEntries(const FirmwareEntries& entries);

// Every record of `series` survives FormatStore and a parse of the saved bytes unchanged.
void RequireSavedStoreReadsBack(const std::vector<FirmwareSeries>& series);

// The outcome of a parse that returned `parsed`: nothing collected when it failed, otherwise every
// entry survives FormatStore and a parse of the saved bytes.
void RequireSoundParse(bool parsed, const FirmwareEntries& entries);
