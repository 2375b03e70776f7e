#pragma once

#include "platform/UpdaterContract.h"

#include <QString>

#include <expected>
#include <functional>

namespace orvelle::platform {

// The application's relocatable install tree (bin/, lib/, share/ under one folder) and its replacement:
// a verified archive is unpacked into a staging folder beside the tree, the two are swapped in one
// rename, and the old tree is kept beside it until the new build has started.
class InstallTree {
public:
    using SpaceProbe = std::function<qint64(const QString& path)>;  // bytes free where `path` lives

    explicit InstallTree(QString root, SpaceProbe space = {});

    const QString& root() const { return root_; }
    QString stagingPath() const;   // the unpacked new tree, beside the root
    QString previousPath() const;  // the old tree after a swap
    bool hasStaged() const;

    // Unpacks the archive into the staging folder (replacing an earlier one), reporting the fraction done.
    // It takes the bytes whose signature was checked, so no file can be swapped in after the check.
    // Entries that would land outside the folder, hard links to anything outside it, and devices are
    // refused; set-user-id and set-group-id bits are dropped. On failure nothing is left.
    std::expected<void, UpdaterError> stage(const QByteArray& archive, const std::function<void(double)>& progress);
    // Puts the staged tree in place of the root; the old tree moves to previousPath().
    std::expected<void, UpdaterError> swap();
    // Undoes swap() when the new build could not be started.
    std::expected<void, UpdaterError> rollBack();
    // Removes the staging folder.
    void discardStaged();
    // Called by the new build once it runs: the old tree is no longer needed.
    static void removePrevious(const QString& root);

private:
    QString sibling(const QString& suffix) const;
    QString root_;
    SpaceProbe space_;
};

// Bytes free on the file system that holds `path` (its nearest existing parent).
qint64 availableBytes(const QString& path);

}  // namespace orvelle::platform
