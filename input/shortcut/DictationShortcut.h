#pragma once

#include "core/EnumText.h"
#include "input/shortcut/ShortcutModifierKey.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace orvelle { class UserDefaults; }
namespace orvelle::input {


// The telemetry names of shortcuts, in the telemetry vocabulary's order (three retired ones included).
enum class ShortcutTelemetryKey {
    fn, fnControl, fnOption, fnCommand, controlOption, controlCommand, optionCommand, fnSpace, optionSpace,
    fnControlOption, fnControlCommand, fnOptionCommand, controlOptionCommand, fnOptionSpace,
};
QString toString(ShortcutTelemetryKey key);

// The push-to-talk shortcut: fn alone, or two or three of fn, control, option and command.
enum class DictationShortcut {
    fn, fnControl, fnOption, fnCommand, controlOption, controlCommand, optionCommand,
    fnControlOption, fnControlCommand, fnOptionCommand, controlOptionCommand,
};

QString toString(DictationShortcut shortcut);  // the persisted raw value, "fn_option"
std::optional<DictationShortcut> enumFromString(QStringView raw, std::type_identity<DictationShortcut>);  // exact, case-sensitive

namespace DictationShortcuts {
inline const QString defaultsKey = QStringLiteral("dictationShortcut");
inline const QString migratedFromKey = QStringLiteral("dictationShortcutMigratedFrom");

std::array<DictationShortcut, 11> allCases();
// The shortcut in force; a retired value is migrated once (the new value and the retired one written).
DictationShortcut current(UserDefaults& defaults);
std::optional<DictationShortcut> withKeys(const ShortcutKeySet& keys);
// In the key order fn, control, option, command.
std::vector<ShortcutModifierKey> keys(DictationShortcut shortcut);
ShortcutKeySet keySet(DictationShortcut shortcut);
// The keys' names (ShortcutKeyInfo::name) in key order: "Right Ctrl and Alt" in running text and
// accessible labels, "Right Ctrl + Alt" in compact labels and hints.
QString displayName(DictationShortcut shortcut);
QString spokenName(DictationShortcut shortcut);
ShortcutTelemetryKey telemetryKey(DictationShortcut shortcut);
}  // namespace DictationShortcuts

}  // namespace orvelle::input
