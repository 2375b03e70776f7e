#include "onboarding/ShortcutKeyRules.h"

namespace orvelle::ShortcutKeyRules {

namespace {
bool single(DictationShortcut s) { return DictationShortcuts::keys(s).size() == 1; }
}  // namespace

Title title(DictationShortcut shortcut) {
    const QString lead = QStringLiteral("Press and hold ");
    const QString name = DictationShortcuts::spokenName(shortcut);
    return {lead + name + (single(shortcut) ? QStringLiteral(" key") : QStringLiteral(" keys")) +
                QStringLiteral(" to switch to Orvelle"),
            int(lead.size()), int(name.size())};
}

QString hint(DictationShortcut shortcut) {
    return QStringLiteral("You can change ") + (single(shortcut) ? QStringLiteral("this key") : QStringLiteral("these keys")) +
           QStringLiteral(" anytime in Profile.");
}

QString banner(DictationShortcut shortcut, bool isWorking) {
    if (!isWorking) return QStringLiteral("Try it now. An orange border means Orvelle is active.");
    return single(shortcut) ? QStringLiteral("Excellent, the key is functioning properly")
                            : QStringLiteral("Excellent, the keys are functioning properly");
}

bool allKeysDown(DictationShortcut shortcut, const ShortcutKeySet& keysDown) {
    // keysDown holds only the shortcut's own keys, so equal counts mean all of them.
    ShortcutKeySet own;
    for (ShortcutModifierKey k : keysDown)
        if (DictationShortcuts::keySet(shortcut).contains(k)) own.insert(k);
    return own.size() == DictationShortcuts::keys(shortcut).size();
}

bool isLit(ShortcutModifierKey key, bool hasWorked, const ShortcutKeySet& keysDown) {
    return hasWorked || keysDown.contains(key);
}

}  // namespace orvelle::ShortcutKeyRules
