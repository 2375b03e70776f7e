/*
 * Builds a full-width button with an icon and a title in one of two looks, filled dark or white
 * with an outline. The choice is made once at construction: it decides the label, the hover style
 * and filled_. Busy state and the click callback are set up afterwards in the constructor body.
 */
#include "ui/MacProviderButton.h"

#include "ui/MacFont.h"
#include "ui/MacTheme.h"

namespace orvelle {

namespace {
MacTextButton::Label labelFor(const QString& icon, QSizeF iconSize, const QString& title, bool filled) {
    // The filled look has a transparent stroke, an empty shadow and a height of 52; the outlined
    // one has a hairline, a soft shadow one point down and a height of 54.
    return {.text = title,
            .font = MacFont::system(16, QFont::DemiBold),
            .color = filled ? QColor(Qt::white) : MacTheme::ink,
            .fill = filled ? MacTheme::ink : QColor(Qt::white),
            .stroke = filled ? QColor(Qt::transparent) : MacTheme::hairline,
            .plateRadius = 14,
            .height = filled ? 52 : 54,
            .fillsWidth = true,
            .shadow = filled ? Drawing::Shadow{} : Drawing::Shadow{MacTheme::shadow, 1.5, QPointF(0, 1)},
            .icon = icon,
            .iconSize = iconSize,
            .spacing = 10};
}
}  // namespace

MacProviderButton::MacProviderButton(const QString& icon, QSizeF iconSize, const QString& title, bool isFilled,
                                     bool isBusy, std::function<void()> action, QWidget* parent)
    : MacTextButton(labelFor(icon, iconSize, title, isFilled),
                    {isFilled ? MacInteractiveStyle::Hover::fill : MacInteractiveStyle::Hover::surface, 8, {}}, parent),
      filled_(isFilled) {
    setBusy(isBusy);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action is skipped, since calling it would throw.
        if (action) action();
    });
}

}  // namespace orvelle
