#pragma once

#include "core/EnumText.h"
#include "input/shortcut/MacShortcutKey.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvelle {

class UserDefaults;

// The telemetry names of shortcuts, in the telemetry vocabulary's order (three retired ones included).
enum class ShortcutTelemetryKey {
    fn, fnControl, fnOption, fnCommand, controlOption, controlCommand, optionCommand, fnSpace, optionSpace,
    fnControlOption, fnControlCommand, fnOptionCommand, controlOptionCommand, fnOptionSpace,
};
QString toString(ShortcutTelemetryKey key);

// The push-to-talk shortcut: fn alone, or two or three of fn, control, option and command.
enum class MacDictationShortcut {
    fn, fnControl, fnOption, fnCommand, controlOption, controlCommand, optionCommand,
    fnControlOption, fnControlCommand, fnOptionCommand, controlOptionCommand,
};

QString toString(MacDictationShortcut shortcut);  // the persisted raw value, "fn_option"
template <>
std::optional<MacDictationShortcut> fromString<MacDictationShortcut>(QStringView raw);  // exact, case-sensitive

namespace MacDictationShortcuts {
inline const QString defaultsKey = QStringLiteral("dictationShortcut");
inline const QString migratedFromKey = QStringLiteral("dictationShortcutMigratedFrom");

std::array<MacDictationShortcut, 11> allCases();
// The shortcut in force; a retired value is migrated once (the new value and the retired one written).
MacDictationShortcut current(UserDefaults& defaults);
std::optional<MacDictationShortcut> withKeys(const MacShortcutKeySet& keys);
// In the key order fn, control, option, command.
std::vector<MacShortcutKey> keys(MacDictationShortcut shortcut);
MacShortcutKeySet keySet(MacDictationShortcut shortcut);
QString displayName(MacDictationShortcut shortcut);  // "fn and Option"
QString spokenName(MacDictationShortcut shortcut);   // "fn + option"
QString symbolName(MacDictationShortcut shortcut);   // "fn + ⌥ option"
ShortcutTelemetryKey telemetryKey(MacDictationShortcut shortcut);
}  // namespace MacDictationShortcuts

}  // namespace orvelle
