#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <functional>

// The text QJsonDocument(object).toJson() gives for an object with one array member, written a
// piece at a time: the array's elements are added one by one, so that a report of 200,000
// series never exists as a document (nor as its text). The same bytes as the whole document.
class JsonArrayStream {
public:
    // `members`: the object's other members; `out` receives the UTF-8 text in pieces.
    JsonArrayStream(QJsonObject members, const QString& arrayKey,
                    std::function<void(const QByteArray&)> out);
    ~JsonArrayStream();
    JsonArrayStream(const JsonArrayStream&) = delete;
    JsonArrayStream& operator=(const JsonArrayStream&) = delete;

    void Append(const QJsonValue& element);
    // Writes the rest of the object; the destructor does it when this was not called.
    void Finish();

private:
    void WriteMember(const QString& key, const QJsonValue& value);
    void Flush(bool always);

    QJsonObject members_;
    QString arrayKey_;
    std::function<void(const QByteArray&)> out_;
    QByteArray pending_;
    int elements_ = 0;
    bool finished_ = false;
};
