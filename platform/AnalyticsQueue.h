#pragma once

#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <deque>

namespace orvelle::platform {

// The analytics records waiting for upload, kept in memory and mirrored to one file (one JSON object per
// line) so that they outlive a crash or an offline start. A new record is one appended line, so recording
// stays cheap however long the queue; removals rewrite the file atomically. Bounded: past the capacity the
// oldest records go. A write that fails (a full disk) keeps the records in memory, and the next change
// rewrites the whole file.
class AnalyticsQueue {
public:
    struct Item {
        quint64 id;
        QJsonObject record;
    };

    AnalyticsQueue(QString path, int capacity);

    // Takes the records an earlier run left; lines that are not whole records are skipped.
    void load();
    void append(const QJsonObject& record);
    // The oldest n records.
    QList<Item> front(int n) const;
    void remove(const QSet<quint64>& ids);
    // Forgets every record and removes the file.
    void clear();

    int size() const { return int(items_.size()); }
    bool isEmpty() const { return items_.empty(); }
    // False while the records in memory are not all on disk.
    bool persisted() const { return persisted_; }
    int skippedWhenLoading() const { return skipped_; }
    int droppedForCapacity() const { return dropped_; }
    const QString& path() const { return path_; }

    static bool isRecord(const QJsonObject& record);
    // Writes the records to the file again (after an earlier write failed).
    void persist();

private:
    bool appendLine(const QByteArray& line);

    QString path_;
    int capacity_;
    std::deque<Item> items_;
    quint64 nextID_ = 1;
    bool persisted_ = true;
    int skipped_ = 0;
    int dropped_ = 0;
    int staleLines_ = 0;  // dropped records whose lines are still in the file
};

}  // namespace orvelle::platform
