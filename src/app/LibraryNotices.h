#pragma once

#include <QString>

#include "firmware/FirmwareManager.h"

// What the front ends tell the user about the library as a whole, from the layout file of a
// language ([UI_PopupMessage]).

// The notice for a catalogue check that left the library as it was because the server's answer
// was no catalogue or listed no series; empty for any other outcome.
QString CatalogueNotice(int languageId, CatalogueOutcome outcome);

// "The firmware library is in use by another program (pid N); waiting…"
QString LibraryInUseNotice(int languageId, long long pid);
