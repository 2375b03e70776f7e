/*
 * Turns the recorder's state and the shortcut in force into what the picker draws: key caps, a
 * caption with its color, lit legend keys and the state of Save. The functions keep no state of
 * their own, so a test can pass plain values. Keys being held win over a verdict, and a verdict
 * wins over the current shortcut.
 */
#include "input/shortcut/ShortcutPickerRules.h"

namespace orvelle::input::ShortcutPickerRules {

using Pressed = ShortcutRecorder::Pressed;

std::vector<Pressed> keysOf(DictationShortcut shortcut) {
    std::vector<Pressed> keys;
    for (ShortcutModifierKey k : DictationShortcuts::keys(shortcut)) keys.push_back(Pressed::of(k));
    return keys;
}

DictationShortcut shownShortcut(const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current) {
    if (verdict && verdict->isReady()) return std::get<DictationShortcut>(verdict->value);
    return current;
}

Readout readout(const ShortcutRecorder& recorder, DictationShortcut current) {
    return readout(recorder.held(), recorder.pressed(), recorder.verdict(), current);
}

Readout readout(const std::vector<Pressed>& held, const std::vector<Pressed>& pressed,
                const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current) {
    // Tested first because the recorder keeps its last verdict while a new chord is pressed; the
    // other way round, the old result would hide the new keys.
    if (!held.empty()) return {held, QStringLiteral("Release the keys to check them"), grey};
    if (!verdict) return {keysOf(current), std::nullopt, grey};
    // A refused chord has no shortcut to take keys from, so it shows the keys as pressed.
    if (!verdict->isReady()) return {pressed, std::get<QString>(verdict->value), red};
    const DictationShortcut ready = std::get<DictationShortcut>(verdict->value);
    return {keysOf(ready), ready == current ? QStringLiteral("This is your shortcut now") : QStringLiteral("Ready to use"),
            green};
}

ShortcutKeySet litLegendKeys(const Readout& readout) {
    ShortcutKeySet lit;
    for (const Pressed& p : readout.keys)
        if (p.kind == Pressed::Kind::key) lit.insert(p.key);
    return lit;
}

bool saveEnabled(const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current) {
    // Without a ready verdict shownShortcut() returns current, so the two are equal and Save stays
    // off.
    return shownShortcut(verdict, current) != current;
}

QString legendHint() {
    return QStringLiteral("Press ") + ShortcutKeyInfo::name(ShortcutModifierKey::fn) +
           QStringLiteral(" on its own, or a combination of two or three keys.");
}

QString legendDescription() {
    QString hint = legendHint();
    // Drops the hint's full stop so that the sentence can go on; the hint must keep ending in one.
    hint.chop(1);
    return hint + QStringLiteral(", from ") + ShortcutKeyInfo::allNames(QStringLiteral("and")) +
           QStringLiteral(". Please don't choose letters or numbers.");
}

qreal keycapHeight(qreal rowWidthAt34, qreal availableWidth) { return rowWidthAt34 <= availableWidth ? 34 : 26; }

}  // namespace orvelle::input::ShortcutPickerRules
