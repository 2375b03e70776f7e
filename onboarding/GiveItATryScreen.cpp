/*
 * Draws an introduction page whose art is an orb inside three rings that widen and fade with the
 * wall clock. The art keeps no animation state: each paint asks the screen for the time and the
 * ring rule for a diameter and opacity, so a late or skipped redraw still gives the right picture.
 * Showing the screen starts a timer that just requests repaints, and hiding it cancels that timer.
 */
#include "onboarding/GiveItATryScreen.h"

#include "onboarding/GuidedExerciseRules.h"
#include "onboarding/SetupPage.h"
#include "ui/Glyphs.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"

#include <QPainter>
#include <QShowEvent>

namespace orvelle::onboarding {

namespace {

using namespace std::chrono_literals;
namespace rules = GuidedExerciseRules;

constexpr qint64 referenceDate = 978307200;  // 1 January 2001, in seconds since 1970
constexpr qreal artSide = 560;               // the widest ring

class OrbArt final : public QWidget {
public:
    explicit OrbArt(const GiveItATryScreen& screen) : screen_(screen) {
        setFixedSize(int(artSide), int(artSide));
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPointF centre(width() / 2.0, height() / 2.0);
        const bool still = ui::MotionSettings::reducesMotion(this);
        for (const rules::Ripple& ripple : rules::ripples) {
            const rules::Ring ring = rules::ring(ripple, screen_.ringSeconds(), still);
            QColor c = ui::Theme::tryRipple;
            // QColor takes an alpha from 0 to 1, so the computed opacity is held to that range
            // first.
            c.setAlphaF(std::clamp(ring.opacity, 0.0, 1.0));
            // The border lies inside the circle.
            const qreal r = ring.diameter / 2 - ripple.width / 2;
            p.setPen(QPen(c, ripple.width));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(centre, r, r);
        }
        const QSizeF orb(180.054, 173.291);
        ui::Glyphs::paint(p, QStringLiteral("OnbOrb"), QRectF(centre - QPointF(orb.width() / 2, orb.height() / 2), orb), Qt::white);
    }

private:
    const GiveItATryScreen& screen_;
};

}  // namespace

GiveItATryScreen::GiveItATryScreen(Clock& clock, std::function<void()> onNext, std::function<void()> onBack,
                                         QWidget* parent)
    : QWidget(parent), clock_(clock) {
    setFixedSize(1000, 660);
    art_ = new OrbArt(*this);
    page_ = new SetupPage({.title = SetupTitle(QStringLiteral("Let's give it a try!")),
                           .subtitle = QStringLiteral("Press the key, say something, and watch Orvelle type it for you.\n"
                                                      "We'll guide you through it."),
                           .primary = QStringLiteral("Walk me through it"),
                           .onPrimary = std::move(onNext),
                           .onBack = std::move(onBack),
                           .artCentre = {500, 290}},
                          art_, this);
    page_->setGeometry(rect());
}

double GiveItATryScreen::ringSeconds() const {
    // Dividing as a double keeps the fraction the rings need to move smoothly: 978307201500 ms
    // becomes 978307201.5, less 978307200 gives 1.5 seconds.
    return double(clock_.wallNow().toMSecsSinceEpoch()) / 1000.0 - double(referenceDate);
}

void GiveItATryScreen::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Spontaneous events come from the window system, as when a minimised window is restored; the
    // timer was not cancelled for those, so it is not started again.
    if (e->spontaneous()) return;
    // At most 60 redraws a second, none with reduced motion.
    if (!ui::MotionSettings::reducesMotion(this))
        tick_ = clock_.every(std::chrono::microseconds(16667), art_, [this] { art_->update(); });
}

void GiveItATryScreen::hideEvent(QHideEvent* e) {
    if (!e->spontaneous()) tick_.cancel();
    QWidget::hideEvent(e);
}

}  // namespace orvelle::onboarding
