/*
 * Sets up a SymbolButton with a fixed look, a translated name and a click handler that holds the
 * action for as long as the connection lasts.
 */
#include "ui/BackButton.h"

#include "ui/Theme.h"

#include <QCoreApplication>

namespace orvelle::ui {

BackButton::BackButton(std::function<void()> action, QWidget* parent)
    : SymbolButton({.name = QStringLiteral("chevron.left"),
                       .size = 12,
                       .weight = QFont::DemiBold,
                       .color = Theme::inkSecondary,
                       .frame = QSizeF(34, 34),
                       .circle = Qt::white,
                       .circleStroke = Theme::shadowSoft,
                       .shadow = {Theme::shadow, 2, QPointF(0, 1)}},
                      {InteractiveStyle::Hover::surface, 8, {}}, QCoreApplication::translate("BackButton", "Back"),
                      parent) {
    // The check lets a button be made without an action: calling an empty std::function would
    // throw.
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] {
        if (action) action();
    });
}

}  // namespace orvelle::ui
