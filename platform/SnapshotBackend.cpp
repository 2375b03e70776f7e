/*
 * Keeps byte values by key, either as files in one folder or in a map guarded by a mutex. The file
 * store decides once, in its constructor, whether it is usable; its reads, writes and removals
 * check that flag and then find their file through pathFor.
 */
#include "platform/SnapshotBackend.h"

#include "platform/Files.h"

#include <QDir>
#include <QUrl>

#include <cerrno>

namespace orvelle::platform {

// An empty folder is refused first, because QDir would take it as the current directory.
FileSnapshotBackend::FileSnapshotBackend(QString folder) : folder_(std::move(folder)) {
    open_ = !folder_.isEmpty() && createFolders(folder_).has_value();
}

QString FileSnapshotBackend::pathFor(const QString& key) const {
    // '.' is encoded too, so that no key becomes "." or "..".
    return QDir(folder_).filePath(QString::fromLatin1(QUrl::toPercentEncoding(key, "-_", ".")));
}

SnapshotBackendResult FileSnapshotBackend::write(const QByteArray& data, const QString& key) {
    if (!open_) return SnapshotBackendResult::storeUnavailable;
    auto written = writeFileAtomically(pathFor(key), data, 0600);
    if (written) return SnapshotBackendResult::written;
    // Only a refusal by permissions or a read-only file system counts as permissionDenied; a full
    // disk (ENOSPC), for example, gives storeUnavailable.
    const int code = written.error().code;
    return code == EACCES || code == EPERM || code == EROFS ? SnapshotBackendResult::permissionDenied
                                                            : SnapshotBackendResult::storeUnavailable;
}

std::optional<QByteArray> FileSnapshotBackend::read(const QString& key) {
    if (!open_) return std::nullopt;
    // A failed read looks the same to the caller as a key that was never written.
    auto bytes = readWholeFile(pathFor(key));
    if (!bytes) return std::nullopt;
    return *bytes;
}

void FileSnapshotBackend::remove(const QString& key) {
    if (open_) (void)removeFile(pathFor(key));
}

SnapshotBackendResult InMemorySnapshotBackend::write(const QByteArray& data, const QString& key) {
    std::lock_guard lock(mutex_);
    // Returns before the insert, so an earlier value under the key stays readable.
    if (forcedWrite) return *forcedWrite;
    values_.insert(key, data);
    return SnapshotBackendResult::written;
}

std::optional<QByteArray> InMemorySnapshotBackend::read(const QString& key) {
    std::lock_guard lock(mutex_);
    if (auto it = values_.constFind(key); it != values_.cend()) return *it;
    return std::nullopt;
}

void InMemorySnapshotBackend::remove(const QString& key) {
    std::lock_guard lock(mutex_);
    values_.remove(key);
}

}  // namespace orvelle::platform
