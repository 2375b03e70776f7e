/*
 * Computes the picker's display from the recorder's held keys, pressed keys and verdict, plus the
 * current shortcut. The functions keep no state, so the same input gives the same readout.
 * shownShortcut() decides what would be saved, and saveEnabled() builds on it.
 */
#include "input/shortcut/MacShortcutPickerRules.h"

namespace orvelle::MacShortcutPickerRules {

using Pressed = MacShortcutRecorder::Pressed;

std::vector<Pressed> keysOf(MacDictationShortcut shortcut) {
    std::vector<Pressed> keys;
    for (MacShortcutKey k : MacDictationShortcuts::keys(shortcut)) keys.push_back(Pressed::of(k));
    return keys;
}

MacDictationShortcut shownShortcut(const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current) {
    if (verdict && verdict->isReady()) return std::get<MacDictationShortcut>(verdict->value);
    return current;
}

Readout readout(const MacShortcutRecorder& recorder, MacDictationShortcut current) {
    return readout(recorder.held(), recorder.pressed(), recorder.verdict(), current);
}

// The order of the tests is the priority: held keys hide an older verdict, no verdict shows the
// current shortcut, a refusal shows the pressed keys with its reason in red, and a ready verdict
// comes last.
Readout readout(const std::vector<Pressed>& held, const std::vector<Pressed>& pressed,
                const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current) {
    if (!held.empty()) return {held, QStringLiteral("Release the keys to check them"), grey};
    if (!verdict) return {keysOf(current), std::nullopt, grey};
    if (!verdict->isReady()) return {pressed, std::get<QString>(verdict->value), red};
    const MacDictationShortcut ready = std::get<MacDictationShortcut>(verdict->value);
    return {keysOf(ready), ready == current ? QStringLiteral("This is your shortcut now") : QStringLiteral("Ready to use"),
            green};
}

MacShortcutKeySet litLegendKeys(const Readout& readout) {
    MacShortcutKeySet lit;
    // Entries of another kind have no legend cap and are skipped.
    for (const Pressed& p : readout.keys)
        if (p.kind == Pressed::Kind::key) lit.insert(p.key);
    return lit;
}

bool saveEnabled(const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current) {
    // A missing or refused verdict falls back to `current` and compares equal, so one comparison
    // also covers those cases.
    return shownShortcut(verdict, current) != current;
}

// A row exactly as wide as the space keeps 34.
qreal keycapHeight(qreal rowWidthAt34, qreal availableWidth) { return rowWidthAt34 <= availableWidth ? 34 : 26; }

}  // namespace orvelle::MacShortcutPickerRules
