#pragma once

#include "input/shortcut/MacDictationShortcut.h"
#include "input/shortcut/MacShortcutKey.h"

#include <QString>

namespace orvelle::MacShortcutKeyRules {

// "Press and hold " + spoken name (bold) + " key"/" keys" + " to switch to Orvelle"; `boldLength` is the
// spoken name's length, starting at `boldStart`.
struct Title {
    QString text;
    int boldStart = 0;
    int boldLength = 0;
};
Title title(MacDictationShortcut shortcut);
QString hint(MacDictationShortcut shortcut);
QString banner(MacDictationShortcut shortcut, bool isWorking);
// All of the shortcut's keys are down together (whatever else is held).
bool allKeysDown(MacDictationShortcut shortcut, const MacShortcutKeySet& keysDown);
bool isLit(MacShortcutKey key, bool hasWorked, const MacShortcutKeySet& keysDown);

}  // namespace orvelle::MacShortcutKeyRules
