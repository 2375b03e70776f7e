#pragma once

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

class QPainter;

namespace orvelle::ui {

// The one registry of the symbols and small pictures the views name ("checkmark", "chevron.left",
// "AuthGlow", …). Each name maps to a drawing of our own made with painter paths.
// Symbols are tinted with the colour given; pictures ("AuthGlow", "AuthGlowRaised") keep
// their own colours; "NotchMagicGlyph" is a template picture and takes the tint.
class Glyphs {
public:
    static bool has(const QString& name);
    static QStringList names();

    // Draws `name` fitted into `box` (aspect kept for symbols, stretched for pictures). `weight` sets
    // the stroke of line symbols the way a font weight would.
    static void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                      QFont::Weight weight = QFont::Normal);

    // The square a symbol takes when set "in the system font at `size` points".
    static qreal symbolSide(qreal size) { return size * 1.1; }
};

}  // namespace orvelle::ui
