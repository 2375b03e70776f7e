#pragma once

#include "input/shortcut/ShortcutRecorder.h"
#include "ui/Theme.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace orvelle::input {

// What the shortcut picker shows, from the recorder's state and the shortcut in force.
namespace ShortcutPickerRules {

struct Readout {
    std::vector<ShortcutRecorder::Pressed> keys;
    std::optional<QString> caption;
    QColor captionColor;
    friend bool operator==(const Readout&, const Readout&) = default;
};

inline constexpr QColor grey = ui::Theme::inkSubdued;
inline constexpr QColor red = ui::Theme::dangerFill;
inline constexpr QColor green = ui::Theme::success;

std::vector<ShortcutRecorder::Pressed> keysOf(DictationShortcut shortcut);
// The recorder's ready shortcut, else the one in force.
DictationShortcut shownShortcut(const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current);
Readout readout(const ShortcutRecorder& recorder, DictationShortcut current);
Readout readout(const std::vector<ShortcutRecorder::Pressed>& held,
                const std::vector<ShortcutRecorder::Pressed>& pressed,
                const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current);
ShortcutKeySet litLegendKeys(const Readout& readout);
bool saveEnabled(const std::optional<ShortcutRecorder::Verdict>& verdict, DictationShortcut current);
// The legend's line under the four keys, and what assistive technology reads for the whole legend.
QString legendHint();
QString legendDescription();
// The readout row's key caps: 34 points high when that fits the width, else 26.
qreal keycapHeight(qreal rowWidthAt34, qreal availableWidth);

}  // namespace ShortcutPickerRules

}  // namespace orvelle::input
