#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

namespace orvelle::testing {

// Every file below a folder (hidden ones too), by its path relative to the folder, with its content.
// Links to folders are not followed. Two calls compare equal when nothing was added, removed or changed.
QMap<QString, QByteArray> filesBelow(const QString& folder);

}  // namespace orvelle::testing
