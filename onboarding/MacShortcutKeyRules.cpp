/*
 * Holds the shortcut step's wording and key logic as functions of their arguments, with no stored
 * state. The wording turns singular or plural on the number of keys in the shortcut.
 */
#include "onboarding/MacShortcutKeyRules.h"

namespace orvelle::MacShortcutKeyRules {

namespace {
bool single(MacDictationShortcut s) { return MacDictationShortcuts::keys(s).size() == 1; }
}  // namespace

Title title(MacDictationShortcut shortcut) {
    const QString lead = QStringLiteral("Press and hold ");
    const QString name = MacDictationShortcuts::spokenName(shortcut);
    // The bold range covers the spoken name alone: it starts at 15, the length of the lead with
    // its trailing space.
    return {lead + name + (single(shortcut) ? QStringLiteral(" key") : QStringLiteral(" keys")) +
                QStringLiteral(" to switch to Orvelle"),
            int(lead.size()), int(name.size())};
}

QString hint(MacDictationShortcut shortcut) {
    return QStringLiteral("You can change ") + (single(shortcut) ? QStringLiteral("this key") : QStringLiteral("these keys")) +
           QStringLiteral(" anytime in Profile.");
}

QString banner(MacDictationShortcut shortcut, bool isWorking) {
    if (!isWorking) return QStringLiteral("Try it now. An orange border means Orvelle is active.");
    return single(shortcut) ? QStringLiteral("Excellent, the key is functioning properly")
                            : QStringLiteral("Excellent, the keys are functioning properly");
}

bool allKeysDown(MacDictationShortcut shortcut, const MacShortcutKeySet& keysDown) {
    // keysDown holds only the shortcut's own keys, so equal counts mean all of them.
    MacShortcutKeySet own;
    // Other held keys are filtered out before counting, so a two-key shortcut with both keys and a
    // third down still gives 2 == 2.
    for (MacShortcutKey k : keysDown)
        if (MacDictationShortcuts::keySet(shortcut).contains(k)) own.insert(k);
    return own.size() == MacDictationShortcuts::keys(shortcut).size();
}

bool isLit(MacShortcutKey key, bool hasWorked, const MacShortcutKeySet& keysDown) {
    // Once the shortcut has worked, every key stays lit even after release.
    return hasWorked || keysDown.contains(key);
}

}  // namespace orvelle::MacShortcutKeyRules
