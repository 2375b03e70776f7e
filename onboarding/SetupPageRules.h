#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace orvelle::onboarding {

// The geometry and the delayed text reveal of the onboarding page frame.
namespace SetupPageRules {

inline constexpr QSizeF page{1000, 660};
inline constexpr QRectF bottomBar{60, 582.5, 880, 44};
inline constexpr qreal subtitleWidth = 560;
inline constexpr qreal subtitleGap = 20;
inline constexpr qreal hiddenDrop = 16;
inline constexpr double revealSeconds = 0.55;

struct TextPlacement {
    qreal opacity = 1;
    qreal top = 0;
    bool operator==(const TextPlacement&) const = default;
};

// Where the text block is `elapsed` seconds after the page came on screen: visible at `titleTop` without
// a delay; otherwise hidden (16 lower unless motion is reduced) until the delay, then an ease-out fade
// (and rise) over 0.55 s.
TextPlacement textPlacement(qreal titleTop, std::optional<double> textDelay, double elapsed, bool reduceMotion);

// The rectangle of art of `size` centred at `centre`.
QRectF artRect(QSizeF size, QPointF centre);

// The tallest art centred at `centre` that keeps `artMargin` from the page's top and ends at the latest
// where a headline at `titleTop` begins.
qreal tallestArt(QPointF centre, qreal titleTop);
inline constexpr qreal artMargin = 24;

}  // namespace SetupPageRules

}  // namespace orvelle::onboarding
