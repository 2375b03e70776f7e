/*
 * Builds a full-width titled button whose colours depend on whether it is enabled and which runs a
 * callback when clicked. The constructor and changeEvent() both take the look from labelFor(), so
 * title and enabled state decide it together.
 */
#include "ui/MacPrimaryButton.h"

#include "ui/MacFont.h"
#include "ui/MacTheme.h"

#include <QEvent>

namespace orvelle {

MacPrimaryButton::MacPrimaryButton(const QString& title, bool isEnabled, std::function<void()> action, QWidget* parent)
    : MacTextButton(labelFor(title, isEnabled), {MacInteractiveStyle::Hover::fill, 8, {}}, parent) {
    setEnabled(isEnabled);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function throws, so a button without an action ignores the click.
        if (action) action();
    });
}

MacTextButton::Label MacPrimaryButton::labelFor(const QString& title, bool enabled) {
    return {.text = title,
            .font = MacFont::system(15.5, QFont::DemiBold),
            .color = enabled ? QColor(Qt::white) : MacTheme::onInk,
            .fill = enabled ? MacTheme::ink : MacTheme::muted,
            .plateRadius = 14,
            .height = 52,
            .fillsWidth = true};
}

void MacPrimaryButton::changeEvent(QEvent* event) {
    // Qt sends EnabledChange after the state has switched, so isEnabled() is already the new value
    // here. The title is read back from the current label, which keeps it across the change.
    if (event->type() == QEvent::EnabledChange) setLabel(labelFor(label().text, isEnabled()));
    MacTextButton::changeEvent(event);
}

}  // namespace orvelle
