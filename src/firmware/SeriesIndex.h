#pragma once

#include <QHash>
#include <QString>
#include <vector>

#include "firmware/FirmwareRecord.h"

// Lookups by key into a list of series while catalogue entries are merged into it, so that a
// catalogue of n entries merges in time linear in n. Valid while only this index changes the
// list (the caller holds the library's lock).
class SeriesIndex {
public:
    explicit SeriesIndex(std::vector<FirmwareSeries>& series);

    // Merges one catalogue record into the series of that name: every record of the same
    // product, model, hardware version and version takes the new file name, MD5 and size and is
    // seen; a series without such a record gets the new one appended; a missing series is
    // created unchecked. Returns the Checked flag of the first series of that name.
    bool Merge(const QString& seriesName, const FirmwareRecord& record);

private:
    using RecordKeys = QHash<QString, std::vector<size_t>>;
    // A series with fewer records is searched record by record: a key table per series would
    // cost more memory than a large catalogue of small series can afford.
    static constexpr size_t KEYED_FROM_RECORDS = 16;
    static QString KeyOf(const FirmwareRecord& record);
    RecordKeys& KeysOf(size_t seriesIndex);
    static void Refresh(FirmwareRecord& existing, const FirmwareRecord& record);

    std::vector<FirmwareSeries>& series_;
    QHash<QString, std::vector<size_t>> byName_;  // series indices per name, in list order
    QHash<size_t, RecordKeys> recordKeys_;        // built when a series is first merged into
};
