/*
 * Builds a provider's button on TextButton: one flag, isFilled, picks the colours, outline,
 * shadow, height and hover style at construction, and the click runs the given action.
 */
#include "ui/ProviderButton.h"

#include "ui/Font.h"
#include "ui/Theme.h"

namespace orvelle::ui {

namespace {
// Needs no object, so it can run before the base class is built. Filled gives white text on ink, a
// transparent stroke, a default Shadow and height 52; otherwise ink on white, a hairline, a shadow
// offset 1 down and height 54.
TextButton::Label labelFor(const QString& icon, QSizeF iconSize, const QString& title, bool filled) {
    return {.text = title,
            .font = Font::system(16, QFont::DemiBold),
            .color = filled ? QColor(Qt::white) : Theme::ink,
            .fill = filled ? Theme::ink : QColor(Qt::white),
            .stroke = filled ? QColor(Qt::transparent) : Theme::hairline,
            .plateRadius = 14,
            .height = filled ? 52 : 54,
            .fillsWidth = true,
            .shadow = filled ? Drawing::Shadow{} : Drawing::Shadow{Theme::shadow, 1.5, QPointF(0, 1)},
            .icon = icon,
            .iconSize = iconSize,
            .spacing = 10};
}
}  // namespace

ProviderButton::ProviderButton(const QString& icon, QSizeF iconSize, const QString& title, bool isFilled,
                                     bool isBusy, std::function<void()> action, QWidget* parent)
    : TextButton(labelFor(icon, iconSize, title, isFilled),
                    {isFilled ? InteractiveStyle::Hover::fill : InteractiveStyle::Hover::surface, 8, {}}, parent),
      filled_(isFilled) {
    setBusy(isBusy);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // An empty action is skipped, as calling it would throw.
        if (action) action();
    });
}

}  // namespace orvelle::ui
