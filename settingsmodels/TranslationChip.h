#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

namespace orvelle::ui { class TextMeasurer; }
namespace orvelle::settingsmodels {


// What the notch strip's translation chip shows.
struct TranslationChip {
    QString text;
    QStringList texts;  // every label the chip can take for the current targets, to size it
    bool isOn = false;

    friend bool operator==(const TranslationChip&, const TranslationChip&) = default;

    // The chip with its text replaced by the widest of its labels (the earlier one on a tie), so that the
    // strip keeps one width whatever the chip says.
    TranslationChip chipWidth(const ui::TextMeasurer& measurer) const;
    // The chip's font: the system font at 12.5 points, medium.
    static QFont font();
};

}  // namespace orvelle::settingsmodels
