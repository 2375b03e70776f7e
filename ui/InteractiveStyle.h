#pragma once

#include "ui/Theme.h"

#include <QColor>
#include <QEasingCurve>
#include <QMargins>

#include <chrono>
#include <optional>

namespace orvelle::ui {

// A timed change of a view: its length and curve.
struct Animation {
    std::chrono::milliseconds duration;
    QEasingCurve curve;

    static Animation easeOut(std::chrono::milliseconds d);
    static Animation easeInOut(std::chrono::milliseconds d);
};

struct InteractiveMotion {
    static Animation hover() { return Animation::easeOut(std::chrono::milliseconds(150)); }
    static Animation press() { return Animation::easeOut(std::chrono::milliseconds(80)); }
    static Animation reveal() { return Animation::easeOut(std::chrono::milliseconds(220)); }
};

struct InteractivePalette {
    static constexpr QColor groundHover = Theme::fillSubtle;
    static constexpr QColor surfaceHover = Theme::fillHover;
    static constexpr QColor ghostLabel = Theme::inkSubdued;
};

// The one button feedback of the application's windows: a look (`Hover`), the radius of the ground drawn
// behind the label, and how far ground, hover and click area reach beyond the label (`padding`, which
// does not change the button's layout size).
struct InteractiveStyle {
    enum class Hover { ghost, ground, groundOnDark, surface, pale, fill, own };
    enum class Phase { rest, hovered, pressed };

    // What a look draws in one phase. `ground` is painted behind the padded label (transparent: none);
    // the label's colours are multiplied by `multiply` (white changes nothing), then faded by `opacity`.
    struct Look {
        QColor ground;
        QColor multiply;
        qreal opacity = 1;
        bool underline = false;
        std::optional<QColor> labelColor;  // the ghost look recolours its label

        bool operator==(const Look&) const = default;
    };

    Hover hover = Hover::ground;
    qreal radius = 8;
    QMargins padding;

    // Pressed wins over hovered; a disabled button is always at rest.
    static Phase phase(bool enabled, bool hovering, bool pressed);
    static Look look(Hover hover, Phase phase);
    // A blend of two looks for a running transition (t from 0 to 1); the underline switches at once.
    static Look blend(const Look& from, const Look& to, qreal t);
};

}  // namespace orvelle::ui
