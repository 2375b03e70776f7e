#include "input/shortcut/ShortcutModifierKey.h"

namespace orvelle::input::ShortcutKeyInfo {

std::uint64_t flag(ShortcutModifierKey key) {
    switch (key) {
    case ShortcutModifierKey::fn: return 0x800000;
    case ShortcutModifierKey::control: return 0x40000;
    case ShortcutModifierKey::option: return 0x80000;
    case ShortcutModifierKey::command: return 0x100000;
    }
    return 0;
}

QString title(ShortcutModifierKey key) {
    switch (key) {
    case ShortcutModifierKey::fn: return QStringLiteral("fn");
    case ShortcutModifierKey::control: return QStringLiteral("Control");
    case ShortcutModifierKey::option: return QStringLiteral("Option");
    case ShortcutModifierKey::command: return QStringLiteral("Command");
    }
    return {};
}

QString name(ShortcutModifierKey key) {
    switch (key) {
    case ShortcutModifierKey::fn: return QStringLiteral("fn");
    case ShortcutModifierKey::control: return QStringLiteral("control");
    case ShortcutModifierKey::option: return QStringLiteral("option");
    case ShortcutModifierKey::command: return QStringLiteral("command");
    }
    return {};
}

QString symbol(ShortcutModifierKey key) {
    switch (key) {
    case ShortcutModifierKey::fn: return QStringLiteral("fn");
    case ShortcutModifierKey::control: return QString(QChar(0x2303));
    case ShortcutModifierKey::option: return QString(QChar(0x2325));
    case ShortcutModifierKey::command: return QString(QChar(0x2318));
    }
    return {};
}

std::set<ShortcutModifierKey> keysIn(std::uint64_t flags) {
    std::set<ShortcutModifierKey> keys;
    for (ShortcutModifierKey k : allCases)
        if (flags & flag(k)) keys.insert(k);
    return keys;
}

}  // namespace orvelle::input::ShortcutKeyInfo
