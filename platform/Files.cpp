/*
 * Wraps POSIX file calls so that a failure comes back as a FileError with an errno value and a
 * message naming the path. Readers open a descriptor, plainly or through openRegular(), and hand
 * it to readOpened(), which closes it on success and failure alike. Writers share writeAll()
 * followed by fsync, and differ in how they reach the target: appending in place, renaming over
 * it, or creating it exclusively. Nothing is kept between calls; the order that matters is inside
 * each function, where errno is saved before clean-up calls can overwrite it.
 */
#include "platform/Files.h"

#include "platform/Buffers.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <limits>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace orvelle::platform {

namespace {

// Only ENOENT becomes notFound. EACCES, for one, comes out as other, so a caller that treats
// notFound as empty does not take an unreadable file for an absent one.
FileError errnoError(int err, const QString& what) {
    return {err == ENOENT ? FileError::Kind::notFound : FileError::Kind::other, err,
            what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(err))};
}

// write() may take fewer bytes than asked: if 4 of 10 are accepted, the loop goes on with the
// remaining 6. When this returns false, errno is still that of the failed write, and callers rely
// on it. Empty input succeeds without a call.
bool writeAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Reads from `fd` (closed here) to its end, or until more than `bound` bytes came (then false in
// `withinBound`); `sizeHint` only sizes the buffer, since the file may change while it is read.
std::expected<void, FileError> readOpened(int fd, const QString& path, qint64 sizeHint, qint64 bound, QByteArray& into,
                                          bool& withinBound) {
    // One byte more than the bound tells a file exactly at it from a longer one: with bound 100, a
    // 101st byte proves the excess. The cap at max - 1 keeps the + 1 from overflowing.
    const qsizetype limit = qsizetype(std::min<qint64>(bound, std::numeric_limits<qsizetype>::max() - 1)) + 1;
    qsizetype size = 0;
    // The spare byte lets an unchanged file finish without growing the buffer: for a hint of 100,
    // one read fills 100 of 101 bytes and the next returns 0.
    resizeBuffer(into, std::min<qsizetype>(std::max<qsizetype>(qsizetype(sizeHint), 0) + 1, limit));
    withinBound = true;
    for (;;) {
        if (size == limit) {
            withinBound = false;
            break;
        }
        // A full buffer has to grow before the read, because asking for zero bytes returns 0 and
        // would pass for the end of the file. Growth is by half, at least 64 KiB, and stops at
        // `limit`.
        if (size == into.size()) resizeBuffer(into, std::min(limit, size + std::max<qsizetype>(size / 2, 1 << 16)));
        ssize_t n = ::read(fd, into.data() + size, size_t(into.size() - size));
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            into.resize(0);
            return std::unexpected(errnoError(err, QStringLiteral("cannot read ") + path));
        }
        if (n == 0) break;
        size += n;
    }
    ::close(fd);
    // Cuts off the unused tail, or drops everything when the bound was passed. That case still
    // returns success, so a caller with a real bound must check `withinBound`.
    into.resize(withinBound ? size : 0);
    return {};
}

// No system call failed here, so `code` gets a fitting errno value instead.
FileError refusal(FileError::Kind kind, const QString& path, const QString& why) {
    return {kind, kind == FileError::Kind::tooLarge ? EFBIG : EINVAL, QStringLiteral("refused ") + path + QStringLiteral(": ") + why};
}

// Opens without blocking (a FIFO would wait in open() for a writer) and refuses anything but a regular file.
std::expected<int, FileError> openRegular(const QString& path, int flags, unsigned mode, struct stat& st) {
    int fd = ::open(QFile::encodeName(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    // A socket, a device without its driver, a FIFO without a reader (for writing) cannot even be opened.
    if (fd < 0 && errno == ENXIO) return std::unexpected(refusal(FileError::Kind::notRegular, path, QStringLiteral("not a regular file")));
    if (fd < 0) return std::unexpected(errnoError(errno, QStringLiteral("cannot open ") + path));
    // Asking the descriptor, not the path, describes the file actually opened even if the path is
    // replaced meanwhile. On success the caller owns the descriptor and finds the size in `st`.
    if (::fstat(fd, &st) != 0) {
        int err = errno;
        ::close(fd);
        return std::unexpected(errnoError(err, QStringLiteral("cannot read ") + path));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return std::unexpected(refusal(FileError::Kind::notRegular, path, QStringLiteral("not a regular file")));
    }
    return fd;
}

}  // namespace

std::expected<void, FileError> readWholeFile(const QString& path, QByteArray& into) {
    const QByteArray native = QFile::encodeName(path);
    int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errnoError(errno, QStringLiteral("cannot open ") + path));
    struct stat st{};
    // A folder opens for reading without error, so it is caught here. A failing fstat is
    // tolerated: `st` stays zeroed, the hint is 0 and the buffer grows as needed.
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        ::close(fd);
        return std::unexpected(errnoError(EISDIR, QStringLiteral("cannot read ") + path));
    }
    bool withinBound = true;
    return readOpened(fd, path, qint64(st.st_size), std::numeric_limits<qint64>::max(), into, withinBound);
}

std::expected<void, FileError> readRegularFile(const QString& path, qint64 bound, QByteArray& into) {
    struct stat st{};
    auto fd = openRegular(path, O_RDONLY, 0, st);
    if (!fd) return std::unexpected(fd.error());
    // Refuses by the reported size before reading, leaving `into` untouched. The check after
    // readOpened() catches growth since then, and there `into` ends up empty.
    if (qint64(st.st_size) > bound) {
        ::close(*fd);
        return std::unexpected(refusal(FileError::Kind::tooLarge, path, QStringLiteral("larger than %1 bytes").arg(bound)));
    }
    bool withinBound = true;
    if (auto read = readOpened(*fd, path, qint64(st.st_size), bound, into, withinBound); !read) return read;
    if (!withinBound)
        return std::unexpected(refusal(FileError::Kind::tooLarge, path, QStringLiteral("grew past %1 bytes while read").arg(bound)));
    return {};
}

std::expected<QByteArray, FileError> readRegularFile(const QString& path, qint64 bound) {
    QByteArray out;
    if (auto read = readRegularFile(path, bound, out); !read) return std::unexpected(read.error());
    return out;
}

std::expected<void, FileError> appendToRegularFile(const QString& path, QByteArrayView bytes, unsigned mode) {
    struct stat st{};
    auto fd = openRegular(path, O_WRONLY | O_APPEND | O_CREAT, mode, st);
    if (!fd) return std::unexpected(fd.error());
    // Takes errno before close() can change it, so call it directly after the failing call.
    auto fail = [&](const QString& what) {
        int err = errno;
        ::close(*fd);
        return std::unexpected(errnoError(err, what));
    };
    (void)::fchmod(*fd, mode);  // a file another made wider is narrowed again; failing that, still written
    if (!writeAll(*fd, bytes.data(), bytes.size())) return fail(QStringLiteral("cannot write ") + path);
    if (::fsync(*fd) != 0) return fail(QStringLiteral("cannot flush ") + path);
    // Does not go through fail(), which would close the same descriptor twice.
    if (::close(*fd) != 0) return std::unexpected(errnoError(errno, QStringLiteral("cannot close ") + path));
    return {};
}

std::expected<QByteArray, FileError> readWholeFile(const QString& path) {
    QByteArray out;
    if (auto read = readWholeFile(path, out); !read) return std::unexpected(read.error());
    return out;
}

std::expected<void, FileError> writeFileAtomically(const QString& path, QByteArrayView bytes, unsigned mode) {
    const QFileInfo info(path);
    // The temporary sits beside the target because rename() cannot cross file systems. For "a.bin"
    // the template is ".a.bin.XXXXXX"; mkostemp() fills in the X's in place, so `tmpl` then holds
    // the real name for unlink and rename.
    QByteArray tmpl = QFile::encodeName(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    int fd = ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) return std::unexpected(errnoError(errno, QStringLiteral("cannot create a temporary file beside ") + path));
    auto fail = [&](const QString& what) {
        int err = errno;
        ::close(fd);
        ::unlink(tmpl.constData());
        return std::unexpected(errnoError(err, what));
    };
    // mkostemp() creates the file as 0600; fchmod sets `mode` exactly, unaffected by the umask.
    if (::fchmod(fd, mode) != 0) return fail(QStringLiteral("cannot set permissions of ") + path);
    if (!writeAll(fd, bytes.data(), bytes.size())) return fail(QStringLiteral("cannot write ") + path);
    // Must precede the rename, or a crash could leave the target's name on content that never
    // reached the disk.
    if (::fsync(fd) != 0) return fail(QStringLiteral("cannot flush ") + path);
    if (::close(fd) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return std::unexpected(errnoError(err, QStringLiteral("cannot close ") + path));
    }
    // Replaces the target in one step. A symlink at `path` is itself replaced, not followed.
    if (::rename(tmpl.constData(), QFile::encodeName(path).constData()) != 0) {
        int err = errno;
        ::unlink(tmpl.constData());
        return std::unexpected(errnoError(err, QStringLiteral("cannot replace ") + path));
    }
    return {};
}

std::expected<void, FileError> createNewFile(const QString& path, QByteArrayView bytes, unsigned mode) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(errnoError(errno, QStringLiteral("cannot create ") + path));
    const bool written = writeAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
    // Keeps the write or fsync error, since the close() below, which runs even after a failed
    // write, may overwrite errno.
    const int err = errno;
    if (::close(fd) == 0 && written) return {};
    ::unlink(native.constData());
    return std::unexpected(errnoError(written ? errno : err, QStringLiteral("cannot write ") + path));
}

std::expected<void, FileError> createFolders(const QString& path, unsigned mode) {
    QFileInfo info(path);
    if (info.isDir()) return {};
    const QString parent = info.absolutePath();
    // At the root the parent equals the path itself, which ends the recursion. Otherwise parents
    // come first: for x/y/z, x is made, then y, then z.
    if (parent != info.absoluteFilePath()) {
        if (auto r = createFolders(parent, mode); !r) return r;
    }
    // EEXIST is let through because another process may have made the folder meanwhile. The check
    // below, on a fresh QFileInfo as `info` may hold cached results, rejects a file of that name.
    if (::mkdir(QFile::encodeName(path).constData(), mode) != 0 && errno != EEXIST)
        return std::unexpected(errnoError(errno, QStringLiteral("cannot create folder ") + path));
    if (!QFileInfo(path).isDir())
        return std::unexpected(errnoError(ENOTDIR, QStringLiteral("cannot create folder ") + path));
    return {};
}

std::expected<void, FileError> removeFile(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return std::unexpected(errnoError(errno, QStringLiteral("cannot remove ") + path));
    return {};
}

bool fileExists(const QString& path) {
    struct stat st{};
    // lstat does not follow links, so a dangling symlink counts as existing, as does a folder. Any
    // failure, such as a denied lookup, reads as false.
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

std::expected<void, FileError> markExcludedFromBackup(const QString& path) {
    static const char value[] = "false";
    // The - 1 leaves out the terminating NUL, storing 5 bytes. Flags of 0 create the attribute or
    // replace it.
    if (::setxattr(QFile::encodeName(path).constData(), "user.xdg.robots.backup", value, sizeof value - 1, 0) != 0)
        return std::unexpected(errnoError(errno, QStringLiteral("cannot mark ") + path));
    return {};
}

}  // namespace orvelle::platform
