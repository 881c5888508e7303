/*
 * Checks what the store parser makes of a fuzz input. RequireSoundParse is the entry point. A
 * failed parse must leave the entry list empty. A successful one is turned into series by
 * SeriesOfEntries, written out with FormatStore, and parsed again by RequireSavedStoreReadsBack,
 * which matches each record that has an image against the re-read entries in order. Any failed
 * check goes through Require, which prints the reason and aborts.
 */
#include "StoreRoundTrip.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

// Aborting, rather than returning, is what makes libFuzzer keep the input as a crashing case.
void Require(bool condition, const char* what) {
    if (condition) return;
    fprintf(stderr, "firmware fuzz: %s\n", what);
    abort();
}

std::vector<FirmwareSeries> SeriesOfEntries(const FirmwareEntries& entries) {
    std::vector<FirmwareSeries> series;
    for (const FirmwareEntry& e : entries) {
        FirmwareRecord record;
        record.ProductName = e.ProductName;
        record.Model = e.Model;
        record.HWVer = e.HWVer;
        record.StoredFWVer = record.LatestFWVer = e.FWVer;
        record.StoredMD5 = record.LatestMD5 = e.MD5;
        record.StoredFilename = record.LatestFilename = e.Filename;
        // QString::toInt gives 0 for text that is not a whole number, so such a size is saved as
        // "0".
        record.Size = e.Size.toInt();
        auto named = std::find_if(series.begin(), series.end(),
                                  [&](const FirmwareSeries& s) { return s.Name == e.Series; });
        // Series are matched by exact name. The first entry of a name sets the series' Checked
        // flag, and later entries of that name only add records.
        if (named == series.end())
            series.push_back(
                FirmwareSeries{e.Series, {record}, e.Checked == QLatin1String("1"), false});
        else
            named->Records.push_back(record);
    }
    return series;
}

void RequireSavedStoreReadsBack(const std::vector<FirmwareSeries>& series) {
    FirmwareEntries entries;
    Require(ParseFirmwareEntries(FormatStore(series), entries), "a saved store does not parse");
    // `i` walks the re-read entries in the order the loops visit records: series first, then their
    // records.
    size_t i = 0;
    for (const FirmwareSeries& s : series) {
        for (const FirmwareRecord& r : s.Records) {
            if (r.StoredFilename.isEmpty()) continue;  // a record without an image is not kept
            Require(i < entries.size(), "a saved record is missing");
            const FirmwareEntry& e = entries[i++];
            // The series flag must come back as the text "1" or "0", whatever the first entry
            // held.
            Require(e.Series == s.Name && e.ProductName == r.ProductName && e.Model == r.Model &&
                        e.HWVer == r.HWVer && e.FWVer == r.StoredFWVer &&
                        e.Filename == r.StoredFilename && e.MD5 == r.StoredMD5 &&
                        e.Size == QString::number(r.Size) &&
                        e.Checked == QString::number(s.Checked ? 1 : 0),
                    "a saved record reads back different");
        }
    }
    Require(i == entries.size(), "the saved store holds extra records");
}

void RequireSoundParse(bool parsed, const FirmwareEntries& entries) {
    if (parsed)
        RequireSavedStoreReadsBack(SeriesOfEntries(entries));
    else
        Require(entries.empty(), "a text that does not parse yielded entries");
}
