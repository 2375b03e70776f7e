#pragma once

#include "core/DictationCommand.h"

#include <QByteArray>
#include <QStringList>

#include <expected>
#include <vector>

namespace orvelle::storage {

// One rewrite command of the catalog.
struct CommandDefinition {
    CommandID id;
    QString title;
    QString instruction;
    QString category;
    std::int64_t schemaVersion = 1;
    bool operator==(const CommandDefinition&) const = default;
    QJsonObject toJson() const;
};

struct CatalogError {
    enum class Kind { unsupportedSchemaVersion, duplicateID, fieldTooLong, malformed };
    Kind kind = Kind::malformed;
    std::int64_t found = 0;  // unsupportedSchemaVersion
    CommandID id;            // duplicateID
    QString field;           // fieldTooLong
    int limit = 0;           // fieldTooLong
    static CatalogError of(Kind kind) {
        CatalogError e;
        e.kind = kind;
        return e;
    }
    bool operator==(const CatalogError&) const = default;
};

// The catalog of rewrite commands, read from "commands.json" in the "VoicePrompts_VoicePrompts.bundle"
// resource folder.
namespace CommandCatalog {

constexpr std::int64_t supportedSchemaVersion = 1;
constexpr int maxTitleLength = 100;
constexpr int maxInstructionLength = 2000;
constexpr int maxCategoryLength = 50;

std::expected<std::vector<CommandDefinition>, CatalogError> validate(const QByteArray& json);
// The validated catalog; empty when the resource is missing, unreadable or invalid. The resource folder
// is looked up once per process.
std::vector<CommandDefinition> load();
// The same from the first of these folders that holds the resource bundle.
std::vector<CommandDefinition> load(const QStringList& folders);
// Where the application looks: its resource folder, the library's resource folder, its own folder.
QStringList defaultResourceFolders();

}  // namespace CommandCatalog

}  // namespace orvelle::storage
