/*
 * Plays a scripted, looping scene in which everything shown is computed from the film time t in
 * seconds. Static functions turn t into the strip's state, the message card, the caption, the
 * voice level and the pointer, so any instant can be worked out without playing up to it.
 * advanceTo passes the state and level to the strip widget, and paintScene draws the rest around
 * it. The functions share cut points, such as 8.2 and 9.4, as plain numbers, so moving one event
 * means changing its time in each function that uses it. With reduced motion, both overrides hold
 * one still picture instead of following t.
 */
#include "onboarding/OptimiseDemo.h"

#include "notch/NotchPillStrip.h"
#include "notch/NotchVoice.h"
#include "ui/Drawing.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"
#include "ui/TextMeasurer.h"
#include "ui/TextUnits.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <numbers>

namespace orvelle::onboarding {

namespace {

// Turns (t - start) / length into a ramp that holds 0 before its start and 1 after its end, so
// callers need no range checks.
double unitClamp(double x) { return std::clamp(x, 0.0, 1.0); }

// The UTF-16 length of the first `n` characters.
qsizetype unitsOf(const QString& text, qsizetype n) {
    // The film counts characters as a reader sees them, but QTextLayout ranges count UTF-16 units,
    // and one character can take two or more. An n beyond the end gives the whole length.
    qsizetype units = 0;
    const QStringList chars = ui::TextUnits::characters(text);
    for (qsizetype i = 0; i < std::min(n, chars.size()); ++i) units += chars[i].size();
    return units;
}

}  // namespace

const QList<DemoKeyframe> OptimiseDemo::pointerKeys = {
    {0.8, {470, 196}},       {1.5, {92, 124}},        {2.6, {300, 162}},      {3.3, {200.6932, 13}},
    {3.6, {200.6932, 13}},   {4.1, {194.821, 17.6}},  {7.2, {194.821, 17.6}}, {7.8, {350.021, 17.6}},
    {12.6, {350.021, 17.6}}, {13.6, {470, 196}},
};

// Each bound belongs to the later state: at exactly 3.3 the strip is already resting. Times below
// 0 count as silent.
notch::NotchState OptimiseDemo::notchState(double t) {
    if (t < 3.3) return notch::NotchState::silent;
    if (t < 4.5) return notch::NotchState::resting;
    if (t < 8.2) return notch::NotchState::listeningWithControls;
    if (t < 9.4) return notch::NotchState::optimizing;
    if (t < 12.6) return notch::NotchState::optimized;
    return notch::NotchState::silent;
}

OptimiseDemo::Card OptimiseDemo::messageCard(double t) {
    if (t < 9.4) {
        // The selection grows over 1.1 s from 1.5 and then stays full until the rewrite replaces
        // the message at 9.4.
        const qsizetype count = ui::TextUnits::characterCount(written);
        return {false, qsizetype(double(count) * unitClamp((t - 1.5) / 1.1)), 0, 1};
    }
    if (t < 14) {
        // The cast drops the fraction: at t = 10 the ramp is 0.6 / 2.4 = 0.25, and 91 × 0.25 =
        // 22.75 shows 22 characters. The text fades out from 13.6 to 14, so 13.7 gives an opacity
        // of 0.75.
        const qsizetype count = ui::TextUnits::characterCount(rewritten);
        const qreal opacity = t < 13.6 ? 1 : 1 - unitClamp((t - 13.6) / (14.0 - 13.6));
        return {true, 0, qsizetype(double(count) * unitClamp((t - 9.4) / (11.8 - 9.4))), opacity};
    }
    // The written message fades back in with nothing selected and is full at 14.6, so the end of
    // the loop matches its start.
    return {false, 0, 0, unitClamp((t - 14) / (14.6 - 14))};
}

OptimiseDemo::Caption OptimiseDemo::requestCaption(double t) {
    const QStringList words = request.split(QLatin1Char(' '));
    const qsizetype total = words.size();
    // Rounding up makes the first word appear just after 4.8 and the last by 7.0. At t = 5.9, 5
    // words × 0.5 = 2.5 gives 3, so the caption reads “Make it shorter with no closing quote yet;
    // that comes with the last word.
    const qsizetype shown = t < 4.8 ? 0 : qsizetype(std::ceil(double(total) * unitClamp((t - 4.8) / 2.2)));
    Caption c;
    if (shown > 0) c.text = QStringLiteral("\u201C") + words.first(shown).join(QLatin1Char(' ')) + (shown == total ? QStringLiteral("\u201D") : QString());
    // Past 8.6 the text is still filled in and only the opacity hides it, so a caller has to check
    // the opacity and not the text.
    if (shown == 0 || t > 8.6) c.opacity = 0;
    else c.opacity = t <= 8.2 ? 1 : 1 - unitClamp((t - 8.2) / (8.6 - 8.2));
    return c;
}

double OptimiseDemo::voiceLevel(double t) {
    // A burst 3.2 times a second, with silence for the negative half of each wave. The max also
    // keeps pow from getting a negative base, which gives NaN with a fractional exponent.
    const double a = std::pow(std::max(0.0, std::sin(2 * std::numbers::pi * 3.2 * t)), 2.5);
    const double b = std::pow(std::max(0.0, std::sin(2 * std::numbers::pi * 0.21 * t + 0.7)), 0.6);
    // The slow wave b only scales the bursts between half and full strength. The factor 1.15 can
    // push v past 1, hence the cap.
    double v = (0.5 * b + 0.5) * a * 1.15;
    if (v >= 1) v = 1;
    if (v <= 0.001) return 0;
    // Maps v to decibels and then to an amplitude: v = 1 gives -5 dB, about 0.56, and v = 0.5
    // gives -30 dB, about 0.03. Very small values returned 0 above, as this formula would give
    // them about -55 dB instead of silence.
    return std::pow(10.0, (50 * v - 55) / 20);
}

QPointF OptimiseDemo::pointer(double t) { return demoKeyframePoint(t, pointerKeys, rest); }

qreal OptimiseDemo::pointerScale(double t) {
    // Two presses of 0.15 s, each starting 0.2 s before the strip changes state at 4.5 and 8.2, so
    // the click is seen before its effect.
    return (t >= 4.3 && t < 4.45) || (t >= 8.0 && t < 8.15) ? 0.82 : 1;
}

notch::NotchGeometry OptimiseDemo::stripGeometry(notch::NotchState state, const notch::NotchTextWidths& widths) {
    switch (state) {
    case notch::NotchState::resting: return {246, 44, 18, 22, 10, 10, 0, 10, 10, -28};
    case notch::NotchState::listeningWithControls: return {302, 44, 18, 22, 10, 10, 0, 10, 10, 0};
    case notch::NotchState::optimizing:
    case notch::NotchState::optimized: {
        // The width comes from the widest of all these texts, not the one on show, so the strip
        // keeps its size from optimizing to optimized. A widest text of 250 gives 298, while 200
        // gives 248 and is raised to 291.
        qreal widest = 0;
        for (const QString& text : {notch::NotchGeometry::transcribingText, notch::NotchGeometry::optimizingText,
                                    notch::NotchGeometry::completeText, notch::NotchGeometry::optimizedText,
                                    notch::NotchGeometry::slowAnswerText})
            widest = std::max(widest, widths.notchTextWidth(text));
        return {std::max<qreal>(291, widest + 48), 62, 22, 22, 0, 0, 32, 10, 10, 0};
    }
    default: return {183.3195, 32.5, 12, 16.25, 10, 0, 0, 6, 0, -16.65975};
    }
}

OptimiseDemo::OptimiseDemo(Clock& clock, QWidget* parent)
    : DemoFilm(clock, loopSeconds, stillSeconds,
                  QStringLiteral("A message is selected, the Orvelle strip is opened, the optimize button is clicked, the "
                                 "user asks to make it shorter and friendlier, and the message is rewritten."),
                  parent),
      strip_(makeStrip(120)) {
    // Gives the strip its first values before anything is painted. Inside a constructor the call
    // reaches this class's own advanceTo, and strip_ is already set by then.
    advanceTo(0);
}

void OptimiseDemo::advanceTo(double t) {
    const bool still = ui::MotionSettings::reducesMotion(this);
    const notch::NotchState state = still ? notch::NotchState::resting : notchState(t);
    notch::NotchPillStripValues v = strip_->values();
    // Within one state only the voice level changes, so the texts are not measured again on each
    // tick. The width test lets the first call through even when the strip's initial state already
    // matches.
    if (v.state == state && v.geometry.width > 0) {
        if (state == notch::NotchState::listeningWithControls) {
            v.level = voiceLevel(t);
            strip_->setValues(std::move(v));
        }
        return;
    }
    notch::NotchPillStripValues values;
    values.state = state;
    values.geometry = stripGeometry(state, widths());
    values.cutoutWidth = 150;
    values.level = state == notch::NotchState::listeningWithControls ? voiceLevel(t) : 0;
    values.showsMic = true;
    strip_->setValues(std::move(values));
}

void OptimiseDemo::paintScene(QPainter& p, double t) {
    const bool still = ui::MotionSettings::reducesMotion(this);
    p.fillRect(QRectF(QPointF(0, 0), frame), ui::Theme::fillDemo);
    DemoMenuBar::paint(p, frame.width(), 24);

    // The message card.
    const Card card = still ? Card{false, ui::TextUnits::characterCount(written), 0, 1} : messageCard(t);
    const QRectF cardRect(72.421, 104, 400, 86);
    p.fillPath(ui::Drawing::continuousRect(cardRect, 12), Qt::white);
    p.setPen(QPen(ui::Theme::lineFilm, 1));
    p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(cardRect, 1), 11.5));
    const QString text = card.isRewrite ? rewritten : written;
    QTextLayout layout(text, ui::Font::system(13));
    QList<QTextLayout::FormatRange> formats;
    QColor ink = ui::Theme::inkLegal;
    if (card.selected > 0) {
        QTextCharFormat sel;
        sel.setBackground(ui::Theme::fillTextSelection);
        formats.append({0, int(unitsOf(text, card.selected)), sel});
    }
    if (card.isRewrite) {
        QTextCharFormat clear;
        clear.setForeground(Qt::transparent);
        // The whole rewrite is laid out from the start and the untyped tail is drawn transparent.
        // Laying out only the typed part would let a half-typed word jump to the next line as it
        // grew.
        const int from = int(unitsOf(text, card.typed));
        formats.append({from, int(text.size()) - from, clear});
    }
    layout.setFormats(formats);
    layout.beginLayout();
    qreal y = 0;
    // The card is 400 wide with 18 on each side; the same 18 is the left offset when the text is
    // drawn.
    const qreal lineWidth = 400 - 36;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height() + 3;
    }
    layout.endLayout();
    p.save();
    // Clip and opacity apply to the text alone, so the card itself stays solid while its message
    // fades.
    p.setClipRect(cardRect);
    p.setOpacity(card.opacity);
    p.setPen(ink);
    layout.draw(&p, cardRect.topLeft() + QPointF(18, 14));
    p.restore();

    // The caption of what the user says.
    const Caption caption = still ? Caption{} : requestCaption(t);
    if (caption.opacity > 0) {
        p.save();
        p.setOpacity(caption.opacity);
        p.setFont(ui::Font::system(13, QFont::Medium));
        p.setPen(ui::Theme::ink);
        p.drawText(QRectF(0, 62, frame.width(), 20), Qt::AlignHCenter | Qt::AlignTop, caption.text);
        p.restore();
    }

    // Painted after the card and caption, with the pointer last, so that the pointer passes over
    // everything it clicks.
    paintDemoStrip(p, *strip_);

    const double at = still ? stillSeconds : t;
    DemoPointer::paint(p, pointer(at), still ? 1 : pointerScale(at));
}

}  // namespace orvelle::onboarding
