/*
 * Turns a shortcut into the texts of the shortcut step, and decides from the held keys whether it
 * is fully down and which caps are lit. The functions keep no state: the caller passes in the
 * shortcut and the keys each time. The wording depends on whether the shortcut has one key or
 * several.
 */
#include "onboarding/ShortcutKeyRules.h"

namespace orvelle::onboarding::ShortcutKeyRules {

namespace {
bool single(input::DictationShortcut s) { return input::DictationShortcuts::keys(s).size() == 1; }
}  // namespace

// The bold range is derived from the parts: for Right Ctrl it starts at 15, the length of the
// lead, and is 10 long.
Title title(input::DictationShortcut shortcut) {
    const QString lead = QStringLiteral("Press and hold ");
    const QString name = input::DictationShortcuts::spokenName(shortcut);
    return {lead + name + (single(shortcut) ? QStringLiteral(" key") : QStringLiteral(" keys")) +
                QStringLiteral(" to switch to Orvelle"),
            int(lead.size()), int(name.size())};
}

QString hint(input::DictationShortcut shortcut) {
    return QStringLiteral("You can change ") + (single(shortcut) ? QStringLiteral("this key") : QStringLiteral("these keys")) +
           QStringLiteral(" anytime in Profile.");
}

QString banner(input::DictationShortcut shortcut, bool isWorking) {
    if (!isWorking) return QStringLiteral("Try it now. An orange border means Orvelle is active.");
    return single(shortcut) ? QStringLiteral("Excellent, the key is functioning properly")
                            : QStringLiteral("Excellent, the keys are functioning properly");
}

bool allKeysDown(input::DictationShortcut shortcut, const input::ShortcutKeySet& keysDown) {
    // keysDown holds only the shortcut's own keys, so equal counts mean all of them.
    input::ShortcutKeySet own;
    // With a one-key shortcut and a stray key also held, the stray is dropped and 1 equals 1; with
    // one of two keys down, 1 against 2 is false.
    for (input::ShortcutModifierKey k : keysDown)
        if (input::DictationShortcuts::keySet(shortcut).contains(k)) own.insert(k);
    return own.size() == input::DictationShortcuts::keys(shortcut).size();
}

bool isLit(input::ShortcutModifierKey key, bool hasWorked, const input::ShortcutKeySet& keysDown) {
    return hasWorked || keysDown.contains(key);
}

}  // namespace orvelle::onboarding::ShortcutKeyRules
