#include "cli/JsonArrayStream.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

constexpr qsizetype FLUSH_BYTES = 256 * 1024;
constexpr int INDENT = 4;

// The value as Qt's writer puts it at `depth` levels of indentation, so that escapes, number
// forms and member order stay exactly its own. Escaped strings hold no line end: every line end
// in the text begins an indented line.
QByteArray ValueText(const QJsonValue& value, int depth) {
    // "[\n    <value at depth 1>\n]\n"
    QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Indented);
    text = text.sliced(2 + INDENT, text.size() - (2 + INDENT) - 3);
    if (depth > 1) text.replace('\n', QByteArray(1, '\n') + QByteArray(INDENT * (depth - 1), ' '));
    return text;
}

}  // namespace

JsonArrayStream::JsonArrayStream(QJsonObject members, const QString& arrayKey,
                                 std::function<void(const QByteArray&)> out)
    : members_(std::move(members)), arrayKey_(arrayKey), out_(std::move(out)) {
    // A placeholder finds the array's place among the members in Qt's own order.
    members_.insert(arrayKey_, QJsonValue());
    pending_ = "{\n";
    bool first = true;
    for (auto member = members_.constBegin(); member != members_.constEnd(); ++member) {
        if (!first) pending_ += ",\n";
        first = false;
        if (member.key() == arrayKey_) {
            pending_ += QByteArray(INDENT, ' ') + ValueText(arrayKey_, 1) + ": [\n";
            break;
        }
        WriteMember(member.key(), member.value());
    }
}

JsonArrayStream::~JsonArrayStream() { Finish(); }

void JsonArrayStream::WriteMember(const QString& key, const QJsonValue& value) {
    pending_ += QByteArray(INDENT, ' ') + ValueText(key, 1) + ": " + ValueText(value, 1);
}

void JsonArrayStream::Append(const QJsonValue& element) {
    if (elements_++ > 0) pending_ += ",\n";
    pending_ += QByteArray(2 * INDENT, ' ') + ValueText(element, 2);
    Flush(false);
}

void JsonArrayStream::Finish() {
    if (finished_) return;
    finished_ = true;
    if (elements_ > 0) pending_ += '\n';
    pending_ += QByteArray(INDENT, ' ') + ']';
    bool after = false;
    for (auto member = members_.constBegin(); member != members_.constEnd(); ++member) {
        if (after) {
            pending_ += ",\n";
            WriteMember(member.key(), member.value());
        }
        after = after || member.key() == arrayKey_;
    }
    pending_ += "\n}\n";
    Flush(true);
}

void JsonArrayStream::Flush(bool always) {
    if (pending_.isEmpty() || (!always && pending_.size() < FLUSH_BYTES)) return;
    out_(pending_);
    pending_.clear();
}
