#pragma once

#include <QRectF>
#include <QWidget>

namespace orvelle::ui {

// The white backdrop of the sign-in, onboarding and main-window pages with a glow rising from the bottom
// edge. Two artworks, resting and raised, cross-fade: `raised` runs from 0 (resting) to 1 (raised), so a
// caller can animate the switch its own way; the view adds no animation.
class SignInBackground : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal raised READ raised WRITE setRaised)
public:
    enum class Glow { resting, raised };

    SignInBackground(qreal glowRise, Glow glow, QWidget* parent = nullptr);

    void setGlowRise(qreal rise);
    void setGlow(Glow glow) { setRaised(glow == Glow::raised ? 1 : 0); }
    qreal raised() const { return raised_; }
    void setRaised(qreal raised);

    // Where the two artworks lie on a page of `page` size: each is as wide as the page and
    // 27.4 % (resting) or 31.5 % (raised) of the width plus the rise high; both are centred on the taller
    // one's box at the top of the page and then pushed down by the page height less their own height.
    struct Frames {
        QRectF resting;
        QRectF raised;
    };
    static Frames frames(QSizeF page, qreal glowRise);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal rise_;
    qreal raised_;
};

}  // namespace orvelle::ui
