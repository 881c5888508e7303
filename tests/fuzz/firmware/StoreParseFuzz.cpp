// libFuzzer target for the store file parser, in memory: the bytes are parsed as "firmware.xml"
// (its encoding declaration applies). Checks: no crash, nothing collected from a file that does
// not parse, and whatever was collected survives a save and a re-read.
#include <cstdint>

#include "StoreRoundTrip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    FirmwareEntries entries;
    RequireSoundParse(ParseFirmwareEntries(bytes, entries), entries);
    return 0;
}
