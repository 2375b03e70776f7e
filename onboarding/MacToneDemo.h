/*
 * Declares a looping film whose strip state, pointer position and pointer scale are each looked up
 * by the time t in seconds, so any moment can be asked for directly. The base film's advanceTo and
 * paintScene hooks are overridden to show them.
 */
#pragma once

#include "notch/MacNotchGeometry.h"
#include "notch/MacNotchState.h"
#include "onboarding/MacDemoFilm.h"

#include <memory>

namespace orvelle {

class MacNotchPillStrip;

// The tone film: in 9 s the pointer opens the strip, clicks its tone control and picks Casual.
class MacToneDemo : public MacDemoFilm {
    Q_OBJECT
public:
    static const QStringList tones;
    static constexpr QPointF rest{400, 170};
    static constexpr double loopSeconds = 9;
    // Lies inside the 9-second loop.
    static constexpr double stillSeconds = 3.5;

    struct Strip {
        MacNotchState state = MacNotchState::silent;
        bool isToneOpen = false;
        QString toneName;
        // Compares all three fields, so two moments with the same strip state are equal.
        bool operator==(const Strip&) const = default;
    };
    static Strip strip(double t);
    static MacNotchGeometry stripGeometry(const Strip& strip, const MacNotchTextWidths& widths);
    // Takes the text widths because the pointer's path depends on them.
    static QList<DemoKeyframe> pointerKeys(const MacNotchTextWidths& widths);
    static QPointF pointer(double t, const MacNotchTextWidths& widths);
    static qreal pointerScale(double t);

    MacToneDemo(Clock& clock, QWidget* parent = nullptr);

protected:
    void advanceTo(double t) override;
    void paintScene(QPainter& painter, double t) override;

private:
    MacNotchPillStrip* strip_;
};

}  // namespace orvelle
