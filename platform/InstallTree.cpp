#include "platform/InstallTree.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <QHash>
#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace orvelle::platform {
namespace {

namespace fs = std::filesystem;

struct ReadFree {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteFree {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadFree>;
using Writer = std::unique_ptr<archive, WriteFree>;

UpdaterError installError(int code, const QString& description) {
    return {code, QStringLiteral("orvelle.updater"), description};
}

UpdaterError fromErrno(int err, const QString& what) {
    if (err == ENOSPC || err == EDQUOT)
        return installError(UpdaterErrorCode::noSpace, QStringLiteral("There is not enough disk space to install the update."));
    return installError(UpdaterErrorCode::installFailed, what + QStringLiteral(": ") + QString::fromLocal8Bit(strerror(err)));
}

Reader openArchive(const QByteArray& bytes) {
    Reader reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    if (archive_read_open_memory(reader.get(), bytes.constData(), size_t(bytes.size())) != ARCHIVE_OK) return nullptr;
    return reader;
}

// Why the disk writer refused: its own text (a refusal to write through a link sets no errno), with the
// system's reason when there is one, and paths relative to the staging folder.
UpdaterError unpackError(archive* writer, const QString& target) {
    const int err = archive_errno(writer);
    if (err == ENOSPC || err == EDQUOT) return fromErrno(err, {});
    QString cause = QString::fromUtf8(archive_error_string(writer)).replace(target + u'/', QString());
    if (err > 0) {
        const QString reason = QString::fromLocal8Bit(strerror(err));
        cause = cause.isEmpty() ? reason : cause + QStringLiteral(" (") + reason + u')';
    }
    if (cause.isEmpty()) cause = QStringLiteral("unknown error");
    return installError(UpdaterErrorCode::installFailed, QStringLiteral("The update could not be unpacked: ") + cause);
}

// A relative path inside the folder it names a place in, with its empty and "." parts dropped and each
// ".." taking back the part before it; none when it is absolute or climbs above the folder. The folder
// itself is ".". Names stay bytes, as the file system has them: two names are the same only byte for byte.
std::optional<QByteArray> containedPath(const QByteArray& name) {
    if (name.isEmpty() || name.startsWith('/')) return std::nullopt;
    QList<QByteArray> parts;
    for (const QByteArray& part : name.split('/')) {
        if (part.isEmpty() || part == ".") continue;
        if (part != "..") parts.append(part);
        else if (parts.isEmpty()) return std::nullopt;
        else parts.removeLast();
    }
    return parts.isEmpty() ? QByteArray(".") : parts.join('/');
}

// The folder that holds a contained path ("." for one at the top).
QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    return slash < 0 ? QByteArray(".") : path.left(slash);
}

// A link whose target stays inside the tree from the folder that holds the link: relative, never above
// the root, and climbing only at its start. A ".." after a name could climb back out of a folder that
// name reached through another link.
bool isContainedLink(const QByteArray& entry, const QByteArray& target) {
    if (target.isEmpty() || target.startsWith('/')) return false;
    bool descended = false;
    for (const QByteArray& part : target.split('/')) {
        if (part.isEmpty()) continue;
        if (part == "..") {
            if (descended) return false;
        } else if (part != ".") {
            descended = true;
        }
    }
    return containedPath(parentOf(entry) + '/' + target).has_value();
}

// Nothing the updater installs gains rights another user or group could use: no set-id or sticky bits,
// no write access but the owner's. Nor does the owner lose the access the updater needs later: to read
// every file (the list of files above all) and to enter and empty every folder, or the tree could be
// neither swapped in nor removed.
mode_t installedPermissions(mode_t perm, bool folder) {
    const mode_t owner = folder ? S_IRWXU : S_IRUSR;
    return (perm | owner) & ~mode_t(S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH);
}

QByteArray markerName() { return QByteArray(InstallTree::stagingMarker.data(), InstallTree::stagingMarker.size()); }

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

fs::file_type typeOf(const QString& path) {
    std::error_code ec;
    return fs::symlink_status(fsPath(path), ec).type();
}

// Gives the owner back read, write and search access on a folder and every folder below it (links are
// not followed), so that nothing stops a removal half-way. A tree unpacked by an earlier build may hold
// folders without it.
void openUpFolders(const fs::path& folder) {
    std::error_code ec;
    if (fs::symlink_status(folder, ec).type() != fs::file_type::directory) return;
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::add | fs::perm_options::nofollow, ec);
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) openUpFolders(it->path());
}

// Removes a folder the program made, whatever access its folders were left with.
bool removeTree(const QString& path) {
    const fs::path folder = fsPath(path);
    openUpFolders(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    return !ec;
}

// Removes an old tree only when it is the program's own; a link or a file in its place goes alone.
// False when something else is there.
bool removeOwnTree(const QString& path) {
    const fs::file_type type = typeOf(path);
    if (type == fs::file_type::not_found) return true;
    if (type == fs::file_type::directory && !InstallTree::ownership(path)) return false;
    return removeTree(path);
}

// The path with every link resolved; for a folder that does not exist yet, its parent's.
QString resolved(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (const QString real = info.canonicalFilePath(); !real.isEmpty()) return real;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return info.absoluteFilePath();
    return parent == QLatin1String("/") ? u'/' + info.fileName() : parent + u'/' + info.fileName();
}

// A file below a folder, read without following a link on the way (a linked share/ or share/orvelle/
// could lend a tree another tree's list); none when it is not a regular file reached so.
std::optional<QByteArray> readUnfollowed(const QString& folder, const QByteArray& relative) {
    int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const QList<QByteArray> parts = relative.split('/');
    for (qsizetype i = 0; dir >= 0 && i + 1 < parts.size(); ++i) {
        const int next = ::openat(dir, parts[i].constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        dir = next;
    }
    if (dir < 0) return std::nullopt;
    const int fd = ::openat(dir, parts.last().constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return std::nullopt;
    QFile file;
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    return file.readAll();
}

// Whether the folder is the program's own tree, allowing one more file at its top (the staging marker).
std::expected<void, QString> ownTree(const QString& folder, const QByteArray& alsoAllowed = {}) {
    if (typeOf(folder) != fs::file_type::directory) return std::unexpected(folder + QStringLiteral(" is not a folder"));
    const QByteArray manifestName = QByteArray(InstallTree::manifestPath.data(), InstallTree::manifestPath.size());
    const std::optional<QByteArray> manifest = readUnfollowed(folder, manifestName);
    const QList<QByteArray> lines = manifest ? manifest->split('\n') : QList<QByteArray>();
    if (lines.isEmpty() || QLatin1StringView(lines.first()) != InstallTree::manifestHeader)
        return std::unexpected(folder + QStringLiteral(" carries no list of Orvelle's files"));
    // The names are compared as the bytes the install wrote and the file system holds.
    QSet<QByteArray> files;
    QSet<QByteArray> folders;
    const auto addFile = [&](const QByteArray& name) {
        files.insert(name);
        for (QByteArray parent = parentOf(name); parent != "."; parent = parentOf(parent)) folders.insert(parent);
    };
    addFile(manifestName);
    if (!alsoAllowed.isEmpty()) files.insert(alsoAllowed);
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty()) continue;
        const std::optional<QByteArray> name = containedPath(line);
        if (!name || *name == ".") return std::unexpected(folder + QStringLiteral("'s list of files names a place outside it"));
        addFile(*name);
    }
    // Everything in the folder must be listed; links are not followed.
    const fs::path root = fsPath(folder);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end; it.increment(ec)) {
        const QByteArray name = QByteArray::fromStdString(it->path().lexically_relative(root).native());
        const bool isFolder = it->symlink_status(ec).type() == fs::file_type::directory;
        if (ec) break;
        if (!(isFolder ? folders.contains(name) : files.contains(name)))
            return std::unexpected(folder + QStringLiteral(" also holds ") + QFile::decodeName(name) +
                                   QStringLiteral(", which Orvelle did not install"));
    }
    if (ec) return std::unexpected(folder + QStringLiteral(" could not be read through"));
    return {};
}

}  // namespace

std::expected<void, QString> InstallTree::ownership(const QString& folder) { return ownTree(folder); }

QByteArray InstallTree::manifestFor(const QStringList& files) {
    QByteArray text = QByteArray(manifestHeader.data(), manifestHeader.size()) + '\n';
    for (const QString& file : files) text += file.toUtf8() + '\n';
    return text;
}

qint64 availableBytes(const QString& path) {
    QFileInfo info(path);
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath()) info = QFileInfo(info.absolutePath());
    return QStorageInfo(info.absoluteFilePath()).bytesAvailable();
}

InstallTree::InstallTree(QString root, SpaceProbe space)
    : root_(resolved(root)), space_(std::move(space)) {
    if (!space_) space_ = availableBytes;
}

QString InstallTree::sibling(const QString& suffix) const {
    const QFileInfo info(root_);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + suffix;
}

QString InstallTree::stagingPath() const { return sibling(QStringLiteral(".update")); }
QString InstallTree::previousPath() const { return sibling(QStringLiteral(".previous")); }
QString InstallTree::stagingMarkerPath() const { return stagingPath() + u'/' + stagingMarker; }

bool InstallTree::writeMarker() const {
    const int fd = ::open(QFile::encodeName(stagingMarkerPath()).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const QByteArray text = QFile::encodeName(root_) + '\n';
    const bool written = ::write(fd, text.constData(), size_t(text.size())) == text.size();
    const int err = errno;
    ::close(fd);
    errno = err;
    return written;
}

bool InstallTree::hasStaged() const {
    return typeOf(stagingPath()) == fs::file_type::directory && typeOf(stagingMarkerPath()) == fs::file_type::regular;
}

bool InstallTree::discardStaged() {
    const fs::file_type type = typeOf(stagingPath());
    if (type == fs::file_type::not_found) return true;
    // Only what the program made goes: a folder it staged into, or a whole tree of its own that an earlier
    // build left there. Anything else at that name is the user's, a link included.
    if (!hasStaged() && !ownership(stagingPath())) return false;
    return removeTree(stagingPath());
}

std::expected<void, UpdaterError> InstallTree::stage(const QByteArray& archiveBytes,
                                                     const std::function<void(double)>& progress) {
    // Nothing is staged for a tree that is not the program's own: it would never be swapped in.
    if (!ownership(root_)) return std::unexpected(installError(UpdaterErrorCode::installFailed, notOwnSentence(root_)));
    if (!discardStaged())
        return std::unexpected(installError(UpdaterErrorCode::installFailed,
                                            QStringLiteral("Another folder is in the way at %1, so the update was not installed.").arg(stagingPath())));
    const auto refused = [] {
        return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive holds an entry that cannot be installed.")));
    };
    // First pass: what the archive needs, and whether every entry is acceptable.
    qint64 needed = 0;
    {
        Reader reader = openArchive(archiveBytes);
        if (!reader) return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive could not be opened.")));
        // What is in place so far, by name, and whether it is a folder: the root, the marker, then every
        // entry and the folders that hold it. Only a folder may name a place again, and only a folder's:
        // the disk writer would otherwise drop the entry, or give the earlier one the entry's mode.
        QHash<QByteArray, bool> placed{{".", true}, {markerName(), false}};
        archive_entry* entry = nullptr;
        int rc;
        while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            const std::optional<QByteArray> name = containedPath(archive_entry_pathname(entry));
            if (!name) return refused();
            const auto type = archive_entry_filetype(entry);
            // A hard link carries no type of its own: it names an earlier entry, which must lie in the tree.
            const char* link = archive_entry_hardlink(entry);
            const std::optional<QByteArray> linked = link ? containedPath(link) : std::nullopt;
            const bool acceptable = link ? linked && *linked != "."
                                         : type == AE_IFREG || type == AE_IFDIR ||
                                               (type == AE_IFLNK && isContainedLink(*name, archive_entry_symlink(entry)));
            if (!acceptable) return refused();
            const bool folder = !link && type == AE_IFDIR;
            if (const auto earlier = placed.constFind(*name); earlier != placed.constEnd() && !(*earlier && folder))
                return std::unexpected(installError(UpdaterErrorCode::installFailed,
                                                    QStringLiteral("The update archive holds two entries for one place, so it was not installed.")));
            placed.insert(*name, folder);
            for (QByteArray parent = parentOf(*name); parent != "."; parent = parentOf(parent))
                if (!placed.contains(parent)) placed.insert(parent, true);
            needed += archive_entry_size(entry);
            archive_read_data_skip(reader.get());
        }
        if (rc != ARCHIVE_EOF)
            return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive is damaged.")));
    }
    if (space_(QFileInfo(root_).absolutePath()) < needed)
        return std::unexpected(fromErrno(ENOSPC, {}));

    const QString target = stagingPath();
    const QByteArray targetName = QFile::encodeName(target);
    // The marker says the folder is the program's to remove; it goes before the tree is swapped in.
    if (::mkdir(targetName.constData(), 0755) != 0) return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be unpacked")));
    if (!writeMarker()) {
        const int err = errno;
        ::rmdir(targetName.constData());
        return std::unexpected(fromErrno(err, QStringLiteral("The update could not be unpacked")));
    }
    Reader reader = openArchive(archiveBytes);
    Writer writer(archive_write_disk_new());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                     ARCHIVE_EXTRACT_NO_OVERWRITE);
    const qint64 fileSize = archiveBytes.size();
    archive_entry* entry = nullptr;
    const auto fail = [&](const UpdaterError& e) {
        discardStaged();
        return std::unexpected(e);
    };
    int rc;
    while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        // The names were checked above; they are written as the bytes they are.
        const QByteArray name = *containedPath(archive_entry_pathname(entry));
        // The root's own folder entry ("./", which tar writes first) changes nothing: the root keeps the
        // mode it was made with, so no archive can take the owner's access to the tree away.
        if (name == ".") continue;
        const QByteArray inside = targetName + '/' + name;
        archive_entry_set_pathname(entry, inside.constData());
        if (const char* link = archive_entry_hardlink(entry)) {
            const QByteArray linked = targetName + '/' + *containedPath(link);
            archive_entry_set_hardlink(entry, linked.constData());
        }
        // The updater may run as root: nothing it installs gains another user's or group's rights.
        archive_entry_set_perm(entry, installedPermissions(archive_entry_perm(entry), archive_entry_filetype(entry) == AE_IFDIR));
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK) return fail(unpackError(writer.get(), target));
        const void* block;
        size_t size;
        la_int64_t offset;
        int r;
        while ((r = archive_read_data_block(reader.get(), &block, &size, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                return fail(unpackError(writer.get(), target));
        }
        if (r != ARCHIVE_EOF)
            return fail(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive is damaged.")));
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK) return fail(unpackError(writer.get(), target));
        if (progress && fileSize > 0) progress(double(archive_filter_bytes(reader.get(), -1)) / double(fileSize));
    }
    if (rc != ARCHIVE_EOF)
        return fail(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive is damaged.")));
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return fail(unpackError(writer.get(), target));
    if (progress) progress(1.0);
    return {};
}

std::expected<void, UpdaterError> InstallTree::swap() {
    if (!hasStaged())
        return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("There is no unpacked update to install.")));
    // Only a folder that is the program's alone is exchanged: a prefix shared with other programs would
    // take their files along, and the old tree is deleted once the new build runs.
    if (!ownership(root_))
        return std::unexpected(installError(UpdaterErrorCode::installFailed, notOwnSentence(root_)));
    if (!ownTree(stagingPath(), markerName()))
        return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update does not list its files, so it was not installed.")));
    if (!removeOwnTree(previousPath()))
        return std::unexpected(installError(UpdaterErrorCode::installFailed,
                                            QStringLiteral("Another folder is in the way at %1, so the update was not installed.").arg(previousPath())));
    const QByteArray root = QFile::encodeName(root_);
    const QByteArray staged = QFile::encodeName(stagingPath());
    const QByteArray previous = QFile::encodeName(previousPath());
    // The installed tree carries no marker; a tree that stays staged gets it back, so that it can be removed.
    if (::unlink(QFile::encodeName(stagingMarkerPath()).constData()) != 0)
        return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be installed")));
    const auto undone = [this](int err) {
        (void)writeMarker();
        return std::unexpected(fromErrno(err, QStringLiteral("The update could not be installed")));
    };
    // One atomic exchange: at every moment the root holds a whole tree, the old or the new one.
    if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, root.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return undone(errno);
        // A file system without the exchange: two renames, the old tree first out of the way.
        if (::rename(root.constData(), previous.constData()) != 0) return undone(errno);
        if (::rename(staged.constData(), root.constData()) != 0) {
            const int err = errno;
            ::rename(previous.constData(), root.constData());
            return undone(err);
        }
        return {};
    }
    if (::rename(staged.constData(), previous.constData()) != 0)
        return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be installed")));
    return {};
}

std::expected<void, UpdaterError> InstallTree::rollBack() {
    const QByteArray root = QFile::encodeName(root_);
    const QByteArray previous = QFile::encodeName(previousPath());
    if (::renameat2(AT_FDCWD, previous.constData(), AT_FDCWD, root.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS)
            return std::unexpected(fromErrno(errno, QStringLiteral("The earlier version could not be put back")));
        const QString failedPath = sibling(QStringLiteral(".failed"));
        const QByteArray failed = QFile::encodeName(failedPath);
        if (!removeOwnTree(failedPath))
            return std::unexpected(installError(UpdaterErrorCode::installFailed,
                                                QStringLiteral("Another folder is in the way at %1, so the earlier version could not be put back.").arg(failedPath)));
        if (::rename(root.constData(), failed.constData()) != 0 || ::rename(previous.constData(), root.constData()) != 0)
            return std::unexpected(fromErrno(errno, QStringLiteral("The earlier version could not be put back")));
        removeOwnTree(failedPath);
        return {};
    }
    removeOwnTree(previousPath());
    return {};
}

void InstallTree::removePrevious(const QString& root) { removeOwnTree(InstallTree(root).previousPath()); }

QString InstallTree::notOwnSentence(const QString& root) {
    return QStringLiteral("Orvelle's folder %1 also holds other programs' files, so Orvelle cannot replace itself there.").arg(root);
}

}  // namespace orvelle::platform
