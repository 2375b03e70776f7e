#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <set>

namespace orvelle {

// One of the four keys a dictation shortcut is made of. On X11, "fn" is the Right Control key (a laptop's
// Fn never reaches the X server), "control" Left Control, "option" Alt and "command" Super.
enum class MacShortcutKey { fn, control, option, command };

namespace MacShortcutKeyInfo {
inline constexpr std::array<MacShortcutKey, 4> allCases{MacShortcutKey::fn, MacShortcutKey::control,
                                                        MacShortcutKey::option, MacShortcutKey::command};
// Device-independent modifier flag bits; shift is tracked apart and is never a shortcut key.
inline constexpr std::uint64_t shiftFlag = 0x20000;
std::uint64_t flag(MacShortcutKey key);
QString title(MacShortcutKey key);   // "fn", "Control", "Option", "Command"
QString name(MacShortcutKey key);    // "fn", "control", "option", "command"
QString symbol(MacShortcutKey key);  // "fn", "⌃", "⌥", "⌘"
// The keys whose bit is set in `flags`.
std::set<MacShortcutKey> keysIn(std::uint64_t flags);
}  // namespace MacShortcutKeyInfo

using MacShortcutKeySet = std::set<MacShortcutKey>;

}  // namespace orvelle
