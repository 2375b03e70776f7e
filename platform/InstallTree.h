#pragma once

#include "platform/UpdaterContract.h"

#include <QString>
#include <QStringList>

#include <expected>
#include <functional>

namespace orvelle::platform {

// The application's relocatable install tree (bin/, lib/, share/ under one folder) and its replacement:
// a verified archive is unpacked into a staging folder beside the tree, the two are swapped in one
// rename, and the old tree is kept beside it until the new build has started.
//
// A folder is replaced or removed whole only when it is the program's alone: it carries the manifest
// the install wrote (its first line names it, the others list every file installed, relative to the
// root) and holds nothing the manifest does not list. A prefix shared with other programs (~/.local,
// /usr/local) never is, whatever it holds.
class InstallTree {
public:
    using SpaceProbe = std::function<qint64(const QString& path)>;  // bytes free where `path` lives

    static constexpr QLatin1StringView manifestPath{"share/orvelle/install-manifest"};
    static constexpr QLatin1StringView manifestHeader{"orvelle install tree 1"};
    // Written at the top of the staging folder when staging starts: only a folder that carries it (or a
    // whole tree of the program's own) is ever removed from there.
    static constexpr QLatin1StringView stagingMarker{".orvelle-staging"};

    // The root is resolved (links and all) first: the unpacker refuses to write through a linked folder.
    explicit InstallTree(QString root, SpaceProbe space = {});

    const QString& root() const { return root_; }
    QString stagingPath() const;   // the unpacked new tree, beside the root
    QString previousPath() const;  // the old tree after a swap
    // Whether the staging folder holds a tree this program unpacked (it carries the marker).
    bool hasStaged() const;

    // Whether `folder` is the program's own tree (see above); the error says what speaks against it.
    static std::expected<void, QString> ownership(const QString& folder);
    // The manifest an install of these files (relative paths) writes.
    static QByteArray manifestFor(const QStringList& files);
    // Why a tree that is not the program's own is not replaced.
    static QString notOwnSentence(const QString& root);

    // Unpacks the archive into the staging folder (replacing an earlier one of the program's), reporting
    // the fraction done. Only for a root that is the program's own, and never over a folder the program
    // did not make. It takes the bytes whose signature was checked, so no file can be swapped in after
    // the check. Entries that would land outside the folder, hard links to anything outside it, links that
    // point outside it, devices, and an entry for a place an earlier one took (but a folder's again) are
    // refused; the root's own folder entry changes nothing; the owner keeps read, write and search access
    // on every folder and read access on every file; set-id and sticky bits and write access for group and
    // others are dropped. On failure nothing is left.
    std::expected<void, UpdaterError> stage(const QByteArray& archive, const std::function<void(double)>& progress);
    // Puts the staged tree in place of the root; the old tree moves to previousPath(). Both must be the
    // program's own trees.
    std::expected<void, UpdaterError> swap();
    // Undoes swap() when the new build could not be started.
    std::expected<void, UpdaterError> rollBack();
    // Removes the staging folder when the program made it, giving the owner back access to any folder in
    // it first; false when something else is there (a folder of the user's, a link), which is left alone.
    bool discardStaged();
    // Called by the new build once it runs: the old tree is no longer needed. A folder there that is not
    // the program's own tree is left alone.
    static void removePrevious(const QString& root);

private:
    QString sibling(const QString& suffix) const;
    QString stagingMarkerPath() const;
    bool writeMarker() const;
    QString root_;
    SpaceProbe space_;
};

// Bytes free on the file system that holds `path` (its nearest existing parent).
qint64 availableBytes(const QString& path);

}  // namespace orvelle::platform
