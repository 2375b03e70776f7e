/*
 * Computes the strip's size and the frames of its two windows from plain inputs, keeping no state.
 * The width comes from measuring candidate looks, and panelFrame() adds the margin to the results
 * of the two size functions.
 */
#include "notch/NotchPanelLayout.h"

#include <algorithm>
#include <cmath>

namespace orvelle::notch::NotchPanelLayout {

qreal stripWidth(const Inputs& in, const NotchTextWidths& widths) {
    const qreal u = in.cutoutWidth;
    // The cutout raises the base only beyond 416: 200 gives 304, so 520 stands.
    qreal ws = u > 0 ? std::max<qreal>(104 + u, 520) : 520;
    NotchGeometry::Inputs g = in.looks;
    g.cutoutWidth = u;
    g.cutoutHeight = in.cutoutHeight;
    g.onboarded = true;
    g.microphoneNames = g.microphoneNames.mid(0, 1);
    if (g.microphoneNames.isEmpty()) g.microphoneNames << QString();
    g.isToneMenuOpen = false;
    g.isMicMenuOpen = false;
    const auto candidate = [&](NotchState look, bool listOpen) {
        g.look = look;
        g.isListOpen = listOpen;
        const NotchGeometry geometry = NotchGeometry::make(g, widths);
        // The panel is centred, so a body shifted by 24 needs 24 more on both sides, hence 48.
        ws = std::max(ws, geometry.width + 2 * std::abs(geometry.shift));
    };
    for (const NotchState look : {NotchState::hoverExpanded, NotchState::resting, NotchState::restingAfterRewrite}) {
        candidate(look, false);
        candidate(look, true);
    }
    // The text looks too, so that a long failure or notice is never cut off at the panel's edge.
    for (const NotchState look : {NotchState::transcribing, NotchState::didNotCatch, NotchState::learnedWord,
                                     NotchState::copiedToClipboard})
        candidate(look, false);
    return ws;
}

qreal stripHeight(const Inputs& in) {
    qreal h = std::max<qreal>(135, 54 + in.cutoutHeight);
    // At least one row is counted: three tones add 3 * 26 + 30 = 108, none adds 56.
    if (in.isToneMenuOpen) h += in.hasPreferences ? std::max(in.loadedTones, 1) * 26 + 30 : 56;
    return h;
}

QRectF panelFrame(const QRectF& screen, qreal ws, qreal h) {
    const QSizeF size(ws + 48, h + 48);
    return QRectF(QPointF(screen.center().x() - size.width() / 2, screen.top()), size);
}

QRectF coachMarkFrame(const QRectF& screen, qreal d) {
    // With a cutout of 200 the anchor lies 122 left of centre.
    const qreal anchor = d > 0 ? screen.center().x() - d / 2 - 22 : screen.center().x() + 16;
    return QRectF(anchor - 16, screen.top() + 44, 32, 32);
}

}  // namespace orvelle::notch::NotchPanelLayout
