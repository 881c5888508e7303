/*
 * Merges catalogue records into a caller-owned series list. A series is found by name through
 * byName_. A matching record is found either by scanning a small series or through a per-series
 * key table that is built on first use. Positions are stored as indices, so appending to the
 * vectors never invalidates them.
 */
#include "firmware/SeriesIndex.h"

SeriesIndex::SeriesIndex(std::vector<FirmwareSeries>& series) : series_(series) {
    // Several series may share one name; their indices are kept in list order, so front() is the
    // first of them.
    for (size_t i = 0; i < series_.size(); ++i) byName_[series_[i].Name].push_back(i);
}

QString SeriesIndex::KeyOf(const FirmwareRecord& record) {
    // NUL cannot occur in an XML attribute, so the joined key is unambiguous.
    const QChar separator(0);
    return record.Model + separator + record.ProductName + separator + record.HWVer + separator +
           record.LatestFWVer;
}

SeriesIndex::RecordKeys& SeriesIndex::KeysOf(size_t seriesIndex) {
    auto found = recordKeys_.find(seriesIndex);
    if (found != recordKeys_.end()) return *found;
    // The table is built once per series, the first time it is needed, and Merge keeps it current
    // as it appends records.
    RecordKeys& keys = recordKeys_[seriesIndex];
    const auto& records = series_[seriesIndex].Records;
    for (size_t r = 0; r < records.size(); ++r) keys[KeyOf(records[r])].push_back(r);
    return keys;
}

void SeriesIndex::Refresh(FirmwareRecord& existing, const FirmwareRecord& record) {
    existing.LatestMD5 = record.LatestMD5;
    existing.LatestFilename = record.LatestFilename;
    existing.Size = record.Size;
    existing.Seen = true;
}

bool SeriesIndex::Merge(const QString& seriesName, const FirmwareRecord& record) {
    auto named = byName_.find(seriesName);
    if (named == byName_.end()) {
        series_.push_back(FirmwareSeries{seriesName, {}, false, false});
        named = byName_.insert(seriesName, {series_.size() - 1});
    }
    QString key;  // made when a series is large enough to be keyed
    for (const size_t s : *named) {
        FirmwareSeries& series = series_[s];
        // This is a series below 16 records that has never been keyed: compare the four fields
        // directly, refresh every match, and append only when nothing matched.
        if (series.Records.size() < KEYED_FROM_RECORDS && !recordKeys_.contains(s)) {
            bool same = false;
            for (FirmwareRecord& existing : series.Records) {
                if (existing.Model == record.Model && existing.ProductName == record.ProductName &&
                    existing.HWVer == record.HWVer && existing.LatestFWVer == record.LatestFWVer) {
                    Refresh(existing, record);
                    same = true;
                }
            }
            if (!same) series.Records.push_back(record);
            continue;
        }
        // The key is built once per Merge call and reused for every series sharing the name.
        if (key.isNull()) key = KeyOf(record);
        RecordKeys& keys = KeysOf(s);
        auto same = keys.find(key);
        if (same == keys.end()) {
            series.Records.push_back(record);
            keys[key].push_back(series.Records.size() - 1);
            continue;
        }
        for (const size_t r : *same) Refresh(series.Records[r], record);
    }
    FirmwareSeries& first = series_[named->front()];
    first.Seen = true;
    return first.Checked;
}
