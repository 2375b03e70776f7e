/*
 * Picks the widest label a chip can show, so that the strip can be laid out once for all of them.
 */
#include "settingsmodels/TranslationChip.h"

#include "ui/Font.h"
#include "ui/TextMeasurer.h"

#include <cmath>

namespace orvelle::settingsmodels {

QFont TranslationChip::font() { return ui::Font::system(12.5, QFont::Medium); }

TranslationChip TranslationChip::chipWidth(const ui::TextMeasurer& measurer) const {
    const QFont f = font();
    QString widest;
    qreal widestWidth = -1;
    // The current text is measured too, as it need not be among the labels when the target is not
    // a listed language.
    for (const QString& candidate : texts + QStringList{text}) {
        const qreal w = std::ceil(measurer.width(candidate, f));
        if (w > widestWidth) {
            widest = candidate;
            widestWidth = w;
        }
    }
    return {widest, texts, isOn};
}

}  // namespace orvelle::settingsmodels
