/*
 * Converts upgrade history records to and from single-line compact JSON, and reads one string
 * field from a line without parsing it. HistoryRecordLine always writes the six core keys. It
 * writes optional strings and images only when they are non-empty, and the outcome fields only for
 * ended and interrupted records. ParseHistoryRecord reads the same keys back, so an absent key
 * comes back as an empty string or list. It rejects any line that lacks an event, a run or a MAC.
 * Times travel as ISO 8601 UTC text through HistoryTimeText and ParseTime.
 */
#include "upgrade/UpgradeHistoryRecord.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <string>

namespace {

// A missing or non-string value gives empty text, which yields an invalid QDateTime, so an absent
// "ended" stays invalid. A valid time with an offset such as +02:00 is converted to UTC.
QDateTime ParseTime(const QJsonValue& value) {
    QDateTime time = QDateTime::fromString(value.toString(), Qt::ISODate);
    if (time.isValid()) time = time.toUTC();
    return time;
}

}  // namespace

// HistoryRecordLine uses this to decide whether to write ended, seconds and resultText.
bool HistoryRecord::IsOutcome() const {
    return event == HISTORY_ENDED || event == HISTORY_INTERRUPTED;
}

// An invalid time becomes an empty string, which ParseTime turns back into an invalid time.
QString HistoryTimeText(const QDateTime& time) {
    return time.isValid() ? time.toUTC().toString(Qt::ISODate) : QString();
}

QByteArray HistoryRecordLine(const HistoryRecord& record) {
    // These six keys are written even when empty. ParseHistoryRecord later refuses a line whose
    // event, run or mac is empty.
    QJsonObject object{{"event", record.event},
                       {"run", record.runId},
                       {"frontEnd", record.frontEnd},
                       {"toolVersion", record.toolVersion},
                       {"started", HistoryTimeText(record.started)},
                       {"mac", record.mac}};
    // Empty strings are left out, which shortens the line. Parsing reads a missing key back as an
    // empty string, so the round trip keeps the value.
    const auto put = [&](const char* key, const QString& text) {
        if (!text.isEmpty()) object.insert(QLatin1String(key), text);
    };
    put("name", record.name);
    put("model", record.model);
    put("address", record.address);
    put("newAddress", record.newAddress);
    put("versionBefore", record.versionBefore);
    put("versionAfter", record.versionAfter);
    put("step", record.step);
    if (!record.images.isEmpty())
        object.insert("images", QJsonArray::fromStringList(record.images));
    // For outcome records these three are written even when empty or zero. A missing ended time
    // shows as "".
    if (record.IsOutcome()) {
        object.insert("ended", HistoryTimeText(record.ended));
        // Keeps one decimal: 12.345 becomes qRound(123.45) = 123, which is written as 12.3.
        object.insert("seconds", qRound(record.seconds * 10.0) / 10.0);
        object.insert("resultText", record.resultText);
    }
    // Written for any event once set. Leaving it out is how a line says there is no result.
    if (record.result) object.insert("result", *record.result);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<HistoryRecord> ParseHistoryRecord(const QByteArray& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    // Damaged, truncated or non-object input ends here without a record.
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    const QJsonObject object = document.object();
    HistoryRecord record;
    record.event = object.value("event").toString();
    record.runId = object.value("run").toString();
    record.mac = object.value("mac").toString();
    // Absent or non-string values read as empty, so each of these three keys must hold a non-empty
    // string.
    if (record.event.isEmpty() || record.runId.isEmpty() || record.mac.isEmpty())
        return std::nullopt;
    record.frontEnd = object.value("frontEnd").toString();
    record.toolVersion = object.value("toolVersion").toString();
    record.started = ParseTime(object.value("started"));
    record.ended = ParseTime(object.value("ended"));
    record.name = object.value("name").toString();
    record.model = object.value("model").toString();
    record.address = object.value("address").toString();
    record.newAddress = object.value("newAddress").toString();
    record.versionBefore = object.value("versionBefore").toString();
    record.versionAfter = object.value("versionAfter").toString();
    record.step = object.value("step").toString();
    // A missing or non-array "images" gives an empty list. A non-string entry becomes an empty
    // string.
    for (const QJsonValue& image : object.value("images").toArray())
        record.images.append(image.toString());
    // Only a JSON number sets the optional, so "no result" stays distinct from a result of 0.
    if (object.value("result").isDouble()) record.result = object.value("result").toInt();
    record.resultText = object.value("resultText").toString();
    // Absent means 0, as for records that are not outcomes.
    record.seconds = object.value("seconds").toDouble();
    return record;
}

QByteArrayView RawHistoryField(QByteArrayView line, std::string_view key) {
    // A quote inside a value is escaped, so the quoted key followed by a colon and a quote can
    // only be a field name. Called for every line of a search: nothing is copied.
    const std::string_view text(line.data(), static_cast<size_t>(line.size()));
    std::string marker;  // short enough to stay off the heap
    marker.reserve(key.size() + 4);
    marker.append(1, '"').append(key).append("\":\"");
    // Compact output puts no space around the colon, so this marker matches what HistoryRecordLine
    // writes. Example: key "run" gives the marker "run":" (with its surrounding quotes). Only
    // string-valued fields can match, never "result" or "seconds".
    const size_t start = text.find(marker);
    if (start == std::string_view::npos) return QByteArrayView();
    const size_t from = start + marker.size();
    // The value ends at the first quote character after the marker.
    const size_t end = text.find('"', from);
    if (end == std::string_view::npos) return QByteArrayView();
    // The returned view points into `line`, so it is valid only while that buffer lives.
    return line.sliced(static_cast<qsizetype>(from), static_cast<qsizetype>(end - from));
}
