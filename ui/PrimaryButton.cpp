/*
 * A TextButton whose colours depend on its enabled state: labelFor builds the whole label, once
 * for the constructor and again after each enabled change.
 */
#include "ui/PrimaryButton.h"

#include "ui/Font.h"
#include "ui/Theme.h"

#include <QEvent>

namespace orvelle::ui {

PrimaryButton::PrimaryButton(const QString& title, bool isEnabled, std::function<void()> action, QWidget* parent)
    : TextButton(labelFor(title, isEnabled), {InteractiveStyle::Hover::fill, 8, {}}, parent) {
    setEnabled(isEnabled);
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        // Calling an empty std::function would throw, so a button without an action ignores the
        // click.
        if (action) action();
    });
}

TextButton::Label PrimaryButton::labelFor(const QString& title, bool enabled) {
    return {.text = title,
            .font = Font::system(15.5, QFont::DemiBold),
            .color = enabled ? QColor(Qt::white) : Theme::onInk,
            .fill = enabled ? Theme::ink : Theme::muted,
            .plateRadius = 14,
            .height = 52,
            .fillsWidth = true};
}

void PrimaryButton::changeEvent(QEvent* event) {
    // The title is carried over from the current label; the colours are derived anew from
    // isEnabled().
    if (event->type() == QEvent::EnabledChange) setLabel(labelFor(label().text, isEnabled()));
    TextButton::changeEvent(event);
}

}  // namespace orvelle::ui
