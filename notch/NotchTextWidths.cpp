/*
 * Works out the widths of the strip's texts, chips, pills and menus. Each text is measured and
 * rounded up first; paddings, gaps and caps are applied to the rounded number, so a sum can still
 * be fractional.
 */
#include "notch/NotchTextWidths.h"

#include "ui/Font.h"

#include <algorithm>
#include <cmath>

namespace orvelle::notch {

QFont NotchTextWidths::regular(qreal size) { return ui::Font::system(size, QFont::Normal); }
QFont NotchTextWidths::medium(qreal size) { return ui::Font::system(size, QFont::Medium); }

qreal NotchTextWidths::measure(const QString& text, const QFont& font) const {
    return std::ceil(measurer_.width(text, font));
}

qreal NotchTextWidths::notchTextWidth(const QString& text) const { return measure(text, regular(12)); }

qreal NotchTextWidths::notchToneChipWidth(const std::optional<QString>& toneName) const {
    // Only a missing name falls back to "Tone"; a present but empty one is measured as it is.
    return std::min<qreal>(84, measure(toneName.value_or(QStringLiteral("Tone")), medium(12.5)));
}

qreal NotchTextWidths::notchActionPillWidth(const QString& title) const { return measure(title, medium(12)) + 20; }

qreal NotchTextWidths::notchChipTextWidth(const QString& text) const { return measure(text, medium(12.5)); }

qreal NotchTextWidths::notchMicMenuWidth(const QStringList& names) const {
    if (names.isEmpty()) return 40;
    qreal widest = 0;
    for (const QString& name : names) widest = std::max(widest, measure(name, regular(12.5)));
    // A widest name of 100 gives 140; one of 320 would give 360 and is capped at 340.
    return std::min<qreal>(340, 20 + widest + 6 + 14);
}

qreal NotchTextWidths::pillWidth(const QString& name, bool chosen) const {
    return measure(name, medium(10.5)) + 9 + (chosen ? 22.4 : 9);
}

qreal NotchTextWidths::notchTonePillsWidth(const QStringList& names, const std::optional<QString>& chosen) const {
    if (names.isEmpty()) return 0;
    qreal sum = 0;
    // Pills are matched by name, so duplicates of the chosen name would all get the wider form.
    // Names of 40 and 30 with the first chosen give 71.4 + 48 + 6 = 125.4.
    for (const QString& name : names) sum += pillWidth(name, chosen && *chosen == name);
    return sum + 6 * qreal(names.size() - 1);
}

std::pair<qreal, qreal> NotchTextWidths::notchTranslationRowWidths(const QStringList& names, bool addPillFollows) const {
    // The row keeps one width whichever target is chosen: the widest run over every choice.
    qreal pills = 0;
    // Without names the loop does not run, leaving just the label and its gap of 10.
    for (const QString& chosen : names) pills = std::max(pills, notchTonePillsWidth(names, chosen));
    const qreal own = measure(QStringLiteral("Translate into"), regular(10.5)) + 10 + pills;
    return {own + (addPillFollows ? 26 : 0), own};
}

}  // namespace orvelle::notch
