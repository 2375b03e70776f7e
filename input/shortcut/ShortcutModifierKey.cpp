/*
 * Maps each shortcut key to its modifier bit and its label, and turns a word of flag bits back
 * into the set of keys it contains.
 */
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

QString name(ShortcutModifierKey key) {
    switch (key) {
    case ShortcutModifierKey::fn: return QStringLiteral("Right Ctrl");
    case ShortcutModifierKey::control: return QStringLiteral("Ctrl");
    case ShortcutModifierKey::option: return QStringLiteral("Alt");
    case ShortcutModifierKey::command: return QStringLiteral("Super");
    }
    return {};
}

QString allNames(const QString& last) {
    QString out;
    for (std::size_t i = 0; i < allCases.size(); ++i) {
        // For i = 1 and 2 this adds a comma, for i = 3 the joining word, so no comma precedes that
        // word.
        if (i > 0) out += i + 1 == allCases.size() ? u' ' + last + u' ' : QStringLiteral(", ");
        out += name(allCases[i]);
    }
    return out;
}

std::set<ShortcutModifierKey> keysIn(std::uint64_t flags) {
    std::set<ShortcutModifierKey> keys;
    // Bits of other modifiers are ignored: 0x820000, fn plus shift, gives only fn.
    for (ShortcutModifierKey k : allCases)
        if (flags & flag(k)) keys.insert(k);
    return keys;
}

}  // namespace orvelle::input::ShortcutKeyInfo
