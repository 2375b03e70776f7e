/*
 * Reads a whole folder tree into memory as a map that tests can compare before and after an
 * action.
 */
#include "testing/FileTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace orvelle::testing {

QMap<QString, QByteArray> filesBelow(const QString& folder) {
    QMap<QString, QByteArray> files;
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        // A file that cannot be opened keeps its entry, with empty content.
        files.insert(QDir(folder).relativeFilePath(path), file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    return files;
}

}  // namespace orvelle::testing
