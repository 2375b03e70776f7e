#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QPainter;

namespace orvelle::identity {

// The sign-in artwork by asset name ("OrvelleMark", "OrvelleWordmark", "SignInPanel", "IconApple",
// "IconGoogle", "IconMail"), drawn scaled to fit a box.
namespace SignInArt {
// The resource path of an asset, for controls that take an icon path.
QString path(const QString& name);
QSizeF naturalSize(const QString& name);
// Scaled to fit and centred in `box`; a template is drawn in `tint` (its own colours are ignored).
void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& tint = QColor());
}  // namespace SignInArt

}  // namespace orvelle::identity
