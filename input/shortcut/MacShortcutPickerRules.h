#pragma once

#include "input/shortcut/MacShortcutRecorder.h"
#include "ui/Theme.h"

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace orvelle {

// What the shortcut picker shows, from the recorder's state and the shortcut in force.
namespace MacShortcutPickerRules {

struct Readout {
    std::vector<MacShortcutRecorder::Pressed> keys;
    std::optional<QString> caption;
    QColor captionColor;
    friend bool operator==(const Readout&, const Readout&) = default;
};

inline constexpr QColor grey = Theme::inkSubdued;
inline constexpr QColor red = Theme::dangerFill;
inline constexpr QColor green = Theme::success;

std::vector<MacShortcutRecorder::Pressed> keysOf(MacDictationShortcut shortcut);
// The recorder's ready shortcut, else the one in force.
MacDictationShortcut shownShortcut(const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current);
Readout readout(const MacShortcutRecorder& recorder, MacDictationShortcut current);
Readout readout(const std::vector<MacShortcutRecorder::Pressed>& held,
                const std::vector<MacShortcutRecorder::Pressed>& pressed,
                const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current);
MacShortcutKeySet litLegendKeys(const Readout& readout);
bool saveEnabled(const std::optional<MacShortcutRecorder::Verdict>& verdict, MacDictationShortcut current);
// The readout row's key caps: 34 points high when that fits the width, else 26.
qreal keycapHeight(qreal rowWidthAt34, qreal availableWidth);

}  // namespace MacShortcutPickerRules

}  // namespace orvelle
