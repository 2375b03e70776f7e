#pragma once

#include <QFont>

namespace orvelle {

// "The system font" of every view: the bundled Inter, sized in logical pixels so that a size of 13 in a
// design is 13 pixels at scale 1 on every machine, whatever the desktop's DPI setting.
class MacFont {
public:
    // `size` in points of the design (= logical pixels); fractional sizes such as 12.5 are kept.
    static QFont system(qreal size, QFont::Weight weight = QFont::Normal);
    // The family name of the bundled font; registers the font files on first use.
    static QString family();
};

}  // namespace orvelle
