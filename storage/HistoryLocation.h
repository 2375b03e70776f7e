#pragma once

#include <QString>

#include <memory>

namespace orvelle::storage {

class HistorySealing;

// Names of the history files. A user's name comes from a one-way digest of the id, so the name
// reveals nothing of the id and no id can steer the path.
namespace HistoryLocation {

// The first 16 lower-case hex digits of SHA-256 over the UTF-8 id (no normalisation).
QString digestPrefix(const QString& userID);
// "history-" + digits + ".sealed"
QString fileName(const QString& userID);
QString fileURL(const QString& userID, const QString& folder);
// The one shared file of earlier versions.
inline QString legacyFileName() { return QStringLiteral("history.sealed"); }

// Splits the legacy shared history file into the per-user files and removes it once every record
// has moved; answers how many records were moved (0 on every failure). Never fails towards the
// caller; a legacy file that cannot be read stays in place. A re-run after a partial migration skips
// the records a user's file already holds identically.
int migrateLegacyHistory(const QString& folder, const std::shared_ptr<const HistorySealing>& sealing);

}  // namespace HistoryLocation

}  // namespace orvelle::storage
