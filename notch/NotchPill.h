#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QEasingCurve>
#include <QPainterPath>
#include <QRectF>

namespace orvelle::notch {

// The strip's outline: a tab hanging from the top edge (y = 0) whose upper corners flare out into the
// edge and whose lower corners are rounded. Only the horizontal centre of the drawing rectangle is used.
struct NotchPill {
    qreal width = 0;
    qreal height = 0;
    qreal radius = 0;
    qreal shift = 0;

    QPainterPath path(const QRectF& rect) const;
    // The corner radius actually drawn.
    qreal cornerRadius() const;
    // Width, shift, height and radius move together.
    static NotchPill interpolate(const NotchPill& from, const NotchPill& to, qreal t);

    friend bool operator==(const NotchPill&, const NotchPill&) = default;
};

// The notch palette.
namespace NotchPalette {
inline const QColor notchBlack = QColor(Qt::black);
inline const QColor notchEdgeTint = ui::Theme::withOpacity(ui::Theme::notchEdge, 0.10);
inline const QColor notchCream = ui::Theme::notchCream;
inline const QColor notchCaptionTint = ui::Theme::withOpacity(ui::Theme::notchCream, 0.74);
inline const QColor notchFaintFill = ui::Theme::withOpacity(ui::Theme::notchFaint, 0.20);
inline const QColor notchOrange = ui::Theme::accent;
inline const QColor notchOrangeLight = ui::Theme::notchOrangeLight;
}  // namespace NotchPalette

// The shared ease-out of 0.22 s (cubic-bezier 0, 0, 0.58, 1).
QEasingCurve notchEaseOutCurve();
inline constexpr int notchEaseOutMs = 220;

}  // namespace orvelle::notch
