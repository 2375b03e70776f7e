/*
 * Tests the parser and loader of the command catalog with JSON built in memory. entry makes one
 * command whose field lengths and version can be pushed past a limit, catalog joins commands into
 * an array, and kindOf reduces a validation to its error kind. The tests fix the inclusive limits,
 * the order of the checks, and the rule that loading turns a missing or invalid file into an empty
 * list.
 */
#include "storage/CommandCatalog.h"

#include "platform/Files.h"
#include "testing/QtPrinters.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace orvelle::storage;
using orvelle::CommandID;
using Kind = CatalogError::Kind;

namespace {

// Fills the fields with repeated letters, so a test states just the length it cares about; the
// defaults pass validation.
QJsonObject entry(const QString& id, int titleLength = 5, int instructionLength = 5, int categoryLength = 5, int version = 1) {
    return CommandDefinition{CommandID(id), QString(titleLength, 't'), QString(instructionLength, 'i'),
                             QString(categoryLength, 'c'), version}
        .toJson();
}

QByteArray catalog(const QList<QJsonObject>& entries) {
    QJsonArray a;
    for (const auto& e : entries) a.append(e);
    return QJsonDocument(a).toJson();
}

// Nothing means the catalog was valid, so a comparison with a kind also fails when validation
// unexpectedly succeeds.
std::optional<Kind> kindOf(const QByteArray& json) {
    auto r = CommandCatalog::validate(json);
    return r ? std::nullopt : std::optional(r.error().kind);
}

}  // namespace

TEST(CommandCatalog, ValidCatalogs) {
    EXPECT_EQ(CommandCatalog::validate("[]")->size(), 0u);
    auto r = CommandCatalog::validate(catalog({entry("fix-grammar", 100, 2000, 50), entry("Fix-Grammar")}));
    ASSERT_TRUE(r) << "limits are inclusive and identifiers are case-sensitive";
    EXPECT_EQ(r->at(0).id, CommandID::fixGrammar());
    EXPECT_EQ(r->size(), 2u);
    QJsonObject emoji = entry("e");
    // Each emoji is three code points and five UTF-16 units, so this title holds 500 QChars and
    // still counts as 100 characters, exactly the limit.
    emoji.insert("title", QString::fromUtf8("\U0001F469\u200D\U0001F4BB").repeated(100));
    emoji.insert("extra", true);
    EXPECT_TRUE(CommandCatalog::validate(catalog({emoji}))) << "an emoji of several code points is one character";
}

TEST(CommandCatalog, FailuresInTheirOrder) {
    EXPECT_EQ(kindOf("{}"), Kind::malformed);
    EXPECT_EQ(kindOf("not json"), Kind::malformed);
    QJsonObject noVersion = entry("a");
    noVersion.remove("schemaVersion");
    EXPECT_EQ(kindOf(catalog({noVersion})), Kind::malformed);
    QJsonObject textVersion = entry("a");
    textVersion.insert("schemaVersion", "1");
    EXPECT_EQ(kindOf(catalog({textVersion})), Kind::malformed);

    // Command a comes first with a title one over the limit, yet version 2 of the last command
    // decides the error.
    auto r = CommandCatalog::validate(catalog({entry("a", 101), entry("b"), entry("c", 5, 5, 5, 2)}));
    auto version = CatalogError::of(Kind::unsupportedSchemaVersion);
    version.found = 2;
    EXPECT_EQ(r.error(), version) << "versions are checked before lengths";

    // The repeated a stands before d, whose category is one over the limit, so checking entry by
    // entry would report the duplicate instead.
    r = CommandCatalog::validate(catalog({entry("a"), entry("a"), entry("b"), entry("c"), entry("d", 5, 5, 51)}));
    auto tooLong = CatalogError::of(Kind::fieldTooLong);
    tooLong.field = "category";
    tooLong.limit = 50;
    EXPECT_EQ(r.error(), tooLong) << "lengths are checked before identifiers";
    EXPECT_EQ(CommandCatalog::validate(catalog({entry("x", 5, 2001)})).error().field, "instruction");

    r = CommandCatalog::validate(catalog({entry("a"), entry("b"), entry("a")}));
    EXPECT_EQ(r.error().kind, Kind::duplicateID);
    EXPECT_EQ(r.error().id, CommandID("a"));
}

TEST(CommandCatalog, LoadFromTheResourceBundle) {
    QTemporaryDir dir;
    EXPECT_TRUE(CommandCatalog::load(QStringList{dir.path()}).empty()) << "no bundle: an empty catalog";
    const QString bundle = dir.filePath("VoicePrompts_VoicePrompts.bundle");
    orvelle::platform::createFolders(bundle);
    // The bundle folder exists by now but holds no commands.json, which also gives an empty list.
    EXPECT_TRUE(CommandCatalog::load(QStringList{dir.filePath("missing"), dir.path()}).empty());
    orvelle::platform::writeFileAtomically(bundle + "/commands.json", catalog({entry("a"), entry("a")}));
    EXPECT_TRUE(CommandCatalog::load(QStringList{dir.path()}).empty()) << "an invalid catalog is empty";
    orvelle::platform::writeFileAtomically(bundle + "/commands.json", catalog({entry("a"), entry("b")}));
    EXPECT_EQ(CommandCatalog::load(QStringList{dir.filePath("missing"), dir.path()}).size(), 2u);
    EXPECT_TRUE(CommandCatalog::load().empty()) << "the application ships no catalog";
}
