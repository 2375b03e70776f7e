/*
 * Paints white, then blends the glows by opacity; the setters store a value and request a repaint,
 * which works out the frames from the current size.
 */
#include "ui/SignInBackground.h"

#include "ui/Glyphs.h"

#include <QPainter>

#include <algorithm>

namespace orvelle::ui {

SignInBackground::SignInBackground(qreal glowRise, Glow glow, QWidget* parent)
    : QWidget(parent), rise_(glowRise), raised_(glow == Glow::raised ? 1 : 0) {}

void SignInBackground::setGlowRise(qreal rise) {
    rise_ = rise;
    update();
}

void SignInBackground::setRaised(qreal raised) {
    // An overshooting animation still leaves both opacities within 0 to 1.
    raised_ = std::clamp<qreal>(raised, 0, 1);
    update();
}

SignInBackground::Frames SignInBackground::frames(QSizeF page, qreal glowRise) {
    const qreal w = page.width(), h = page.height();
    const qreal resting = w * 0.274 + glowRise, raised = w * 0.315 + glowRise;
    const qreal group = std::max(resting, raised);
    // On a 1000 by 800 page with rise 100, resting is 374 high from y 446.5, so 20.5 falls below
    // the page; raised is 415 from y 385.
    auto frame = [&](qreal height) { return QRectF(0, (group - height) / 2 + (h - height), w, height); };
    return {frame(resting), frame(raised)};
}

void SignInBackground::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    p.fillRect(rect(), Qt::white);
    const Frames f = frames(QSizeF(size()), rise_);
    if (raised_ < 1) {
        p.setOpacity(1 - raised_);
        Glyphs::paint(p, QStringLiteral("AuthGlow"), f.resting, Qt::white);
    }
    if (raised_ > 0) {
        p.setOpacity(raised_);
        Glyphs::paint(p, QStringLiteral("AuthGlowRaised"), f.raised, Qt::white);
    }
}

}  // namespace orvelle::ui
