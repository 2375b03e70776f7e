#pragma once

#include "ui/TextMeasurer.h"

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace orvelle::notch {

// The one place where the strip's texts and pills are measured: one line in the bundled system font,
// rounded up to a whole point.
class NotchTextWidths {
public:
    explicit NotchTextWidths(const ui::TextMeasurer& measurer) : measurer_(measurer) {}

    qreal measure(const QString& text, const QFont& font) const;

    // 12 pt regular.
    qreal notchTextWidth(const QString& text) const;
    // 12.5 pt medium, of the name or "Tone"; at most 84.
    qreal notchToneChipWidth(const std::optional<QString>& toneName) const;
    // 12 pt medium + 20.
    qreal notchActionPillWidth(const QString& title) const;
    // 12.5 pt medium.
    qreal notchChipTextWidth(const QString& text) const;
    // The widest name at 12.5 pt regular + 40, at most 340; 40 without names.
    qreal notchMicMenuWidth(const QStringList& names) const;
    // Choice pills 6 pt apart at 10.5 pt medium; the chosen pill is 13.4 pt wider for its check.
    qreal notchTonePillsWidth(const QStringList& names, const std::optional<QString>& chosen) const;
    // The translation target row: first with the add pill's 26 when `addPillFollows`, second without.
    std::pair<qreal, qreal> notchTranslationRowWidths(const QStringList& names, bool addPillFollows) const;

    static QFont regular(qreal size);
    static QFont medium(qreal size);

private:
    qreal pillWidth(const QString& name, bool chosen) const;
    const ui::TextMeasurer& measurer_;
};

}  // namespace orvelle::notch
