#pragma once

#include "notch/NotchGeometry.h"

#include <QRectF>
#include <QSizeF>

namespace orvelle::notch {

// The size and place of the strip's panel on a screen (logical pixels, y down).
namespace NotchPanelLayout {

struct Inputs {
    qreal cutoutWidth = 0;
    qreal cutoutHeight = 0;
    // The geometry inputs of the looks the panel is sized for: tone and translation chips always
    // counted, one microphone, menus closed. The text looks use the current failure and notice texts.
    NotchGeometry::Inputs looks;
    bool isToneMenuOpen = false;
    bool hasPreferences = false;
    int loadedTones = 0;
};

// The strip's width `Ws`: the base width and the widest look (body width + twice its shift).
qreal stripWidth(const Inputs& in, const NotchTextWidths& widths);
// The strip's height `H`.
qreal stripHeight(const Inputs& in);
// The panel: `Ws` + 48 by `H` + 48, top centre of the screen.
QRectF panelFrame(const QRectF& screenFrame, qreal stripWidth, qreal stripHeight);
// The coach mark's 32 × 32 frame: centred on its anchor beside the optimise control, its top 44 below
// the top of the screen.
QRectF coachMarkFrame(const QRectF& screenFrame, qreal cutoutWidth);

}  // namespace NotchPanelLayout

}  // namespace orvelle::notch
