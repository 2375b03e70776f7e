#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <set>

namespace orvelle::input {

// One of the four keys a dictation shortcut is made of. On X11, "fn" is the Right Control key (a laptop's
// Fn never reaches the X server), "control" Left Control, "option" Alt and "command" Super.
enum class ShortcutModifierKey { fn, control, option, command };

namespace ShortcutKeyInfo {
inline constexpr std::array<ShortcutModifierKey, 4> allCases{ShortcutModifierKey::fn, ShortcutModifierKey::control,
                                                        ShortcutModifierKey::option, ShortcutModifierKey::command};
// Device-independent modifier flag bits; shift is tracked apart and is never a shortcut key.
inline constexpr std::uint64_t shiftFlag = 0x20000;
std::uint64_t flag(ShortcutModifierKey key);
// The key as this desktop's keyboards label it, the one name every text, key cap and accessible label
// uses: "Right Ctrl", "Ctrl", "Alt", "Super". Stored values and telemetry keep their own spelling.
QString name(ShortcutModifierKey key);
// The four names in key order, the last joined by `last` ("Right Ctrl, Ctrl, Alt or Super").
QString allNames(const QString& last);
// The keys whose bit is set in `flags`.
std::set<ShortcutModifierKey> keysIn(std::uint64_t flags);
}  // namespace ShortcutKeyInfo

using ShortcutKeySet = std::set<ShortcutModifierKey>;

}  // namespace orvelle::input
