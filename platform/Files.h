#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <expected>
#include <optional>

namespace orvelle::platform {

// A failed file operation: `notFound` is told apart because callers treat "no file yet" as empty;
// `notRegular` and `tooLarge` are what the bounded reads refuse.
struct FileError {
    enum class Kind { notFound, other, notRegular, tooLarge };
    Kind kind;
    int code = 0;  // errno
    QString description;
    bool operator==(const FileError&) const = default;
};

// Reads the whole file.
std::expected<QByteArray, FileError> readWholeFile(const QString& path);
// The same into `into`, reusing its storage (for files of megabytes read again and again).
std::expected<void, FileError> readWholeFile(const QString& path, QByteArray& into);

// Reads a file that others may have put there (a shared folder): only a regular file (a symlink to one
// is followed), of at most `bound` bytes. A FIFO, device, socket or folder (or a symlink to one) is
// refused unread (`notRegular`) without blocking, and a file larger than `bound`, or one that grows past
// it while it is read, is refused (`tooLarge`): never more than `bound` + 1 bytes are read.
std::expected<void, FileError> readRegularFile(const QString& path, qint64 bound, QByteArray& into);
std::expected<QByteArray, FileError> readRegularFile(const QString& path, qint64 bound);

// Appends to a regular file (made, or kept, with `mode`) and flushes it to disk; anything else at
// the path is refused unwritten (`notRegular`), without blocking on a FIFO.
std::expected<void, FileError> appendToRegularFile(const QString& path, QByteArrayView bytes, unsigned mode = 0600);

// Writes through a temporary file in the same folder (written, flushed to disk, then renamed over the
// target), so a reader sees the old file or the new one and a failed write leaves the old file whole.
// `mode` is the new file's permission bits (0600 by default: these files are the user's own).
std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes, unsigned mode = 0600);

// Creates `path` only where nothing is (O_EXCL: an existing file answers EEXIST and is left alone),
// writes and flushes it; a file it made but could not finish is removed again.
std::expected<void, FileError> createNewFile(const QString& path, QByteArrayView bytes, unsigned mode = 0600);

// Creates the folder and any missing parents.
std::expected<void, FileError> createFolders(const QString& path, unsigned mode = 0700);

// Removes a file; a missing file is `notFound`.
std::expected<void, FileError> removeFile(const QString& path);

bool fileExists(const QString& path);

// Sets the desktop's "do not back up" mark (the user.xdg.robots.backup extended attribute).
std::expected<void, FileError> markExcludedFromBackup(const QString& path);

}  // namespace orvelle::platform
