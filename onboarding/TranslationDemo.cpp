/*
 * Plays a looping scene in which the notch state, the pointer, the caption and the typed text are
 * each computed from the film time t. advanceTo turns t into a state, translation values and a
 * geometry and hands them to the strip; paintScene then draws caption, field, strip and pointer
 * for its own t. The time limits are written out separately in several functions and have to
 * agree, so that a press of the pointer ends just when the strip reacts to it.
 */
#include "onboarding/TranslationDemo.h"

#include "notch/NotchPillStrip.h"
#include "settingsmodels/TranslationChip.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/MotionSettings.h"
#include "ui/TextMeasurer.h"
#include "ui/TextUnits.h"

#include <QPainter>

#include <cmath>

namespace orvelle::onboarding {

namespace {

// pointerKeys takes centre as the strip's middle and uses scale to turn strip lengths into frame
// lengths. The 0.4 written there is half of scale, so the two have to change together.
constexpr qreal centre = 272.421;
constexpr qreal scale = 0.8;
const QString tone = QStringLiteral("Casual");
const QString translateText = QStringLiteral("Translate");
const QString onText = QStringLiteral("\u2192 Arabic");
const QString liveTag = QStringLiteral("Translation in Arabic");
const QString waiting = QStringLiteral("Translating to Arabic\u2026");
const QString landed = QStringLiteral("Translated to Arabic");

// Compares the nine fields that translationState sets. A field added there has to be added here
// too, or advanceTo would take a changed demo for the old one and skip it.
bool sameDemo(const notch::NotchTranslationDemo& a, const notch::NotchTranslationDemo& b) {
    return a.chipText == b.chipText && a.chipIsOn == b.chipIsOn && a.isListOpen == b.isListOpen && a.items == b.items &&
           a.chosen == b.chosen && a.liveTag == b.liveTag && a.waitingLine == b.waitingLine &&
           a.landedLine == b.landedLine && a.showsTone == b.showsTone;
}

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }

// stripGeometry repeats these three labels to measure the open list, so a change here has to be
// made there as well.
std::vector<notch::NotchTranslationDemo::Item> rows() {
    return {{std::nullopt, QStringLiteral("None")}, {QStringLiteral("English"), QStringLiteral("English")},
            {QStringLiteral("Arabic"), QStringLiteral("Arabic")}};
}

}  // namespace

const QStringList TranslationDemo::tones = {QStringLiteral("Formal"), QStringLiteral("Casual"), QStringLiteral("Urgent")};
// Has to stay below onText and translateText: globals in one source file are initialised in order
// of definition, and this list copies both. The English text never becomes the chip's text in this
// film, but it still counts towards the chip's width.
const QStringList TranslationDemo::chipTexts = {QStringLiteral("\u2192 English"), onText, translateText};

// Each limit belongs to the later state: at exactly t = 1.7 the strip is already expanded, the
// moment the pointer reaches it.
notch::NotchState TranslationDemo::notchState(double t) {
    if (t < 1.7) return notch::NotchState::silent;
    if (t < 5.6) return notch::NotchState::hoverExpanded;
    if (t < 6.4) return notch::NotchState::silent;
    if (t < 8.6) return notch::NotchState::listening;
    if (t < 9.4) return notch::NotchState::transcribing;
    if (t < 11) return notch::NotchState::complete;
    return notch::NotchState::silent;
}

bool TranslationDemo::isListOpen(double t) { return t >= 2.9 && t < 4.7; }

// Moves between 0.45 and 0.8 while listening, so the level never drops to silence in mid-sentence;
// at t = 7 it is about 0.71. In the other states it is 0.
double TranslationDemo::voiceLevel(double t) {
    return notchState(t) == notch::NotchState::listening ? std::abs(std::sin(7.3 * t)) * 0.35 + 0.45 : 0;
}

notch::NotchTranslationDemo TranslationDemo::translationState(double t) {
    notch::NotchTranslationDemo d;
    // Turns on at the end of the second press, while the list is still open, and off 0.4 s before
    // the loop ends, so the last frames match the first ones.
    d.chipIsOn = t >= 4.05 && t < 12.6;
    d.chipText = d.chipIsOn ? onText : translateText;
    d.isListOpen = isListOpen(t);
    d.items = rows();
    if (d.chipIsOn) d.chosen = QStringLiteral("Arabic");
    if (t >= 6.4 && t < 8.6) d.liveTag = liveTag;
    d.waitingLine = waiting;
    d.landedLine = landed;
    d.showsTone = true;
    return d;
}

notch::NotchGeometry TranslationDemo::stripGeometry(notch::NotchState state, bool listOpen, const notch::NotchTextWidths& widths) {
    // The chip pill is sized for its widest text, so the strip keeps its width when the chip changes.
    qreal widestChip = 0;
    for (const QString& text : chipTexts) widestChip = std::max(widestChip, widths.notchChipTextWidth(text));
    // Adds up the tools beside the cutout: the chip with its padding, a gap of 6, the tone chip
    // and 32 more. With a widest chip text of 60 and a tone chip of 50, e is 198, the closed width
    // is 150 + 44 + 198 + 20 = 412, and the last value is (218 - 44) / 2 = 87, half the difference
    // between the two sides of the cutout.
    const qreal e = widestChip + 50 + 6 + widths.notchToneChipWidth(tone) + 32;
    switch (state) {
    case notch::NotchState::hoverExpanded: {
        const qreal closed = 150 + 44 + e + 20;
        if (!listOpen) return {closed, 44, 18, 22, 10, 10, 0, 10, 10, (e + 20 - 44) / 2};
        const qreal r = widths.notchTranslationRowWidths({QStringLiteral("None"), QStringLiteral("English"),
                                                          QStringLiteral("Arabic")},
                                                         false)
                            .first;
        // Taking the maximum with closed means that opening the list can widen the strip but never
        // narrow it.
        return {std::max({240.0, r + 20, closed}), 80, 22, 22, 10, 10, 0, 10, 10, (e + 20 - 44) / 2};
    }
    case notch::NotchState::listening: {
        const qreal p = widths.notchActionPillWidth(liveTag);
        return {150 + 44 + p + 20, 44, 18, 22, 10, 10, 0, 10, 10, (p + 20 - 44) / 2};
    }
    case notch::NotchState::transcribing:
    // Both states share one width, taken from the widest line either may need, so the strip does
    // not resize when waiting turns into done.
    case notch::NotchState::complete: {
        qreal widest = 0;
        for (const QString& text : {notch::NotchGeometry::transcribingText, notch::NotchGeometry::optimizingText,
                                    notch::NotchGeometry::completeText, notch::NotchGeometry::optimizedText,
                                    notch::NotchGeometry::slowAnswerText, waiting, landed})
            widest = std::max(widest, widths.notchTextWidth(text));
        return {std::max<qreal>(291, widest + 48), 62, 22, 22, 0, 0, 32, 10, 10, 0};
    }
    // The width beyond the 150 cutout, 33.3195, lies on one side only, which gives the last value
    // of minus half of it.
    default: return {183.3195, 32.5, 12, 16.25, 10, 0, 0, 6, 0, -16.65975};
    }
}

// Derives the targets from the same geometry as the strip, so the pointer still meets the chip and
// the row when text widths change.
QList<DemoKeyframe> TranslationDemo::pointerKeys(const notch::NotchTextWidths& widths) {
    const notch::NotchGeometry silent = stripGeometry(notch::NotchState::silent, false, widths);
    const QPointF h(centre - scale * (silent.shift + 75 + 6 + 8.65975), scale * silent.rowY);
    const notch::NotchGeometry closed = stripGeometry(notch::NotchState::hoverExpanded, false, widths);
    const qreal k = widths.notchToneChipWidth(tone), c = widths.notchChipTextWidth(translateText);
    // Counts inwards from the right edge: trailing space, tone chip with its 32, the gap of 6,
    // then half the chip pill to reach its middle.
    const QPointF chip(centre + 0.4 * closed.width - scale * (k + 32 + closed.trailing + 6 + (c + 50) / 2),
                       scale * closed.rowY);
    const notch::NotchGeometry open = stripGeometry(notch::NotchState::hoverExpanded, true, widths);
    const qreal p = widths.notchTonePillsWidth({QStringLiteral("Arabic")}, std::nullopt);
    const QPointF arabic(centre + 0.4 * open.width - scale * (open.trailing + p / 2), 44.8);
    // Two keys in a row with the same point make the pointer wait there, and both presses fall
    // inside such a wait.
    return {{1.0, rest}, {1.7, h}, {2.0, h}, {2.6, chip}, {3.2, chip}, {3.8, arabic}, {4.6, arabic}, {5.4, rest}};
}

QPointF TranslationDemo::pointer(double t, const notch::NotchTextWidths& widths) {
    return demoKeyframePoint(t, pointerKeys(widths), rest);
}

// The presses end at 2.9, when the list opens, and at 4.05, when the chip turns on.
qreal TranslationDemo::pointerScale(double t) { return (t >= 2.75 && t < 2.9) || (t >= 3.9 && t < 4.05) ? 0.82 : 1; }

// Product of a fade in from 6.5 to 6.9 and a fade out from 9.2 to 9.5, so it is 0.5 at t = 6.7 and
// gone when typing begins.
qreal TranslationDemo::captionOpacity(double t) { return clamp01((t - 6.5) / 0.4) * (1 - clamp01((t - 9.2) / 0.3)); }

// Spreads the characters evenly over 1.1 s. With 20 characters, t = 10.05 is halfway and gives 10;
// the clamp keeps the count between 0 and the full length.
qsizetype TranslationDemo::typedCount(double t) {
    return qsizetype(std::round(double(ui::TextUnits::characterCount(typed)) * clamp01((t - 9.5) / 1.1)));
}

// Reaches 0 at 12.9, just before the loop starts over.
qreal TranslationDemo::typedOpacity(double t) { return t <= 12.4 ? 1 : 1 - clamp01((t - 12.4) * 2); }

QString TranslationDemo::accessibleLabel() {
    return QStringLiteral("The pointer opens the Orvelle strip, clicks Translate and picks Arabic. The user says \"See you "
                          "tomorrow at 10\" in English, and Orvelle types it in Arabic.");
}

TranslationDemo::TranslationDemo(Clock& clock, QWidget* parent)
    : DemoFilm(clock, loopSeconds, stillSeconds, accessibleLabel(), parent), strip_(makeStrip(140)) {
    // paintScene reads the strip's geometry, so the strip gets its first values here.
    advanceTo(0);
}

void TranslationDemo::advanceTo(double t) {
    const notch::NotchState state = notchState(t);
    const notch::NotchTranslationDemo demo = translationState(t);
    const notch::NotchPillStripValues& now = strip_->values();
    const bool same = now.geometry.width > 0 && now.state == state && now.translationDemo &&
                      sameDemo(*now.translationDemo, demo);
    // Listening is never skipped, because the voice level changes with t even when state and demo
    // stay the same.
    if (same && state != notch::NotchState::listening) return;
    notch::NotchPillStripValues v;
    v.state = state;
    v.geometry = stripGeometry(state, demo.isListOpen, widths());
    v.cutoutWidth = 150;
    v.toneName = tone;
    v.level = voiceLevel(t);
    v.demoTones = tones;
    v.translationDemo = demo;
    v.showsTone = true;
    v.showsMic = true;
    v.centresGlow = true;
    v.showsTranslation = false;
    strip_->setValues(std::move(v));
}

void TranslationDemo::paintScene(QPainter& p, double t) {
    p.fillRect(QRectF(QPointF(0, 0), frame), ui::Theme::fillDemo);
    DemoMenuBar::paint(p, frame.width(), 24);

    // The message area, centred: the spoken caption over the message field, 10 apart.
    const QFont captionFont = ui::Font::system(12.5);
    const QString caption = QStringLiteral("You say: \u201C") + spoken + QStringLiteral("\u201D");
    const qreal wave = ui::Glyphs::symbolSide(11);
    const QFontMetricsF cm(captionFont);
    const QSizeF capsule(12 + wave + 6 + cm.horizontalAdvance(caption) + 12, std::max(cm.height(), wave) + 12);
    const qreal total = capsule.height() + 10 + 40;
    // The capsule counts towards the height even while it is invisible, so the field does not move
    // when the caption comes or goes.
    const qreal top = (frame.height() - total) / 2;
    const QColor slate = ui::Theme::inkSlateMid;
    if (const qreal a = captionOpacity(t); a > 0) {
        p.save();
        p.setOpacity(a);
        const QRectF r((frame.width() - capsule.width()) / 2, top, capsule.width(), capsule.height());
        p.fillPath(ui::Drawing::capsule(r), ui::Theme::whiteVeil85);
        ui::Glyphs::paint(p, QStringLiteral("waveform"), QRectF(r.left() + 12, r.center().y() - wave / 2, wave, wave), slate,
                      QFont::DemiBold);
        p.setFont(captionFont);
        p.setPen(slate);
        p.drawText(QRectF(r.left() + 12 + wave + 6, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, caption);
        p.restore();
    }
    const QRectF field((frame.width() - 360) / 2, top + capsule.height() + 10, 360, 40);
    p.fillPath(ui::Drawing::continuousRect(field, 10), Qt::white);
    p.setPen(QPen(ui::Theme::lineControl, 1));
    p.drawPath(ui::Drawing::continuousRect(ui::Drawing::strokeInset(field, 1), 9.5));
    const qsizetype n = typedCount(t);
    // Depends on the count, not the opacity, so the placeholder does not show through while the
    // finished text fades out.
    if (n == 0) {
        p.setFont(ui::Font::system(13));
        p.setPen(ui::Theme::muted);
        p.drawText(field.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Message"));
    } else {
        p.save();
        p.setOpacity(typedOpacity(t));
        p.setFont(ui::Font::system(15));
        p.setPen(ui::Theme::ink);
        // Cuts by the same text units that typedCount counts, not by QString code units, which
        // could separate a combining mark from its letter.
        const QString shown = ui::TextUnits::characters(typed).first(n).join(QString());
        p.drawText(field.adjusted(14, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight, shown);
        p.restore();
    }

    const qreal shift = strip_->values().geometry.shift;
    paintDemoStrip(p, *strip_, -scale * shift);
    // Painted last so that the pointer stays on top of the strip.
    DemoPointer::paint(p, pointer(t, widths()), pointerScale(t));
}

}  // namespace orvelle::onboarding
