#pragma once

#include "input/shortcut/DictationShortcut.h"
#include "input/shortcut/ShortcutModifierKey.h"

#include <QString>

namespace orvelle::ShortcutKeyRules {

// "Press and hold " + spoken name (bold) + " key"/" keys" + " to switch to Orvelle"; `boldLength` is the
// spoken name's length, starting at `boldStart`.
struct Title {
    QString text;
    int boldStart = 0;
    int boldLength = 0;
};
Title title(DictationShortcut shortcut);
QString hint(DictationShortcut shortcut);
QString banner(DictationShortcut shortcut, bool isWorking);
// All of the shortcut's keys are down together (whatever else is held).
bool allKeysDown(DictationShortcut shortcut, const ShortcutKeySet& keysDown);
bool isLit(ShortcutModifierKey key, bool hasWorked, const ShortcutKeySet& keysDown);

}  // namespace orvelle::ShortcutKeyRules
