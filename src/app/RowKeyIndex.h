#pragma once

#include <QHash>
#include <QString>
#include <array>

// Rows by the text of one of their cells; the first row holding a text keeps it. Spread over
// many small tables instead of one: a table grows by rehashing everything it holds in one go,
// which for one table of 150,000 rows held the GUI thread for 50 ms at a single row's insertion.
class RowKeyIndex {
public:
    void Reserve(qsizetype rows) {
        for (QHash<QString, int>& shard : shards_) shard.reserve(rows / SHARDS + 1);
    }
    void InsertIfAbsent(const QString& text, int row) {
        QHash<QString, int>& shard = Shard(text);
        if (!shard.contains(text)) shard.insert(text, row);
    }
    // The row, or -1.
    int RowOf(const QString& text) const {
        return shards_[qHash(text) % SHARDS].value(text, -1);
    }

private:
    static constexpr size_t SHARDS = 256;

    QHash<QString, int>& Shard(const QString& text) { return shards_[qHash(text) % SHARDS]; }

    std::array<QHash<QString, int>, SHARDS> shards_;
};
