/*
 * Declares a film whose script is a set of static functions of the time and, where positions
 * matter, the text widths. A moment can therefore be worked out without playing the film. The
 * object itself keeps just the strip, which advanceTo() updates and paintScene() draws.
 */
#pragma once

#include "notch/NotchGeometry.h"
#include "notch/NotchState.h"
#include "onboarding/DemoFilm.h"

#include <memory>

namespace orvelle::notch { class NotchPillStrip; }
namespace orvelle::onboarding {


// The tone film: in 9 s the pointer opens the strip, clicks its tone control and picks Casual.
class ToneDemo : public DemoFilm {
    Q_OBJECT
public:
    static const QStringList tones;
    // The pointer's path starts and ends here, so the loop restarts without a jump.
    static constexpr QPointF rest{400, 170};
    static constexpr double loopSeconds = 9;
    // Lies between 2.9 and 4.25: the list is open and Formal is still the tone.
    static constexpr double stillSeconds = 3.5;

    struct Strip {
        notch::NotchState state = notch::NotchState::silent;
        bool isToneOpen = false;
        QString toneName;
        bool operator==(const Strip&) const = default;
    };
    static Strip strip(double t);
    static notch::NotchGeometry stripGeometry(const Strip& strip, const notch::NotchTextWidths& widths);
    static QList<DemoKeyframe> pointerKeys(const notch::NotchTextWidths& widths);
    static QPointF pointer(double t, const notch::NotchTextWidths& widths);
    static qreal pointerScale(double t);

    ToneDemo(Clock& clock, QWidget* parent = nullptr);

protected:
    void advanceTo(double t) override;
    void paintScene(QPainter& painter, double t) override;

private:
    notch::NotchPillStrip* strip_;
};

}  // namespace orvelle::onboarding
