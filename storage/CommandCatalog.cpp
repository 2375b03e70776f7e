/*
 * Loads the list of command definitions from a JSON file in a resource bundle and checks it as a
 * whole. The bundle is looked for in an ordered list of folders, its file is read, and `validate`
 * either returns the full list or names the first broken rule. `load` turns each failure into an
 * empty list, so callers that need the reason call `validate` themselves.
 */
#include "storage/CommandCatalog.h"

#include "core/ObjectReader.h"
#include "core/Text.h"
#include "platform/Files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include <mutex>
#include <unordered_set>

namespace orvelle::storage {

QJsonObject CommandDefinition::toJson() const {
    // These keys are the ones `definitionFrom` reads, so the two have to change together.
    return {{"id", id.rawValue}, {"title", title}, {"instruction", instruction}, {"category", category},
            {"schemaVersion", qint64(schemaVersion)}};
}

namespace CommandCatalog {

namespace {

const QString kBundle = QStringLiteral("VoicePrompts_VoicePrompts.bundle");

std::optional<CommandDefinition> definitionFrom(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    json::ObjectReader o(value.toObject());
    CommandDefinition d{CommandID(o.string(QStringLiteral("id"))), o.string(QStringLiteral("title")),
                        o.string(QStringLiteral("instruction")), o.string(QStringLiteral("category")),
                        o.integer(QStringLiteral("schemaVersion"))};
    // The fields are read first and judged together here, so `d` must not be used before this
    // check.
    if (!o.ok()) return std::nullopt;
    return d;
}

// The resource bundle folder, found once per process.
std::optional<QString> bundleFolder(const QStringList& folders) {
    for (const QString& folder : folders) {
        const QString bundle = QDir(folder).filePath(kBundle);
        // The first match wins, so the order of the folders is their priority. A plain file of
        // that name is passed over.
        if (QFileInfo(bundle).isDir()) return bundle;
    }
    return std::nullopt;
}

}  // namespace

// Works in passes over the whole list, which settles the error reported: if the first entry has an
// unsupported version and the second cannot be decoded, the decoding error wins. An empty array is
// valid and gives an empty list.
std::expected<std::vector<CommandDefinition>, CatalogError> validate(const QByteArray& data) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError || !doc.isArray()) return std::unexpected(CatalogError{});
    std::vector<CommandDefinition> entries;
    for (const QJsonValue& v : doc.array()) {
        auto d = definitionFrom(v);
        if (!d) return std::unexpected(CatalogError{});
        entries.push_back(std::move(*d));
    }
    for (const CommandDefinition& d : entries)
        if (d.schemaVersion != supportedSchemaVersion) {
            auto e = CatalogError::of(CatalogError::Kind::unsupportedSchemaVersion);
            e.found = d.schemaVersion;
            return std::unexpected(e);
        }
    for (const CommandDefinition& d : entries) {
        const std::pair<const QString*, std::pair<const char*, int>> fields[] = {
            {&d.title, {"title", maxTitleLength}},
            {&d.instruction, {"instruction", maxInstructionLength}},
            {&d.category, {"category", maxCategoryLength}},
        };
        for (const auto& [value, rule] : fields)
            if (text::characterCount(*value) > rule.second) {
                auto e = CatalogError::of(CatalogError::Kind::fieldTooLong);
                e.field = QString::fromLatin1(rule.first);
                e.limit = rule.second;
                return std::unexpected(e);
            }
    }
    std::unordered_set<QString, std::hash<QString>> seen;
    for (const CommandDefinition& d : entries)
        if (!seen.insert(d.id.rawValue).second) {
            auto e = CatalogError::of(CatalogError::Kind::duplicateID);
            e.id = d.id;
            return std::unexpected(e);
        }
    return entries;
}

QStringList defaultResourceFolders() {
    // Needs the `QCoreApplication` object to exist already.
    const QString app = QCoreApplication::applicationDirPath();
    return {QDir(app).filePath(QStringLiteral("../share/orvelle")), QDir(app).filePath(QStringLiteral("../share/orvelle/resources")),
            app};
}

std::vector<CommandDefinition> load(const QStringList& folders) {
    const auto bundle = bundleFolder(folders);
    if (!bundle) return {};
    auto bytes = platform::readWholeFile(QDir(*bundle).filePath(QStringLiteral("commands.json")));
    if (!bytes) return {};
    auto catalog = validate(*bytes);
    // The validation error is dropped here; one bad entry empties the whole catalog.
    return catalog ? std::move(*catalog) : std::vector<CommandDefinition>{};
}

std::vector<CommandDefinition> load() {
    static std::once_flag once;
    static std::optional<QString> bundle;
    // Only the folder search is remembered, including a search that found nothing; the file is
    // read again on each call. Threads arriving during the first search wait for it.
    std::call_once(once, [] { bundle = bundleFolder(defaultResourceFolders()); });
    if (!bundle) return {};
    // Passes the bundle's parent, because the overload appends the bundle name again.
    return load(QStringList{QFileInfo(*bundle).absolutePath()});
}

}  // namespace CommandCatalog

}  // namespace orvelle::storage
