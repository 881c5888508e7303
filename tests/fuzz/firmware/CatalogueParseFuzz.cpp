// libFuzzer target for the catalogue parser, in memory: the bytes are decoded as the catalogue
// fetch decodes them and parsed. Checks: no crash, nothing collected from a text that does not
// parse, and whatever was collected survives a save of the store and a re-read.
#include <cstdint>

#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FirmwareEntries entries;
    RequireSoundParse(ParseFirmwareEntries(text, entries), entries);
    return 0;
}
