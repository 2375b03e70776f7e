/*
 * Checks the shortcut table from both directions, by text and by key set, and the reading of the
 * stored shortcut against in-memory defaults. The migration cases look at the store as well as the
 * returned value, since a wrong write would otherwise go unnoticed.
 */
#include "input/shortcut/DictationShortcut.h"

#include "core/UserDefaults.h"

#include <gtest/gtest.h>

namespace orvelle::input {
namespace {

using S = DictationShortcut;
using K = ShortcutModifierKey;
namespace D = DictationShortcuts;

TEST(DictationShortcut, RawValuesRoundTripExactly) {
    for (S s : D::allCases()) EXPECT_EQ(fromString<S>(toString(s)), s);
    EXPECT_EQ(toString(S::controlOptionCommand), "control_option_command");
    EXPECT_FALSE(fromString<S>(u"Fn"));
    // A retired spelling must fail to parse, because current() reaches its migration only after
    // the normal lookup has failed.
    EXPECT_FALSE(fromString<S>(u"fn_space"));
}

TEST(DictationShortcut, CurrentReadsMigratesOnceAndLeavesUnknownValues) {
    InMemoryUserDefaults defaults;
    EXPECT_EQ(D::current(defaults), S::fn);
    // Falling back to fn for an empty store must not save that choice.
    EXPECT_TRUE(defaults.keys().isEmpty());

    defaults.setString(D::defaultsKey, "fn_option");
    EXPECT_EQ(D::current(defaults), S::fnOption);
    EXPECT_FALSE(defaults.contains(D::migratedFromKey));

    const std::pair<const char*, S> retired[] = {
        {"fn_space", S::fn}, {"option_space", S::optionCommand}, {"fn_option_space", S::fnOption}};
    for (const auto& [old, now] : retired) {
        InMemoryUserDefaults d;
        d.setString(D::defaultsKey, old);
        EXPECT_EQ(D::current(d), now) << old;
        EXPECT_EQ(d.string(D::defaultsKey), toString(now));
        EXPECT_EQ(d.string(D::migratedFromKey), QString::fromLatin1(old));
        // The marker is removed so that a second migration would show itself by writing it again.
        d.remove(D::migratedFromKey);
        EXPECT_EQ(D::current(d), now);
        EXPECT_FALSE(d.contains(D::migratedFromKey)) << "a second read writes nothing";
    }

    // "Option_Space" differs from a retired spelling only in case, so it shows that the retired
    // lookup is exact too and that unmatched text is left as it was.
    for (const char* junk : {"FN", "Option_Space", "fn+option", ""}) {
        InMemoryUserDefaults d;
        d.setString(D::defaultsKey, junk);
        EXPECT_EQ(D::current(d), S::fn) << junk;
        EXPECT_EQ(d.string(D::defaultsKey), QString::fromLatin1(junk));
        EXPECT_FALSE(d.contains(D::migratedFromKey));
    }
}

TEST(DictationShortcut, KeysNamesAndTelemetry) {
    // The keys are given in the opposite order to the table's, which must not matter.
    EXPECT_EQ(D::withKeys({K::option, K::control}), S::controlOption);
    EXPECT_EQ(D::withKeys({K::fn}), S::fn);
    EXPECT_FALSE(D::withKeys({K::control}));
    EXPECT_FALSE(D::withKeys({}));
    EXPECT_FALSE(D::withKeys({K::fn, K::control, K::option, K::command}));
    for (S s : D::allCases()) EXPECT_EQ(D::withKeys(D::keySet(s)), s);

    // The keys as this desktop names them; the stored values keep their own spelling.
    EXPECT_EQ(D::displayName(S::fnControlCommand), "Right Ctrl and Ctrl and Super");
    EXPECT_EQ(D::spokenName(S::fnControlCommand), "Right Ctrl + Ctrl + Super");
    EXPECT_EQ(D::spokenName(S::optionCommand), "Alt + Super");
    EXPECT_EQ(D::displayName(S::fn), "Right Ctrl");
    EXPECT_EQ(ShortcutKeyInfo::allNames(QStringLiteral("or")), "Right Ctrl, Ctrl, Alt or Super");
    EXPECT_EQ(D::keys(S::optionCommand), (std::vector<K>{K::option, K::command}));

    EXPECT_EQ(D::telemetryKey(S::fnControlOption), ShortcutTelemetryKey::fnControlOption);
    // The same shortcut has the value 7 in DictationShortcut, so the two enums cannot be cast into
    // each other and telemetryKey() has to translate.
    EXPECT_EQ(int(ShortcutTelemetryKey::fnControlOption), 9) << "the tenth case, after the retired Space ones";
    EXPECT_EQ(toString(D::telemetryKey(S::fnControlOption)), "fnControlOption");
    EXPECT_EQ(ShortcutKeyInfo::keysIn(0x800000 | 0x100000 | 0x20000 | 0x10000),
              (ShortcutKeySet{K::fn, K::command}));
}

}  // namespace
}  // namespace orvelle::input
