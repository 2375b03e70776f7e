/*
 * Plays a looping scene worked out from the time alone: strip() gives the strip's state,
 * pointerKeys() the pointer's stops and pointerScale() its presses. advanceTo() hands the strip
 * new values when that state changes, and paintScene() draws the moment. The pointer's targets
 * come from the same stripGeometry() that lays out the strip, so both follow the measured text.
 * The times in the three functions belong together and must be moved together.
 */
#include "onboarding/ToneDemo.h"

#include "notch/NotchPillStrip.h"
#include "notch/NotchVoice.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"
#include "ui/TextMeasurer.h"

#include <QPainter>

namespace orvelle::onboarding {

namespace {
constexpr qreal toneCentre = 272.421;  // half the film's width: the strip's toneCentre line
// Turns strip lengths into film lengths: a row at 22 is drawn at 17.6.
constexpr qreal toneScale = 0.8;
}  // namespace

const QStringList ToneDemo::tones = {QStringLiteral("Formal"), QStringLiteral("Casual"), QStringLiteral("Urgent")};

ToneDemo::Strip ToneDemo::strip(double t) {
    // Each span includes its start and leaves out its end. The name turns to Casual at 4.25 but
    // the list closes at 4.55, so the choice is seen before it goes. At 8.6 the name is Formal
    // again, ready for the loop to restart at 9.
    const bool expanded = t >= 1.7 && t < 6.8;
    return {expanded ? notch::NotchState::hoverExpanded : notch::NotchState::silent, t >= 2.9 && t < 4.55,
            t >= 4.25 && t < 8.6 ? QStringLiteral("Casual") : QStringLiteral("Formal")};
}

notch::NotchGeometry ToneDemo::stripGeometry(const Strip& s, const notch::NotchTextWidths& widths) {
    if (s.state != notch::NotchState::hoverExpanded) return {183.3195, 32.5, 12, 16.25, 10, 0, 0, 6, 0, -16.65975};
    // Both sides of the 150 gap get the same room, at least 44 each. A chip of 43 gives 2 * (43 +
    // 52) + 150 = 340.
    const qreal closed = 2 * std::max<qreal>(widths.notchToneChipWidth(s.toneName) + 52, 44) + 150;
    if (!s.isToneOpen) return {closed, 44, 18, 22, 10, 10, 0, 10, 10, 0};
    // Only the height and the corners change with the list, unless the strip was under 240 wide;
    // the row stays at 22, so the tone control does not move under the pointer.
    return {std::max<qreal>(240, closed), 80, 22, 22, 10, 10, 0, 10, 10, 0};
}

QList<DemoKeyframe> ToneDemo::pointerKeys(const notch::NotchTextWidths& widths) {
    const qreal ys = toneScale * stripGeometry(strip(0), widths).rowY;
    // Formal is right for both clicks, as the name changes only when the second one ends.
    const notch::NotchGeometry closed = stripGeometry({notch::NotchState::hoverExpanded, false, QStringLiteral("Formal")}, widths);
    const notch::NotchGeometry open = stripGeometry({notch::NotchState::hoverExpanded, true, QStringLiteral("Formal")}, widths);
    const qreal ye = toneScale * closed.rowY;
    const qreal wT = widths.notchToneChipWidth(QStringLiteral("Formal"));
    const qreal xt = toneCentre + toneScale * (closed.width / 2 + closed.shift - closed.trailing - (wT + 32) / 2);
    const qreal wU = widths.notchTonePillsWidth({QStringLiteral("Urgent")}, std::nullopt);
    const qreal wC = widths.notchTonePillsWidth({QStringLiteral("Casual")}, std::nullopt);
    // Urgent is the last pill, so Casual's centre lies to its left by Urgent's width, the gap of 6
    // and half of Casual's own width.
    const qreal xc = toneCentre + toneScale * (open.width / 2 + open.shift - open.trailing - wU - 6 - wC / 2);
    // Two keys with the same point hold the pointer still, as from 2.6 to 3.4 while it clicks the
    // tone control.
    return {{1.0, rest},        {1.7, {200.6932, ys}}, {2.0, {200.6932, ys}}, {2.6, {xt, ye}},
            {3.4, {xt, ye}},    {4.0, {xc, 44.8}},     {5.0, {xc, 44.8}},     {5.8, rest}};
}

QPointF ToneDemo::pointer(double t, const notch::NotchTextWidths& widths) {
    return demoKeyframePoint(t, pointerKeys(widths), rest);
}

// Each press lasts 0.15 s and ends just as strip() reacts: at 2.9 the list opens, at 4.25 the name
// changes.
qreal ToneDemo::pointerScale(double t) { return (t >= 2.75 && t < 2.9) || (t >= 4.1 && t < 4.25) ? 0.82 : 1; }

ToneDemo::ToneDemo(Clock& clock, QWidget* parent)
    : DemoFilm(clock, loopSeconds, stillSeconds,
                  QStringLiteral("The pointer opens the Orvelle strip, clicks Tone, and picks Casual from Formal, Casual "
                                 "and Urgent."),
                  parent),
      strip_(makeStrip(140)) {
    advanceTo(0);
}

void ToneDemo::advanceTo(double t) {
    const Strip s = strip(t);
    const notch::NotchPillStripValues& now = strip_->values();
    // A width of 0 means no values were set yet, so the first call goes through even if the state
    // already matches.
    if (now.geometry.width > 0 && now.state == s.state && now.isToneOpen == s.isToneOpen && now.toneName == s.toneName)
        return;
    notch::NotchPillStripValues v;
    v.state = s.state;
    v.isToneOpen = s.isToneOpen;
    v.toneName = s.toneName;
    v.geometry = stripGeometry(s, widths());
    v.cutoutWidth = 150;
    v.demoTones = tones;
    v.showsTone = true;
    v.showsMic = true;
    strip_->setValues(std::move(v));
}

void ToneDemo::paintScene(QPainter& p, double t) {
    p.fillRect(QRectF(QPointF(0, 0), frame), ui::Theme::fillDemo);
    DemoMenuBar::paint(p, frame.width(), 24);
    paintDemoStrip(p, *strip_);
    // Painted last, so the pointer stays above the strip it clicks.
    DemoPointer::paint(p, pointer(t, widths()), pointerScale(t));
}

}  // namespace orvelle::onboarding
