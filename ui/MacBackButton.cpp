/*
 * Sets up a symbol button as a round back button and runs the given action on each click.
 */
#include "ui/MacBackButton.h"

#include "ui/MacTheme.h"

#include <QCoreApplication>

namespace orvelle {

MacBackButton::MacBackButton(std::function<void()> action, QWidget* parent)
    : MacSymbolButton({.name = QStringLiteral("chevron.left"),
                       .size = 12,
                       .weight = QFont::DemiBold,
                       .color = MacTheme::inkSecondary,
                       .frame = QSizeF(34, 34),
                       .circle = Qt::white,
                       .circleStroke = MacTheme::shadowSoft,
                       .shadow = {MacTheme::shadow, 2, QPointF(0, 1)}},
                      {MacInteractiveStyle::Hover::surface, 8, {}}, QCoreApplication::translate("MacBackButton", "Back"),
                      parent) {
    // The connection owns the action and ends with the button. An empty std::function throws when
    // called, so it is tested first and a button without an action does nothing.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace orvelle
