#pragma once

#include <QFont>
#include <QStringList>

namespace orvelle::ui {

// "The system font" of every view: the bundled Inter, sized in logical pixels so that a size of 13 in a
// design is 13 pixels at scale 1 on every machine, whatever the desktop's DPI setting.
class Font {
public:
    // `size` in points of the design (= logical pixels); fractional sizes such as 12.5 are kept.
    static QFont system(qreal size, QFont::Weight weight = QFont::Normal);
    // The family name of the bundled font; registers the font files on first use.
    static QString family();
    // The colour emoji font that user text falls back to (a Debian package, see scripts/install-deps).
    static QString emojiFamily() { return QStringLiteral("Noto Color Emoji"); }
    // The bundled font, then the emoji font: the families every font of the kit asks for, in order.
    static QStringList families();
};

}  // namespace orvelle::ui
