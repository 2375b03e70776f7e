#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace orvelle::platform {

enum class SnapshotBackendResult { written, permissionDenied, storeUnavailable };

// A key-value store of bytes shared by the user's own processes.
class SnapshotBackend {
public:
    virtual ~SnapshotBackend() = default;
    virtual SnapshotBackendResult write(const QByteArray& data, const QString& key) = 0;
    virtual std::optional<QByteArray> read(const QString& key) = 0;
    virtual void remove(const QString& key) = 0;
};

// One file per key (mode 0600) in a folder of the user's own (mode 0700), written atomically. A folder
// that cannot be made is a store that cannot be opened: writes answer storeUnavailable, reads nothing.
class FileSnapshotBackend final : public SnapshotBackend {
public:
    explicit FileSnapshotBackend(QString folder);
    SnapshotBackendResult write(const QByteArray& data, const QString& key) override;
    std::optional<QByteArray> read(const QString& key) override;
    void remove(const QString& key) override;

    bool isOpen() const { return open_; }
    // The file that holds a key: percent-encoded, so no key can name another folder.
    QString pathFor(const QString& key) const;

private:
    QString folder_;
    bool open_ = false;
};

class InMemorySnapshotBackend final : public SnapshotBackend {
public:
    SnapshotBackendResult write(const QByteArray& data, const QString& key) override;
    std::optional<QByteArray> read(const QString& key) override;
    void remove(const QString& key) override;
    std::optional<SnapshotBackendResult> forcedWrite;  // answer every write with this, storing nothing

private:
    std::mutex mutex_;
    QHash<QString, QByteArray> values_;
};

}  // namespace orvelle::platform
