#pragma once

#include <QFile>
#include <QString>

#include <sys/stat.h>

#include <optional>

namespace orvelle::testing {

// The permission bits and owner of a path as it is on disk (a link itself, not what it points to); none
// when nothing is there.
struct FileMode {
    unsigned permissions = 0;
    uid_t owner = 0;
    bool operator==(const FileMode&) const = default;
};

inline std::optional<FileMode> fileMode(const QString& path) {
    struct stat st{};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return std::nullopt;
    return FileMode{unsigned(st.st_mode & 07777), st.st_uid};
}

// The permission bits alone (0 when nothing is there).
inline unsigned permissionBits(const QString& path) {
    const auto mode = fileMode(path);
    return mode ? mode->permissions : 0;
}

}  // namespace orvelle::testing
