#include "platform/InstallTree.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <archive.h>
#include <archive_entry.h>

#include <QSet>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <sys/stat.h>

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

// A relative path that stays inside the folder it is unpacked into.
bool isContained(const QString& name) {
    if (name.isEmpty() || name.startsWith(u'/')) return false;
    const QString clean = QDir::cleanPath(name);
    return clean != QLatin1String("..") && !clean.startsWith(QLatin1String("../"));
}

// A link whose target stays inside the tree from the folder that holds the link: relative, never above
// the root, and climbing only at its start. A ".." after a name could climb back out of a folder that
// name reached through another link.
bool isContainedLink(const QString& entry, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/')) return false;
    bool descended = false;
    for (const QString& part : target.split(u'/', Qt::SkipEmptyParts)) {
        if (part == QLatin1String("..")) {
            if (descended) return false;
        } else if (part != QLatin1String(".")) {
            descended = true;
        }
    }
    return isContained(QFileInfo(entry).path() + u'/' + target);
}

// Nothing the updater installs gains rights another user or group could use: no set-id or sticky bits,
// no write access but the owner's.
mode_t installedPermissions(mode_t perm) { return perm & ~mode_t(S_ISUID | S_ISGID | S_ISVTX | S_IWGRP | S_IWOTH); }

fs::path fsPath(const QString& path) { return fs::path(QFile::encodeName(path).toStdString()); }

fs::file_type typeOf(const QString& path) {
    std::error_code ec;
    return fs::symlink_status(fsPath(path), ec).type();
}

// Removes what the updater put beside the tree. A link in its place goes, never what it points to.
void removeUnfollowed(const QString& path) {
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
}

// Removes an old tree only when it is the program's own; a link or a file in its place goes alone.
// False when something else is there.
bool removeOwnTree(const QString& path) {
    const fs::file_type type = typeOf(path);
    if (type == fs::file_type::not_found) return true;
    if (type == fs::file_type::directory && !InstallTree::ownership(path)) return false;
    std::error_code ec;
    fs::remove_all(fsPath(path), ec);
    return !ec;
}

// The path with every link resolved; for a folder that does not exist yet, its parent's.
QString resolved(const QString& path) {
    const QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    if (const QString real = info.canonicalFilePath(); !real.isEmpty()) return real;
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (parent.isEmpty()) return info.absoluteFilePath();
    return parent == QLatin1String("/") ? u'/' + info.fileName() : parent + u'/' + info.fileName();
}

}  // namespace

std::expected<void, QString> InstallTree::ownership(const QString& folder) {
    if (typeOf(folder) != fs::file_type::directory) return std::unexpected(folder + QStringLiteral(" is not a folder"));
    const QString manifestFile = folder + u'/' + manifestPath;
    QFile manifest(manifestFile);
    if (typeOf(manifestFile) != fs::file_type::regular || !manifest.open(QIODevice::ReadOnly))
        return std::unexpected(folder + QStringLiteral(" carries no list of Orvelle's files"));
    const QList<QByteArray> lines = manifest.readAll().split('\n');
    if (QLatin1StringView(lines.first()) != manifestHeader)
        return std::unexpected(folder + QStringLiteral(" carries no list of Orvelle's files"));
    QSet<QString> files;
    QSet<QString> folders;
    const auto addFile = [&](const QString& name) {
        files.insert(name);
        for (QString parent = QFileInfo(name).path(); parent != QLatin1String("."); parent = QFileInfo(parent).path())
            folders.insert(parent);
    };
    addFile(manifestPath);
    for (const QByteArray& line : lines.mid(1)) {
        if (line.isEmpty()) continue;
        const QString name = QString::fromUtf8(line);
        if (!isContained(name)) return std::unexpected(folder + QStringLiteral("'s list of files names a place outside it"));
        addFile(QDir::cleanPath(name));
    }
    // Everything in the folder must be listed; links are not followed.
    const fs::path root = fsPath(folder);
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, ec), end; !ec && it != end; it.increment(ec)) {
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().lexically_relative(root).string()));
        const bool isFolder = it->symlink_status(ec).type() == fs::file_type::directory;
        if (ec) break;
        if (!(isFolder ? folders.contains(name) : files.contains(name)))
            return std::unexpected(folder + QStringLiteral(" also holds ") + name + QStringLiteral(", which Orvelle did not install"));
    }
    if (ec) return std::unexpected(folder + QStringLiteral(" could not be read through"));
    return {};
}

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
bool InstallTree::hasStaged() const { return typeOf(stagingPath()) == fs::file_type::directory; }

void InstallTree::discardStaged() { removeUnfollowed(stagingPath()); }

std::expected<void, UpdaterError> InstallTree::stage(const QByteArray& archiveBytes,
                                                     const std::function<void(double)>& progress) {
    discardStaged();
    // First pass: what the archive needs, and whether every entry is acceptable.
    qint64 needed = 0;
    {
        Reader reader = openArchive(archiveBytes);
        if (!reader) return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive could not be opened.")));
        archive_entry* entry = nullptr;
        int rc;
        while ((rc = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
            const QString name = QString::fromUtf8(archive_entry_pathname(entry));
            const auto type = archive_entry_filetype(entry);
            // A hard link carries no type of its own: it names an earlier entry, which must lie in the tree.
            const char* link = archive_entry_hardlink(entry);
            const bool acceptable =
                link ? isContained(QString::fromUtf8(link))
                     : type == AE_IFREG || type == AE_IFDIR ||
                           (type == AE_IFLNK && isContainedLink(name, QString::fromUtf8(archive_entry_symlink(entry))));
            if (!isContained(name) || !acceptable)
                return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive holds an entry that cannot be installed.")));
            needed += archive_entry_size(entry);
            archive_read_data_skip(reader.get());
        }
        if (rc != ARCHIVE_EOF)
            return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update archive is damaged.")));
    }
    if (space_(QFileInfo(root_).absolutePath()) < needed)
        return std::unexpected(fromErrno(ENOSPC, {}));

    const QString target = stagingPath();
    if (!QDir().mkpath(target)) return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be unpacked")));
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
        const QByteArray inside = QFile::encodeName(target + u'/' + QString::fromUtf8(archive_entry_pathname(entry)));
        archive_entry_set_pathname(entry, inside.constData());
        if (const char* link = archive_entry_hardlink(entry)) {
            const QByteArray linked = QFile::encodeName(target + u'/' + QString::fromUtf8(link));
            archive_entry_set_hardlink(entry, linked.constData());
        }
        // The updater may run as root: nothing it installs gains another user's or group's rights.
        archive_entry_set_perm(entry, installedPermissions(archive_entry_perm(entry)));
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
    if (!ownership(stagingPath()))
        return std::unexpected(installError(UpdaterErrorCode::installFailed, QStringLiteral("The update does not list its files, so it was not installed.")));
    if (!removeOwnTree(previousPath()))
        return std::unexpected(installError(UpdaterErrorCode::installFailed,
                                            QStringLiteral("Another folder is in the way at %1, so the update was not installed.").arg(previousPath())));
    const QByteArray root = QFile::encodeName(root_);
    const QByteArray staged = QFile::encodeName(stagingPath());
    const QByteArray previous = QFile::encodeName(previousPath());
    // One atomic exchange: at every moment the root holds a whole tree, the old or the new one.
    if (::renameat2(AT_FDCWD, staged.constData(), AT_FDCWD, root.constData(), RENAME_EXCHANGE) != 0) {
        if (errno != EINVAL && errno != ENOSYS) return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be installed")));
        // A file system without the exchange: two renames, the old tree first out of the way.
        if (::rename(root.constData(), previous.constData()) != 0)
            return std::unexpected(fromErrno(errno, QStringLiteral("The update could not be installed")));
        if (::rename(staged.constData(), root.constData()) != 0) {
            const int err = errno;
            ::rename(previous.constData(), root.constData());
            return std::unexpected(fromErrno(err, QStringLiteral("The update could not be installed")));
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
