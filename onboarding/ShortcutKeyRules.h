#pragma once

#include "input/shortcut/DictationShortcut.h"
#include "input/shortcut/ShortcutModifierKey.h"

#include <QString>

namespace orvelle::onboarding::ShortcutKeyRules {

// "Press and hold " + spoken name (bold) + " key"/" keys" + " to switch to Orvelle"; `boldLength` is the
// spoken name's length, starting at `boldStart`.
struct Title {
    QString text;
    int boldStart = 0;
    int boldLength = 0;
};
Title title(input::DictationShortcut shortcut);
QString hint(input::DictationShortcut shortcut);
QString banner(input::DictationShortcut shortcut, bool isWorking);
// All of the shortcut's keys are down together (whatever else is held).
bool allKeysDown(input::DictationShortcut shortcut, const input::ShortcutKeySet& keysDown);
bool isLit(input::ShortcutModifierKey key, bool hasWorked, const input::ShortcutKeySet& keysDown);

}  // namespace orvelle::onboarding::ShortcutKeyRules
