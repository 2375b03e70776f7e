/*
 * Translates shortcut keys into modifier bits and display strings, and a word of modifier bits
 * back into keys. The lookups are switches without a default, so a value outside the enum ends at
 * the final return: no bit, or a null string. keysIn() builds on flag(), so the two stay in step
 * when a bit changes.
 */
#include "input/shortcut/MacShortcutKey.h"

namespace orvelle::MacShortcutKeyInfo {

std::uint64_t flag(MacShortcutKey key) {
    switch (key) {
    case MacShortcutKey::fn: return 0x800000;
    case MacShortcutKey::control: return 0x40000;
    case MacShortcutKey::option: return 0x80000;
    case MacShortcutKey::command: return 0x100000;
    }
    return 0;
}

QString title(MacShortcutKey key) {
    switch (key) {
    case MacShortcutKey::fn: return QStringLiteral("fn");
    case MacShortcutKey::control: return QStringLiteral("Control");
    case MacShortcutKey::option: return QStringLiteral("Option");
    case MacShortcutKey::command: return QStringLiteral("Command");
    }
    return {};
}

QString name(MacShortcutKey key) {
    switch (key) {
    case MacShortcutKey::fn: return QStringLiteral("fn");
    case MacShortcutKey::control: return QStringLiteral("control");
    case MacShortcutKey::option: return QStringLiteral("option");
    case MacShortcutKey::command: return QStringLiteral("command");
    }
    return {};
}

QString symbol(MacShortcutKey key) {
    switch (key) {
    case MacShortcutKey::fn: return QStringLiteral("fn");
    case MacShortcutKey::control: return QString(QChar(0x2303));
    case MacShortcutKey::option: return QString(QChar(0x2325));
    case MacShortcutKey::command: return QString(QChar(0x2318));
    }
    return {};
}

// Tests one bit per key and ignores the rest. 0x160000 holds 0x100000, 0x40000 and the shift bit
// 0x20000, so the result is {control, command}.
std::set<MacShortcutKey> keysIn(std::uint64_t flags) {
    std::set<MacShortcutKey> keys;
    for (MacShortcutKey k : allCases)
        if (flags & flag(k)) keys.insert(k);
    return keys;
}

}  // namespace orvelle::MacShortcutKeyInfo
