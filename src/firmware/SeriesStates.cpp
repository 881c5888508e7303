// The firmware manager's judgement of every series at once, for the end of a catalogue check.
#include <algorithm>

#include "firmware/FirmwareManager.h"

namespace {

bool IsCurrent(const FirmwareSeries& series) {
    return std::all_of(series.Records.begin(), series.Records.end(), [](const FirmwareRecord& r) {
        return r.StoredFWVer == r.LatestFWVer && r.StoredFilename == r.LatestFilename;
    });
}

}  // namespace

bool FirmwareManager::IsSeriesCurrent(const QString& series) const {
    Lock guard(lock_);
    const FirmwareSeries* s = FindSeries(series);
    return s && IsCurrent(*s);
}

QHash<QString, SeriesState> FirmwareManager::JudgeEverySeries() {
    // One hold of the (recursive) lock for the pass: the record checks take it again inside,
    // and with KnownOnly they never let it go to hash.
    Lock guard(lock_);
    QHash<QString, SeriesState> states;
    states.reserve(static_cast<qsizetype>(series_.size()));
    for (size_t s = 0; s < series_.size(); ++s) {
        const FirmwareSeries& series = series_[s];
        if (states.contains(series.Name)) continue;  // the first series of a name answers
        SeriesState state;
        for (size_t i = 0; i < series.Records.size(); ++i) {
            const auto locate = [&]() -> FirmwareRecord* { return &series_[s].Records[i]; };
            state.needsDownload = NeedsDownloadOf(locate, Hashing::KnownOnly) || state.needsDownload;
        }
        state.complete = IsComplete(series);
        state.current = IsCurrent(series);
        states.insert(series.Name, state);
    }
    return states;
}
