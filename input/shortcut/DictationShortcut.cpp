/*
 * Maps each push-to-talk shortcut to its stored text, keys and telemetry name through one static
 * table. Conversions from a shortcut index the table by enum value, while lookups from text or a
 * key set scan its rows. Reading the shortcut in force tries the text lookup first and compares
 * only rejected text with the retired spellings, the one case in which defaults are written.
 */
#include "input/shortcut/DictationShortcut.h"

#include "core/UserDefaults.h"

#include <QStringList>

namespace orvelle::input {

namespace {
using K = ShortcutModifierKey;
using S = DictationShortcut;

struct Row {
    S shortcut;
    const char* raw;
    std::vector<K> keys;
    ShortcutTelemetryKey telemetry;
};

// The rows stand in the order of the DictationShortcut enumerators, because row() uses the enum
// value as index: fnControlOption has the value 7 and must be the eighth row.
const std::vector<Row>& rows() {
    static const std::vector<Row> table{
        {S::fn, "fn", {K::fn}, ShortcutTelemetryKey::fn},
        {S::fnControl, "fn_control", {K::fn, K::control}, ShortcutTelemetryKey::fnControl},
        {S::fnOption, "fn_option", {K::fn, K::option}, ShortcutTelemetryKey::fnOption},
        {S::fnCommand, "fn_command", {K::fn, K::command}, ShortcutTelemetryKey::fnCommand},
        {S::controlOption, "control_option", {K::control, K::option}, ShortcutTelemetryKey::controlOption},
        {S::controlCommand, "control_command", {K::control, K::command}, ShortcutTelemetryKey::controlCommand},
        {S::optionCommand, "option_command", {K::option, K::command}, ShortcutTelemetryKey::optionCommand},
        {S::fnControlOption, "fn_control_option", {K::fn, K::control, K::option}, ShortcutTelemetryKey::fnControlOption},
        {S::fnControlCommand, "fn_control_command", {K::fn, K::control, K::command},
         ShortcutTelemetryKey::fnControlCommand},
        {S::fnOptionCommand, "fn_option_command", {K::fn, K::option, K::command}, ShortcutTelemetryKey::fnOptionCommand},
        {S::controlOptionCommand, "control_option_command", {K::control, K::option, K::command},
         ShortcutTelemetryKey::controlOptionCommand},
    };
    return table;
}

const Row& row(S s) { return rows()[std::size_t(s)]; }

QString joined(S s, const QString& separator) {
    QStringList parts;
    for (K k : row(s).keys) parts << ShortcutKeyInfo::name(k);
    return parts.join(separator);
}
}  // namespace

// Names are picked by position, so the array keeps the order of ShortcutTelemetryKey. Without the
// retired fnSpace and optionSpace entries, fnControlOption at 9 would read "fnOptionCommand".
QString toString(ShortcutTelemetryKey key) {
    static const char* const names[] = {"fn", "fnControl", "fnOption", "fnCommand", "controlOption",
                                        "controlCommand", "optionCommand", "fnSpace", "optionSpace",
                                        "fnControlOption", "fnControlCommand", "fnOptionCommand",
                                        "controlOptionCommand", "fnOptionSpace"};
    return QString::fromLatin1(names[int(key)]);
}

QString toString(DictationShortcut shortcut) { return QString::fromLatin1(row(shortcut).raw); }

std::optional<DictationShortcut> enumFromString(QStringView raw, std::type_identity<DictationShortcut>) {
    for (const Row& r : rows())
        if (raw == QLatin1StringView(r.raw)) return r.shortcut;
    return std::nullopt;
}

namespace DictationShortcuts {

// The size 11 has to match the table: an added row is left out until the number grows, and a
// removed one would make the loop read past the end.
std::array<DictationShortcut, 11> allCases() {
    std::array<DictationShortcut, 11> all{};
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = rows()[i].shortcut;
    return all;
}

DictationShortcut current(UserDefaults& defaults) {
    const auto stored = defaults.string(defaultsKey);
    if (!stored) return S::fn;
    if (const auto s = fromString<DictationShortcut>(*stored)) return *s;
    static const std::pair<const char*, S> retired[] = {
        {"fn_space", S::fn}, {"option_space", S::optionCommand}, {"fn_option_space", S::fnOption}};
    for (const auto& [old, now] : retired) {
        if (*stored == QLatin1StringView(old)) {
            // With the new text stored, the next call succeeds at the first lookup and the
            // migration does not run again. For "option_space" the store ends up with
            // "option_command" here and "option_space" under migratedFromKey.
            defaults.setString(defaultsKey, toString(now));
            defaults.setString(migratedFromKey, *stored);
            return now;
        }
    }
    // Unknown text counts as fn but stays in the store unchanged.
    return S::fn;
}

// Sets are compared, so key order is irrelevant, but the match must be exact: control alone or an
// empty set fits no row.
std::optional<DictationShortcut> withKeys(const ShortcutKeySet& keys) {
    for (const Row& r : rows())
        if (ShortcutKeySet(r.keys.begin(), r.keys.end()) == keys) return r.shortcut;
    return std::nullopt;
}

std::vector<ShortcutModifierKey> keys(DictationShortcut shortcut) { return row(shortcut).keys; }

ShortcutKeySet keySet(DictationShortcut shortcut) {
    const auto& k = row(shortcut).keys;
    return {k.begin(), k.end()};
}

QString displayName(DictationShortcut s) { return joined(s, QStringLiteral(" and ")); }
QString spokenName(DictationShortcut s) { return joined(s, QStringLiteral(" + ")); }

ShortcutTelemetryKey telemetryKey(DictationShortcut s) { return row(s).telemetry; }

}  // namespace DictationShortcuts

}  // namespace orvelle::input
