/*
 * Keeps one user's sync engine state in a file under the given directory, its name taken from a
 * digest of the user ID. load() returns the bytes as they were read once they parse as a JSON
 * object, and save() replaces or removes that same file.
 */
#include "storage/HistorySyncState.h"

#include "platform/Files.h"
#include "storage/HistoryLocation.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace orvelle::storage {

FileHistorySyncState::FileHistorySyncState(const QString& directory, const QString& userID)
    : url_(QDir(directory).filePath(fileName(userID))) {}

QString FileHistorySyncState::fileName(const QString& userID) {
    return QStringLiteral("history-") + HistoryLocation::digestPrefix(userID) + QStringLiteral(".syncstate");
}

void FileHistorySyncState::discardAll(const QString& directory) {
    // The pattern has to match what fileName() builds; a new prefix or suffix there would leave
    // old files behind here.
    const QStringList names = QDir(directory).entryList({QStringLiteral("history-*.syncstate")}, QDir::Files | QDir::Hidden);
    for (const QString& name : names) (void)platform::removeFile(QDir(directory).filePath(name));
}

std::optional<StateSerialization> FileHistorySyncState::load() const {
    auto bytes = platform::readWholeFile(url_);
    if (!bytes) return std::nullopt;
    // The engine's state is a JSON object; anything else (a torn write, another tool's bytes) is none.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(*bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return StateSerialization{*bytes};
}

void FileHistorySyncState::save(const std::optional<StateSerialization>& state) const {
    // No state means no file, so the next load() finds nothing and returns nullopt.
    if (!state) {
        (void)platform::removeFile(url_);
        return;
    }
    (void)platform::createFolders(QFileInfo(url_).absolutePath());
    (void)platform::writeFileAtomically(url_, state->data);
}

}  // namespace orvelle::storage
