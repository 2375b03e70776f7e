#include "notch/NotchPillStrip.h"

#include "notch/NotchHitRegion.h"

#include "notch/NotchEffects.h"
#include "notch/NotchReduceMotion.h"
#include "notch/NotchTextWidths.h"
#include "notch/NotchVoice.h"
#include "services/PreferencesModel.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "ui/Drawing.h"
#include "ui/Glyphs.h"
#include "ui/Font.h"
#include "ui/Theme.h"
#include "ui/TextMeasurer.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRadialGradient>
#include <QTimerEvent>

#include <algorithm>
#include <cmath>

namespace orvelle::notch {

namespace {

using S = NotchState;
using C = NotchRow::Control;
namespace P = NotchPalette;

double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
// A cubic ease-out that moves fast first: halfway through the time it has covered 0.875 of the
// way. Input outside 0 to 1 is clamped, so callers may pass times before the start or after the
// end.
double easeOut(double x) { return 1 - std::pow(1 - clamp01(x), 3); }
double easeInOut(double x) {
    x = clamp01(x);
    return x < 0.5 ? 4 * x * x * x : 1 - std::pow(-2 * x + 2, 3) / 2;
}
// A damped spring from 0 to 1 (response in seconds, damping fraction below 1).
double spring(double t, double response, double damping) {
    if (t <= 0) return 0;
    const double w0 = 2 * M_PI / response;
    const double wd = w0 * std::sqrt(1 - damping * damping);
    const double decay = std::exp(-damping * w0 * t);
    const double x = 1 - decay * (std::cos(wd * t) + damping * w0 / wd * std::sin(wd * t));
    return decay < 1e-3 ? 1 : x;
}
// Progress of an animation of `duration` that starts `delay` after `since`.
double progress(double now, double since, double delay, double duration) {
    return clamp01((now - since - delay) / duration);
}

// Scales the alpha the colour already has instead of replacing it: a colour at 0.74 with a factor
// of 0.5 ends at 0.37.
QColor alpha(QColor c, double a) {
    c.setAlphaF(float(clamp01(c.alphaF() * a)));
    return c;
}

// The result is filled by position, so the entries must stay in the order of NotchGeometry's
// fields. A field added there has to be added here in the same place, or it will not follow the
// animation.
NotchGeometry mix(const NotchGeometry& a, const NotchGeometry& b, double t) {
    const auto m = [t](qreal x, qreal y) { return x + (y - x) * t; };
    return {m(a.width, b.width),       m(a.height, b.height),   m(a.radius, b.radius), m(a.rowY, b.rowY),
            m(a.leading, b.leading),   m(a.trailing, b.trailing), m(a.lineY, b.lineY), m(a.leftGap, b.leftGap),
            m(a.rightGap, b.rightGap), m(a.shift, b.shift)};
}

const QString noneName = QStringLiteral("None");

}  // namespace

// One computed arrangement, in widget coordinates, rebuilt on each call and never kept between
// frames. The order of items matters twice: later ones are painted over earlier ones, and hit
// testing searches from the end. Rectangles that do not apply stay null, which paintRow relies on
// to leave out the microphone capsule.
struct NotchPillStrip::Layout {
    NotchGeometry g;
    QRectF body;
    std::vector<Item> items;        // top row, line controls and area controls, in drawing order
    bool showsTopRow = false;
    bool showsLine = false;
    QRectF lineRect;
    QString lineText;
    bool languageLine = false;
    NotchRow::Area area = NotchRow::Area::none;
    QRectF areaRect;
    QString caption;
    QRectF captionRect;
    QRectF micCapsule;
    qreal targetsCaptionX = 0;
};

NotchPillStrip::NotchPillStrip(const ui::TextMeasurer& measurer, std::shared_ptr<NotchVoice> voice, QWidget* parent)
    : QWidget(parent), measurer_(measurer), voice_(std::move(voice)) {
    setAttribute(Qt::WA_TranslucentBackground);
    // Without tracking, Qt delivers moves only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    now_ = [] { return NotchEffects::frameTime(QDateTime::currentMSecsSinceEpoch()); };
}

NotchPillStrip::~NotchPillStrip() = default;

// Stamps already taken are not converted to the new source. Set it before the first values, or
// running animations will be measured against another clock.
void NotchPillStrip::setTimeSource(std::function<double()> now) { now_ = std::move(now); }

double NotchPillStrip::now() const { return now_(); }

// Measured from the geometry the strip is heading for, so the hint does not change from frame to
// frame. The shift counts twice because the pill is centred before it is moved: width 200 and
// shift 10 ask for 200 + 20 + 48 = 268, which leaves 24 points on the side it moves towards.
QSize NotchPillStrip::sizeHint() const {
    const NotchGeometry g = v_.geometry;
    return QSize(int(std::ceil(g.width + 2 * std::abs(g.shift) + 48)), int(std::ceil(g.height + 24)));
}

void NotchPillStrip::setValues(NotchPillStripValues values) {
    // The motion setting is read again with each new set of values, so a change of it takes effect
    // at the next update. A forced value wins over it.
    reduceMotion_ = forcedReduceMotion_.value_or(notchReduceMotion());
    const double t = now();
    // A hidden strip that is not being recorded takes on changes at once, through start stamps far
    // in the past.
    const bool animate = isVisible() || recording_;
    if (values.geometry != v_.geometry) {
        // shownGeometry still uses the old start, target and stamp here, so this must come before
        // they are overwritten. A change in mid-flight then starts from the size on screen and
        // does not jump.
        from_ = animate ? shownGeometry() : values.geometry;
        to_ = values.geometry;
        geometrySince_ = animate ? t : -1e9;
    }
    // The second condition catches a state that was set while hidden: its stamp is still the
    // distant one, so the next update on a visible strip stamps it afresh and its content fades
    // in, although the state is the same.
    if (values.state != v_.state || stateSince_ < -1e8) {
        stateSince_ = animate ? t : -1e9;
        const bool live = NotchStates::isLive(values.state);
        // The glow's fade restarts only when the strip turns live or stops being live. Moving
        // between two live states leaves it running.
        if (live != liveShown_) {
            liveShown_ = live;
            liveSince_ = animate ? t : -1e9;
        }
    }
    // A demo overrides the translation model here, as it does in rowInputs. Without either, the
    // list counts as closed.
    const bool listOpen = values.translationDemo ? values.translationDemo->isListOpen
                                                 : values.translation && values.translation->isListOpen();
    const QString identity = QStringLiteral("%1-%2").arg(values.isToneOpen).arg(listOpen);
    // The tone menu and the target list share one fade. Combining both flags makes opening,
    // closing or switching between them restart it, while other updates leave it alone.
    if (identity != areaIdentity_) {
        areaIdentity_ = identity;
        areaSince_ = animate ? t : -1e9;
    }
    v_ = std::move(values);
    // A press stays on its control while the strip changes under it (an animation, a hover that opens
    // it out): the release finds that control again.
    hovered_.reset();
    update();
    updateFrames();
    updateAccessible();
    noteOutline();
}

QPainterPath NotchPillStrip::shownOutline() const { return shownGeometry().pill().path(QRectF(rect())); }

// The widget's size takes part in the comparison because the pill is centred in the widget: the
// same pill lies elsewhere after a resize. Frames in which neither changed emit nothing.
void NotchPillStrip::noteOutline() {
    const NotchPill pill = shownGeometry().pill();
    if (lastOutline_ == pill && lastOutlineSize_ == size()) return;
    // Both are stored before the signal goes out, so a slot that leads back here with the same
    // outline does not emit again.
    lastOutline_ = pill;
    lastOutlineSize_ = size();
    emit outlineChanged();
}

void NotchPillStrip::updateAccessible() {
    using E = ui::AccessibleElement;
    // Where everything comes to rest: a change of size springs over many frames, and the stand-ins,
    // placed once, would otherwise keep the size of the pill the change started from.
    const Layout l = layout(v_.geometry);
    std::vector<E> elements;
    if (l.showsLine && !l.lineText.isEmpty()) elements.push_back(E::text(l.lineText, l.lineRect));
    if (l.area == NotchRow::Area::translationTargets)
        elements.push_back(E::text(QStringLiteral("Translate into"), QRectF(l.targetsCaptionX, l.areaRect.top(), 200, 20)));
    if (l.area == NotchRow::Area::caption && !l.caption.isEmpty()) elements.push_back(E::text(l.caption, l.captionRect));
    for (const Item& it : l.items) {
        if (it.label.isEmpty()) continue;
        elements.push_back(it.action ? E::button(it.label, it.rect, it.action, it.enabled) : E::text(it.label, it.rect));
        // This reaches the element just added, so it has to follow the push directly.
        elements.back().value = it.value;
    }
    overlay_.set(std::move(elements));
}

// Blends from the start to the target by the time since the change: a 0.22 s ease with reduced
// motion, otherwise a spring. The spring's small overshoot is cut off by returning the target as
// soon as k reaches 1, after about 0.32 s, so the strip never grows past its final size.
NotchGeometry NotchPillStrip::shownGeometry() const {
    const double t = now() - geometrySince_;
    const double k = reduceMotion_ ? easeOut(t / 0.22) : spring(t, 0.42, 0.84);
    if (k >= 1) return to_;
    return mix(from_, to_, k);
}

// Collects what the row rules need. The height and line position come from the target geometry,
// not the moving one, so the choice of controls is settled at once while their places still
// animate.
NotchRow::Inputs NotchPillStrip::rowInputs() const {
    NotchRow::Inputs in;
    in.state = v_.state;
    in.height = v_.geometry.height;
    in.lineY = v_.geometry.lineY;
    in.isToneOpen = v_.isToneOpen;
    in.isMicOpen = v_.isMicOpen;
    // A demo always brings the translation chip with it, and on the next line it can also hide the
    // tone chip.
    in.showsTranslation = v_.showsTranslation || v_.translationDemo.has_value();
    in.showsToneChip = v_.showsTone && (!v_.translationDemo || v_.translationDemo->showsTone);
    in.showsMic = v_.showsMic;
    in.microphones = int(v_.microphones.size());
    in.hasMicList = bool(v_.onMicList);
    in.canRetry = bool(v_.onRetry);
    in.slowAnswerNotice = v_.slowAnswerNotice;
    in.failureMessage = v_.failureMessage;
    in.learnedNotice = v_.learnedNotice;
    in.copiedIntoTerminal = v_.copiedIntoTerminal;
    // With a demo present the translation model is not asked at all, so a demo's chip, tag and
    // lines never mix with real ones.
    if (const auto& demo = v_.translationDemo) {
        in.hasChip = true;
        in.hasLiveTag = demo->liveTag.has_value();
        in.isListOpen = demo->isListOpen;
        in.waitingLine = demo->waitingLine;
        in.landedLine = demo->landedLine;
    } else if (auto* t = v_.translation) {
        in.hasChip = t->chip().has_value();
        in.hasLiveTag = t->liveTagText().has_value();
        in.isListOpen = t->isListOpen();
        in.waitingLine = t->waitingText();
        in.landedLine = t->landedText();
    }
    if (auto* l = v_.spokenLanguages) {
        in.hasLanguageNotice = l->hasNotice();
        in.suggestionPending = l->noticeActionTitle().has_value();
    }
    return in;
}

NotchPillStrip::Layout NotchPillStrip::layout() const { return layout(shownGeometry()); }

NotchPillStrip::Layout NotchPillStrip::layout(const NotchGeometry& geometry) const {
    const NotchTextWidths widths(measurer_);
    const NotchRow::Inputs in = rowInputs();
    Layout l;
    l.g = geometry;
    const NotchGeometry& g = l.g;
    const qreal centre = width() / 2.0;
    // Negative sizes become 0. The body hangs from the widget's top edge and is centred, then
    // moved by the shift.
    l.body = QRectF(centre + g.shift - std::max<qreal>(0, g.width) / 2, 0, std::max<qreal>(0, g.width),
                    std::max<qreal>(0, g.height));
    const QRectF& b = l.body;

    l.showsLine = NotchRow::showsLine(in);
    if (l.showsLine) {
        if (NotchRow::showsTopRowAboveLine(in)) {
            l.showsTopRow = true;
            placeRow(l, in, widths, NotchRow::leftGroup(in), NotchRow::rightGroup(in));
        }
        placeLine(l, in);
        // A line and an open area exclude each other: returning here leaves the area at none, with
        // its rectangle empty.
        return l;
    }

    l.showsTopRow = true;
    placeRow(l, in, widths, NotchRow::leftGroup(in), NotchRow::rightGroup(in));
    l.area = NotchRow::expandedArea(in);
    // Row controls are 24 high and centred on rowY, so rowY - 12 is their top and the area begins
    // 46 below that. With rowY at 22 it starts at 56.
    const qreal areaTop = b.top() + g.rowY - 12 + 46;
    switch (l.area) {
    case NotchRow::Area::microphoneList: placeMicrophoneList(l, areaTop); break;
    case NotchRow::Area::translationTargets:
    case NotchRow::Area::toneChips: placePills(l, widths, areaTop); break;
    case NotchRow::Area::caption:
        l.caption = NotchRow::noticeText(in).value_or(QString());
        // While the strip is still narrow the insets can exceed its width, so the caption's width
        // is held at 0 or more.
        l.captionRect = QRectF(b.left() + g.leading, areaTop, std::max<qreal>(0, b.width() - g.leading - g.trailing), 20);
        break;
    case NotchRow::Area::none: break;
    }
    return l;
}

// Makes one row control with its size, label and action, placed at the origin; placeRow moves it
// afterwards, since positions depend on the width of the whole group. The actions are copied out
// of the layout and may run later, so they hold a guarded pointer and check it before use.
NotchPillStrip::Item NotchPillStrip::rowItem(C c, const NotchTextWidths& widths) const {
    QPointer<NotchPillStrip> self(const_cast<NotchPillStrip*>(this));
    const auto chipText = [&]() -> QString {
        if (v_.translationDemo) return v_.translationDemo->chipText;
        if (v_.translation)
            if (const auto chip = v_.translation->chip()) return chip->text;
        return {};
    };
    const auto chipIsOn = [&] {
        if (v_.translationDemo) return v_.translationDemo->chipIsOn;
        const auto chip = v_.translation ? v_.translation->chip() : std::nullopt;
        return chip && chip->isOn;
    };
    const auto liveTag = [&]() -> QString {
        if (v_.translationDemo) return v_.translationDemo->liveTag.value_or(QString());
        return v_.translation ? v_.translation->liveTagText().value_or(QString()) : QString();
    };
    Item it{c, {}, {}, {}, true, true, std::nullopt, std::nullopt};
    QSizeF size(24, 24);
    switch (c) {
    case C::meter: size = {21, 16}; it.label = QStringLiteral("Listening"); it.enabled = false; break;
    case C::micSplit: size = {24, 24}; it.label = QStringLiteral("Start dictation"); it.action = v_.onMic; break;
    case C::micButton:
        it.label = QStringLiteral("Start dictation");
        it.action = v_.onMic;
        it.enabled = bool(v_.onMic);
        break;
    case C::optimise: it.label = QStringLiteral("Optimize"); it.action = v_.onOptimise; it.enabled = bool(v_.onOptimise); break;
    case C::silentMark: size = {17.3195, 13.2}; it.label = QStringLiteral("Orvelle"); it.enabled = false; break;
    case C::liveTag: {
        const QString text = liveTag();
        // The tag's width follows its text, so a changing text moves its neighbours at the next
        // layout.
        size = {widths.notchActionPillWidth(text), 22};
        it.label = text;
        it.enabled = false;
        break;
    }
    case C::useIt: it.label = QStringLiteral("Use it"); it.action = v_.onComplete; it.enabled = bool(v_.onComplete); break;
    case C::discard: it.label = QStringLiteral("Discard"); it.action = v_.onDiscard; it.enabled = bool(v_.onDiscard); break;
    case C::undo: it.label = QStringLiteral("Undo the rewrite"); it.action = v_.onUndo; it.enabled = bool(v_.onUndo); break;
    case C::undoLearned:
        it.label = QStringLiteral("Undo, remove the word from your dictionary");
        it.action = v_.onUndoLearned;
        it.enabled = bool(v_.onUndoLearned);
        break;
    case C::translationChip:
        // The 50 points around the text are the ones paintTranslationChip uses: 11 before the
        // symbol, 13 for it and 5 after it, then 4 after the text, 8 for the chevron and 9 to the
        // edge. Change both together.
        size = {widths.notchChipTextWidth(chipText()) + 50, 24};
        it.label = QStringLiteral("Translate what you say");
        it.value = chipIsOn() ? chipText() : QStringLiteral("Off");
        it.action = [self] {
            // In a demo the chip looks alive but a click does nothing.
            if (!self || self->v_.translationDemo || !self->v_.translation) return;
            // The tone menu is dismissed before the list is toggled, so the two are not open side
            // by side. The callback may destroy the strip, hence the second check of self on the
            // next line.
            if (self->v_.isToneOpen && self->v_.onToneDismiss) self->v_.onToneDismiss();
            if (self) self->v_.translation->setListOpen(!self->v_.translation->isListOpen());
        };
        break;
    case C::toneChip:
        // The extra 32 are 11 before the name, then 4, 8 for the chevron and 9 to the edge, as
        // paintToneChip draws them.
        size = {widths.notchToneChipWidth(v_.toneName) + 32, 24};
        it.label = QStringLiteral("Tone");
        it.value = v_.toneName.value_or(QStringLiteral("not set"));
        it.enabled = bool(v_.onTone);
        it.action = [self] {
            if (!self) return;
            // The mirror image of the translation chip: the target list closes first, then the
            // tone callback runs if the strip still exists.
            if (self->v_.translation && self->v_.translation->isListOpen()) self->v_.translation->setListOpen(false);
            if (self && self->v_.onTone) self->v_.onTone();
        };
        break;
    default: break;
    }
    it.rect = QRectF(QPointF(0, 0), size);
    return it;
}

// Works in two passes. The widths of both groups are summed first, because the left group may have
// to end at the cut-out and the right group ends at the trailing inset; only then do the items get
// their positions.
void NotchPillStrip::placeRow(Layout& l, const NotchRow::Inputs& in, const NotchTextWidths& widths,
                                 const std::vector<C>& left, const std::vector<C>& right) const {
    const NotchGeometry& g = l.g;
    const QRectF& b = l.body;
    const bool speaking = NotchStates::isSpeaking(v_.state);
    const qreal cy = b.top() + g.rowY;
    std::vector<Item> leftItems, rightItems;
    qreal leftWidth = 0, rightWidth = 0;
    for (const C c : left) {
        leftItems.push_back(rowItem(c, widths));
        // The microphone control is made of two items with the same control value: the round
        // button and, directly beside it, a 21 point part for the list. Their round flag tells
        // them apart when they are painted.
        if (c == C::micSplit) leftItems.push_back(Item{C::micSplit, QRectF(0, 0, 21, 24), v_.isMicOpen ? QStringLiteral("Close the microphone list") : QStringLiteral("Choose a microphone"), v_.onMicList, true, false, std::nullopt, std::nullopt});
    }
    for (const C c : right) rightItems.push_back(rowItem(c, widths));
    for (std::size_t i = 0; i < leftItems.size(); ++i) {
        const bool splitJoin = i > 0 && leftItems[i].control == C::micSplit && leftItems[i - 1].control == C::micSplit;
        // Items on the left are 8 apart, except that the two microphone parts touch. Split parts
        // of 24 and 21 followed by a 24 point button take 24 + 21 + 8 + 24 = 77. The right group
        // uses gaps of 6.
        leftWidth += leftItems[i].rect.width() + (i > 0 && !splitJoin ? 8 : 0);
    }
    for (std::size_t i = 0; i < rightItems.size(); ++i) rightWidth += rightItems[i].rect.width() + (i > 0 ? 6 : 0);

    qreal x;
    const qreal u = v_.cutoutWidth;
    if (u <= 0) {
        x = b.left() + (speaking ? 18 : g.leading);
    } else {
        const qreal side = std::max<qreal>(0, (b.width() - u) / 2);
        // The cut-out stays at the widget's centre while the body moves with the shift, so the
        // room to its left shrinks by the shift. With a body of 420, a cut-out of 200 and no shift
        // that room is 110; a 24 point control then starts at 76 and ends 10 short of the cut-out.
        const qreal leftBox = std::max<qreal>(0, side - g.shift);
        x = NotchRow::leftHugsCutout(in) ? b.left() + leftBox - 10 - leftWidth
                                             : b.left() + (speaking ? 18 : g.leading);
    }
    for (std::size_t i = 0; i < leftItems.size(); ++i) {
        Item& it = leftItems[i];
        const bool splitJoin = i > 0 && it.control == C::micSplit && leftItems[i - 1].control == C::micSplit;
        if (i > 0 && !splitJoin) x += 8;
        it.rect.moveTopLeft(QPointF(x, cy - it.rect.height() / 2));
        x += it.rect.width();
        if (it.control == C::micSplit) {
            // The capsule grows to cover both microphone parts. It stays null when there are none,
            // and then no capsule is painted.
            l.micCapsule = l.micCapsule.isNull() ? it.rect : l.micCapsule.united(it.rect);
            if (splitJoin) it.round = false;
        }
        l.items.push_back(it);
    }
    // Right-aligned: the group starts its full width before the trailing inset, so its last item
    // ends exactly there.
    x = b.right() - g.trailing - rightWidth;
    for (std::size_t i = 0; i < rightItems.size(); ++i) {
        Item& it = rightItems[i];
        if (i > 0) x += 6;
        it.rect.moveTopLeft(QPointF(x, cy - it.rect.height() / 2));
        x += it.rect.width();
        l.items.push_back(it);
    }
}

void NotchPillStrip::placeLine(Layout& l, const NotchRow::Inputs& in) const {
    const NotchGeometry& g = l.g;
    const QRectF& b = l.body;
    QPointer<NotchPillStrip> self(const_cast<NotchPillStrip*>(this));
    l.lineText = NotchRow::noticeText(in).value_or(QString());
    // Only a learned word with a suggested language gets the taller line of 24 points, which
    // matches the height of its button; other lines are 20.
    l.languageLine = v_.state == S::learnedWord && in.suggestionPending;
    l.lineRect = QRectF(b.left(), b.top() + g.lineY, b.width(), l.languageLine ? 24 : 20);
    for (const C c : NotchRow::lineControls(in)) {
        if (c == C::addLanguage) {
            // The button is 55 wide and ends 10 points from the right edge. That width also
            // matters to paintAddLanguage, which tells this button from the small plus by it.
            Item it{c, QRectF(b.right() - 10 - 55, l.lineRect.top(), 55, 24), QStringLiteral("Add to your languages"),
                    [self] {
                        if (self && self->v_.spokenLanguages) self->v_.spokenLanguages->openPickerForSuggestion();
                    },
                    true, true, std::nullopt, std::nullopt};
            l.items.push_back(it);
        } else if (c == C::retry) {
            // The whole line of a failure is its retry control.
            l.items.push_back(Item{c, l.lineRect, QStringLiteral("Try again"), v_.onRetry, true, false, std::nullopt,
                                   std::nullopt});
        }
    }
}

void NotchPillStrip::placeMicrophoneList(Layout& l, qreal areaTop) const {
    const QRectF& b = l.body;
    QPointer<NotchPillStrip> self(const_cast<NotchPillStrip*>(this));
    // Rows are 26 high. Three devices take 78 and four take 104; from five on the height stays at
    // 104 and the rest is reached by scrolling.
    const qreal height = v_.microphones.size() >= 5 ? 104 : 26 * qreal(v_.microphones.size());
    l.areaRect = QRectF(b.left(), areaTop, b.width(), height);
    // From five microphones the list scrolls inside 104 points.
    const qreal scroll = std::clamp<qreal>(micScroll_, 0, std::max<qreal>(0, 26 * qreal(v_.microphones.size()) - height));
    qreal y = areaTop - scroll;
    for (const auto& device : v_.microphones) {
        const bool inUse = v_.inUseMic && *v_.inUseMic == device.uid;
        Item it{C::micButton, QRectF(b.left(), y, b.width(), 26),
                inUse ? device.name + QStringLiteral(", in use") : QStringLiteral("Use ") + device.name,
                [self, device] {
                    // The device is captured by value, so the closure does not depend on the list
                    // it came from, which the next values replace.
                    if (self && self->v_.onPickMic) self->v_.onPickMic(device);
                },
                true, false, device, std::nullopt};
        // Rows wholly outside the visible part are not added, so they cannot be painted, clicked
        // or read out. A row that is partly visible is kept and clipped by paintRow.
        if (y + 26 > areaTop && y < areaTop + height) l.items.push_back(it);
        y += 26;
    }
}

// Lays out the choices of both the tone menu and the target list: gather the titles, measure them,
// then place them from the computed left end so that the group ends at the trailing inset.
void NotchPillStrip::placePills(Layout& l, const NotchTextWidths& widths, qreal areaTop) const {
    const NotchGeometry& g = l.g;
    const QRectF& b = l.body;
    QPointer<NotchPillStrip> self(const_cast<NotchPillStrip*>(this));
    struct Pill {
        QString title;
        bool chosen;
        std::function<void()> action;
    };
    std::vector<Pill> pills;
    bool addPill = false;
    if (l.area == NotchRow::Area::toneChips) {
        if (v_.demoTones) {
            // Choices of a demo carry an empty action, so they show a selection but do not react
            // to a click.
            for (const QString& name : *v_.demoTones) pills.push_back({name, v_.toneName && *v_.toneName == name, {}});
        } else if (auto* prefs = v_.settings) {
            for (const auto& tone : prefs->tones()) {
                // Only tones whose origin is preset, in any letter case, are offered here.
                if (tone.origin.toCaseFolded() != QStringLiteral("preset")) continue;
                pills.push_back({tone.name, prefs->isSelected(tone.name), [self, tone] {
                                     if (!self || !self->v_.settings) return;
                                     std::optional<QString> previous;
                                     // The name of the previous tone is taken before the selection
                                     // changes, since afterwards the model would report the new
                                     // one. Then come the tone callback and the pick callback,
                                     // each behind a fresh check, as any of them may destroy the
                                     // strip.
                                     if (const auto selected = self->v_.settings->selectedTone()) previous = selected->name;
                                     self->v_.settings->selectTone(tone);
                                     if (self && self->v_.onToneSelected) self->v_.onToneSelected(tone.name, previous);
                                     if (self && self->v_.onPick) self->v_.onPick();
                                 }});
            }
        }
    } else if (const auto& demo = v_.translationDemo) {
        for (const auto& item : demo->items) pills.push_back({item.name, item.id == demo->chosen, {}});
    } else if (auto* t = v_.translation) {
        const auto current = t->activeTarget();
        for (const auto& item : t->listItems()) {
            pills.push_back({item.name, item.id == current, [self, id = item.id] {
                                 if (self && self->v_.translation) self->v_.translation->pick(id);
                             }});
        }
        // The plus is offered only with four languages or fewer and not when the list serves a
        // selection. Demos and the tone menu do not reach this line, so they go without it.
        addPill = t->languages().size() <= 4 && !t->forSelection();
    }
    qreal total = 0;
    std::vector<qreal> pillWidths;
    for (const auto& pill : pills) {
        // A plain choice has 9 points on either side of its title. The chosen one has 22.4 on the
        // right: 3 of gap, the 14.4 check and 5 to the edge, as paintChoicePill draws it.
        const qreal w = widths.measure(pill.title, NotchTextWidths::medium(10.5)) + 9 + (pill.chosen ? 22.4 : 9);
        pillWidths.push_back(w);
        total += w;
    }
    // The count is made signed before 1 is taken off; with no choices the unsigned size would wrap
    // to a huge number. Widths of 50, 60 and 70 give 180 + 12, and the plus would add another 26.
    total += 6 * qreal(std::max<qsizetype>(0, qsizetype(pills.size()) - 1));
    if (addPill) total += 6 + 20;
    qreal x = b.right() - g.trailing - total;
    if (l.area == NotchRow::Area::translationTargets) {
        const qreal captionWidth = widths.measure(QStringLiteral("Translate into"), NotchTextWidths::regular(10.5)) + 4;
        // The caption's box ends 6 points before the first choice, so it moves with the group's
        // width.
        l.targetsCaptionX = x - 6 - captionWidth;
    }
    l.areaRect = QRectF(b.left(), areaTop, b.width(), 20);
    for (std::size_t i = 0; i < pills.size(); ++i) {
        // Both kinds of choice use the tone chip's control value. The pill title is what marks
        // them as choices: paintItem, the staggered entrance and the press comparison all look at
        // it.
        Item it{C::toneChip, QRectF(x, areaTop, pillWidths[i], 20), pills[i].title, pills[i].action, true, true,
                std::nullopt, pills[i].title};
        // The suffix is read out, and paintChoicePill also recognises the chosen choice by it.
        // Changing the wording here needs the same change there.
        if (pills[i].chosen) it.label += QStringLiteral(", selected");
        it.device.reset();
        l.items.push_back(it);
        x += pillWidths[i] + 6;
    }
    if (addPill) {
        l.items.push_back(Item{C::addLanguage, QRectF(x, areaTop, 20, 20), QStringLiteral("Add a language to translate into"),
                               [self] {
                                   if (self && self->v_.translation) self->v_.translation->openPicker();
                               },
                               true, true, std::nullopt, std::nullopt});
    }
}

std::vector<NotchPillStrip::Item> NotchPillStrip::items() const { return layout().items; }

void NotchPillStrip::paintPill(QPainter& p, const NotchPill& pill) const {
    const QPainterPath path = pill.path(QRectF(rect()));
    p.fillPath(path, P::notchBlack);
    p.save();
    // The stroke is centred on the outline, so clipping to the path leaves only its inner half: a
    // tint half a point wide that does not spread beyond the pill.
    p.setClipPath(path);
    p.strokePath(path, QPen(P::notchEdgeTint, 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.restore();
}

// Draws the flare, the beam and the sparks along the lower edge, clipped to the pill. Opacity set
// on a painter replaces the previous one, so each step multiplies the overall fade in again.
void NotchPillStrip::paintEffects(QPainter& p, const NotchGeometry& g, double t) {
    // The same stamp serves both directions: the light rises for 0.3 s after the strip turns live
    // and falls for 0.3 s after it stops. Once it has fallen, nothing more is drawn.
    const double fade = liveShown_ ? easeOut(progress(t, liveSince_, 0, 0.3)) : 1 - easeOut(progress(t, liveSince_, 0, 0.3));
    if (fade <= 0) return;
    const bool speaking = NotchStates::isSpeaking(v_.state);
    // Outside speech, while the device is being switched, or with reduced motion the voice is not
    // consulted: the glow stays 0 and there are no waves.
    const bool frozen = !speaking || v_.isSwitchingDevice;
    double glow = 0;
    std::vector<NotchVoice::Wave> waves;
    if (!frozen && !reduceMotion_) {
        glow = voice_->glow();
        waves = voice_->snapshotWaves();
    }
    const QRectF body(width() / 2.0 + g.shift - g.width / 2, 0, g.width, g.height);
    p.save();
    p.setClipPath(g.pill().path(QRectF(rect())));
    p.setOpacity(fade);
    const qreal glowShift = v_.centresGlow ? 0 : g.shift;
    // The body's middle already contains the shift. Taking the shift off again puts the light at
    // the widget's centre; with centresGlow set it stays at the middle of the pill.
    const qreal anchorX = body.left() + g.width / 2 - glowShift;

    for (const auto& s : NotchEffects::flare(g.width, glow, waves, t)) {
        const QPointF c(anchorX, g.height - 3.5);
        // At least 1, because the scale below divides by it. The circle of diameter w is then
        // flattened to a height of 9, and its round gradient is flattened with it.
        const qreal w = std::max(1.0, s.width);
        p.save();
        p.translate(c);
        p.scale(1, 9 / w);
        QRadialGradient grad(QPointF(0, 0), w / 2);
        grad.setColorAt(0, ui::Theme::withOpacity(ui::Theme::notchGlowHot, 0.9));
        grad.setColorAt(0.52, ui::Theme::withOpacity(ui::Theme::accentBright, 0.35));
        grad.setColorAt(0.8, ui::Theme::withOpacity(ui::Theme::accentBright, 0));
        p.setOpacity(fade * s.opacity);
        p.setPen(Qt::NoPen);
        p.setBrush(grad);
        p.drawEllipse(QPointF(0, 0), w / 2, w / 2);
        p.restore();
    }
    for (const auto& s : NotchEffects::beam(g.width, glow, waves, t)) {
        const QRectF bar(anchorX - s.width / 2, g.height - 2.5 - 1.25, s.width, 2.5);
        QLinearGradient grad(bar.topLeft(), bar.topRight());
        grad.setColorAt(0, ui::Theme::withOpacity(ui::Theme::accentBright, 0));
        grad.setColorAt(0.24, ui::Theme::withOpacity(ui::Theme::accentBright, 0.45));
        grad.setColorAt(0.44, ui::Theme::withOpacity(ui::Theme::notchGlowPeach, 0.95));
        grad.setColorAt(0.5, ui::Theme::withOpacity(ui::Theme::notchGlowCore, 1));
        grad.setColorAt(0.56, ui::Theme::withOpacity(ui::Theme::notchGlowPeach, 0.95));
        grad.setColorAt(0.76, ui::Theme::withOpacity(ui::Theme::accentBright, 0.45));
        grad.setColorAt(1, ui::Theme::withOpacity(ui::Theme::accentBright, 0));
        p.setOpacity(fade * s.opacity);
        p.fillPath(ui::Drawing::capsule(bar), grad);
    }
    // Sparks fade out while transcribing and stand still outside speech.
    const double sparkFade = v_.state == S::transcribing ? 1 - easeOut(progress(t, stateSince_, 0, 0.3)) : 1;
    if (sparkFade > 0) {
        // Outside speech the sparks are computed for the moment the state began, so they hold one
        // pose however often the strip is repainted.
        const double sparkTime = speaking ? t : stateSince_;
        for (const auto& spark : NotchEffects::sparks) {
            const auto look = NotchEffects::sparkAt(spark, sparkTime, reduceMotion_);
            const qreal d = spark.size * look.scale;
            // Horizontal places are fractions of the width, so the sparks spread out as the strip
            // grows, while their height above the lower edge stays fixed.
            const QPointF centre(body.left() + spark.x * g.width, g.height - spark.y);
            p.setOpacity(fade * sparkFade * look.opacity);
            p.setPen(Qt::NoPen);
            QRadialGradient halo(centre, d / 2 + 2);
            halo.setColorAt(0, ui::Theme::withOpacity(ui::Theme::notchHalo, 0.95));
            halo.setColorAt(1, ui::Theme::withOpacity(ui::Theme::notchHalo, 0));
            p.setBrush(halo);
            p.drawEllipse(centre, d / 2 + 2, d / 2 + 2);
            p.setBrush(ui::Theme::notchSpark);
            p.drawEllipse(centre, d / 2, d / 2);
        }
    }
    p.restore();
}

QPainterPath NotchPillStrip::outline(const QPainterPath& path, const NotchPill& pill, qreal width) {
    // The glow's outlines change only with the strip's size and the half-point width: stroke them once.
    const auto key = std::make_tuple(pill.width, pill.height, pill.radius, pill.shift, qreal(this->width()), width);
    if (const auto it = outlines_.find(key); it != outlines_.end()) return it->second;
    // A size change brings new keys with nearly every frame. Emptying the whole cache past 64
    // entries keeps it bounded; the outlines still in use are stroked again when next needed.
    if (outlines_.size() > 64) outlines_.clear();
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return outlines_[key] = stroker.createStroke(path).simplified();
}

// Draws the lit edge with its glows and, while speech is running, passes the current level to the
// voice. paintEvent calls this after paintEffects, so within one paint the flare and beam use the
// glow from before this level was taken in.
void NotchPillStrip::paintLitEdge(QPainter& p, const NotchPill& pill, double t) {
    const double fade = liveShown_ ? easeOut(progress(t, liveSince_, 0, 0.3)) : 1 - easeOut(progress(t, liveSince_, 0, 0.3));
    if (fade <= 0) return;
    const bool frozen = !NotchStates::isSpeaking(v_.state) || v_.isSwitchingDevice;
    double glow = 0;
    if (!frozen && !reduceMotion_) {
        voice_->ingest(v_.level, t);
        glow = voice_->glow();
    }
    const auto edge = NotchEffects::litEdge(glow);
    const QPainterPath path = pill.path(QRectF(rect()));
    const auto gradient = [&](double strength, QColor colour) {
        // The gradient runs from the top to the pill's lower edge, clear at the top and full at
        // the bottom. Its length is at least 1, so a strip of no height still has a valid
        // gradient.
        QLinearGradient g(QPointF(0, 0), QPointF(0, std::max<qreal>(1, pill.height)));
        g.setColorAt(0, alpha(colour, 0));
        g.setColorAt(0.28, alpha(colour, 0.12 * strength));
        g.setColorAt(0.66, alpha(colour, 0.6 * strength));
        g.setColorAt(1, alpha(colour, strength));
        return g;
    };
    p.save();
    p.setOpacity(fade * edge.opacity);
    // Three soft glows, each wider and fainter, then the edge itself.
    const struct {
        QColor colour;
        double opacity, radius, dy;
    } shadows[] = {{ui::Theme::notchShadowNear, 0.85, edge.shadowRadius[0], 0},
                   {ui::Theme::notchShadowMid, 0.62, edge.shadowRadius[1], 1},
                   {ui::Theme::notchShadowFar, 0.42, edge.shadowRadius[2], 2}};
    // Drawn from the farthest glow to the nearest, so the nearer ones lie on top.
    for (int i = 2; i >= 0; --i) {
        const auto& s = shadows[i];
        p.save();
        p.translate(0, s.dy);
        // Rounding the width to half points lets small changes of the glow reuse a cached outline:
        // radii of 5 and 5.1 give 8.5 and 8.64, and both use 8.5.
        p.fillPath(outline(path, pill, std::round((1.5 + s.radius * 1.4) * 2) / 2), gradient(s.opacity * 0.35, s.colour));
        p.restore();
    }
    p.strokePath(path, QPen(QBrush(gradient(1, ui::Theme::notchEdgeStroke)), 1.5, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    p.restore();
}

namespace {

// A round button of the row: a filled disc with a white symbol or picture.
void paintNotchDisc(QPainter& p, const QRectF& r, const QColor& fill, const QString& glyph, qreal size, bool picture,
                    QFont::Weight w) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawEllipse(r);
    // A picture is drawn at the size given, while a symbol's size is first converted to the side
    // of its box.
    const qreal side = picture ? size : ui::Glyphs::symbolSide(size) * 0.8;
    ui::Glyphs::paint(p, glyph, QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white, w);
}

void paintNotchChevron(QPainter& p, QRectF box, bool open) {
    p.save();
    p.translate(box.center());
    if (open) p.rotate(180);
    // The colour comes from the painter's current pen, so callers must set the pen before this
    // call. Only the centre of the box is used.
    ui::Glyphs::paint(p, QStringLiteral("chevron.down"), QRectF(-4, -4, 8, 8), p.pen().color(), QFont::Bold);
    p.restore();
}

// The frosted capsule of the translation and tone chips.
void paintNotchGlass(QPainter& p, const QRectF& r, bool active) {
    const QPainterPath capsule = ui::Drawing::capsule(r);
    p.fillPath(capsule, alpha(Qt::white, active ? 0.19 : 0.12));
    QLinearGradient border(r.topLeft(), r.bottomLeft());
    border.setColorAt(0, alpha(Qt::white, 0.3));
    border.setColorAt(0.5, alpha(Qt::white, 0.05));
    border.setColorAt(1, alpha(Qt::white, 0.12));
    p.strokePath(ui::Drawing::capsule(ui::Drawing::strokeInset(r, 0.6)), QPen(QBrush(border), 0.6));
}

}  // namespace

void NotchPillStrip::paintItem(QPainter& p, const Item& it, double t) const {
    const QRectF& r = it.rect;
    switch (it.control) {
    case C::meter: paintMeter(p, r, t); break;
    case C::micSplit:
        // Tells the two microphone parts apart: the round one shows the microphone, the other the
        // chevron of the list.
        if (it.round) {
            paintNotchDisc(p, r, P::notchOrange, QStringLiteral("NotchMic"), 11.5, true, QFont::Normal);
        } else {
            p.setPen(Qt::white);
            paintNotchChevron(p, QRectF(r.left() + 4, r.top(), 8, r.height()), v_.isMicOpen);
        }
        break;
    case C::micButton:
        // The microphone control value serves both the row's button and the entries of the list.
        // An entry carries a device, the button does not.
        if (it.device) {
            paintMicrophoneRow(p, it);
        } else {
            paintNotchDisc(p, r, P::notchOrange, QStringLiteral("NotchMic"), 13.5, true, QFont::Normal);
        }
        break;
    case C::optimise: paintNotchDisc(p, r, P::notchFaintFill, QStringLiteral("NotchMagicGlyph"), 13.5, true, QFont::Normal); break;
    case C::silentMark: ui::Glyphs::paint(p, QStringLiteral("NotchSilentMark"), r, alpha(Qt::white, 0.9)); break;
    case C::liveTag: {
        p.fillPath(ui::Drawing::capsule(r), alpha(P::notchOrange, 0.22));
        p.setFont(NotchTextWidths::medium(12));
        p.setPen(P::notchOrangeLight);
        p.drawText(r, Qt::AlignCenter, it.label);
        break;
    }
    case C::useIt: paintNotchDisc(p, r, P::notchOrange, QStringLiteral("checkmark"), 11, false, QFont::Bold); break;
    case C::discard: paintNotchDisc(p, r, P::notchFaintFill, QStringLiteral("xmark"), 9.5, false, QFont::Bold); break;
    case C::undo:
    case C::undoLearned: paintNotchDisc(p, r, P::notchFaintFill, QStringLiteral("NotchUndo"), 13.1, true, QFont::Normal); break;
    case C::translationChip: paintTranslationChip(p, r); break;
    case C::toneChip:
        if (it.pill) {
            paintChoicePill(p, it);
        } else {
            paintToneChip(p, r);
        }
        break;
    case C::addLanguage: paintAddLanguage(p, r); break;
    case C::retry: break;  // the failure line itself
    }
}

void NotchPillStrip::paintMeter(QPainter& p, const QRectF& r, double t) const {
    const bool paused = reduceMotion_ || v_.isSwitchingDevice;
    // When paused, the bars are computed for the moment the state began and so stop swaying. The
    // level is still passed in.
    const double bt = paused ? stateSince_ : t;
    for (int i = 0; i < 4; ++i) {
        const double h = NotchEffects::barHeight(i, bt, v_.level, reduceMotion_);
        // Four bars, each 3 wide and starting every 6 points, end at 18 + 3 = 21, the width
        // rowItem gives the meter.
        const QRectF bar(r.left() + i * 6, r.center().y() - h / 2, 3, h);
        QLinearGradient grad(bar.topLeft(), bar.bottomLeft());
        grad.setColorAt(0, Qt::white);
        grad.setColorAt(1, alpha(Qt::white, 0.84));
        p.fillPath(ui::Drawing::continuousRect(bar.adjusted(-1, -1, 1, 1), 2.5), alpha(Qt::white, 0.12));
        p.fillPath(ui::Drawing::continuousRect(bar, 1.5), grad);
    }
}

void NotchPillStrip::paintMicrophoneRow(QPainter& p, const Item& it) const {
    const QRectF& r = it.rect;
    // Reads the device without a check, so it must only be called for items that carry one;
    // paintItem makes sure of that.
    const bool inUse = v_.inUseMic && *v_.inUseMic == it.device->uid;
    if (hoveredMic_ && *hoveredMic_ == it.device->uid) p.fillRect(r, alpha(Qt::white, 0.1));
    QFont f = ui::Font::system(12.5, inUse ? QFont::DemiBold : QFont::Normal);
    p.setFont(f);
    p.setPen(inUse ? QColor(Qt::white) : P::notchCaptionTint);
    // 10 points stay free on either side, and 16 more on the right for the check of the device in
    // use. Names that do not fit are elided.
    const QRectF text = r.adjusted(10, 0, -(10 + (inUse ? 16 : 0)), 0);
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(it.device->name, Qt::ElideRight, text.width()));
    if (inUse) {
        const qreal side = ui::Glyphs::symbolSide(10);
        ui::Glyphs::paint(p, QStringLiteral("checkmark"), QRectF(r.right() - 10 - side, r.center().y() - side / 2, side, side),
                      P::notchOrange, QFont::Bold);
    }
}

void NotchPillStrip::paintTranslationChip(QPainter& p, const QRectF& r) const {
    bool isOn = false;
    QString text;
    if (v_.translationDemo) {
        isOn = v_.translationDemo->chipIsOn;
        text = v_.translationDemo->chipText;
    } else if (v_.translation) {
        if (const auto chip = v_.translation->chip()) {
            isOn = chip->isOn;
            text = chip->text;
        }
    }
    // The list can be flagged open in a state whose rules do not show it. Asking both keeps the
    // chevron and the brighter glass in step with what is visible.
    const bool listShown = rowInputs().isListOpen && NotchRow::listOpen(rowInputs());
    paintNotchGlass(p, r, isOn || listShown);
    const QColor ink = isOn ? P::notchOrangeLight : QColor(Qt::white);
    const qreal symbol = ui::Glyphs::symbolSide(11) * 0.85;
    ui::Glyphs::paint(p, QStringLiteral("translate"), QRectF(r.left() + 11, r.center().y() - symbol / 2, 13, symbol), ink, QFont::DemiBold);
    p.setFont(NotchTextWidths::medium(12.5));
    p.setPen(ink);
    // The text starts after 11 + 13 + 5 = 29 points and gets the width that rowItem measured for
    // it, the chip less 50.
    p.drawText(QRectF(r.left() + 11 + 13 + 5, r.top(), r.width() - 50, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    paintNotchChevron(p, QRectF(r.right() - 9 - 8, r.top(), 8, r.height()), listShown);
}

// A choice pill of the open tone menu or target list.
void NotchPillStrip::paintChoicePill(QPainter& p, const Item& it) const {
    const QRectF& r = it.rect;
    const bool chosen = it.label.endsWith(QStringLiteral(", selected"));
    if (chosen) p.fillPath(ui::Drawing::capsule(r), alpha(P::notchOrange, 0.16));
    else p.strokePath(ui::Drawing::capsule(ui::Drawing::strokeInset(r, 1)), QPen(ui::Theme::withOpacity(ui::Theme::notchFaint, 0.18), 1));
    p.setFont(NotchTextWidths::medium(10.5));
    p.setPen(Qt::white);
    p.drawText(QRectF(r.left() + 9, r.top(), r.width(), r.height()), Qt::AlignVCenter | Qt::AlignLeft, *it.pill);
    if (chosen)
        ui::Glyphs::paint(p, QStringLiteral("ToneMenuCheck"), QRectF(r.right() - 5 - 14.4, r.center().y() - 7.2, 14.4, 14.4),
                      P::notchOrangeLight, QFont::Bold);
}

void NotchPillStrip::paintToneChip(QPainter& p, const QRectF& r) const {
    paintNotchGlass(p, r, v_.isToneOpen);
    p.setFont(NotchTextWidths::medium(12.5));
    p.setPen(Qt::white);
    const QRectF text(r.left() + 11, r.top(), r.width() - 32, r.height());
    // Half a point of slack stops rounding from eliding a name that was measured to fit. An unset
    // tone shows the word Tone, while its accessible value says that none is set.
    p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(p.font()).elidedText(v_.toneName.value_or(QStringLiteral("Tone")), Qt::ElideRight, text.width() + 0.5));
    paintNotchChevron(p, QRectF(r.right() - 9 - 8, r.top(), 8, r.height()), v_.isToneOpen);
}

void NotchPillStrip::paintAddLanguage(QPainter& p, const QRectF& r) const {
    // Two looks share this control: the 55 point button of the language line, which takes its
    // title from the model, and the 20 point plus at the end of the target list.
    if (r.width() > 30) {
        p.fillPath(ui::Drawing::capsule(r), P::notchFaintFill);
        p.setFont(NotchTextWidths::medium(12.5));
        p.setPen(Qt::white);
        const auto title = v_.spokenLanguages ? v_.spokenLanguages->noticeActionTitle() : std::nullopt;
        p.drawText(r, Qt::AlignCenter, title.value_or(QString()));
    } else {
        p.setPen(QPen(ui::Theme::withOpacity(ui::Theme::notchFaint, 0.18), 1));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        const qreal side = ui::Glyphs::symbolSide(9) * 0.8;
        ui::Glyphs::paint(p, QStringLiteral("plus"), QRectF(r.center() - QPointF(side / 2, side / 2), QSizeF(side, side)), Qt::white, QFont::Bold);
    }
}

void NotchPillStrip::paintLine(QPainter& p, const Layout& l, double t) const {
    // The line waits 0.12 s after the state changes and then fades in over 0.22 s. With reduced
    // motion it is there at once.
    const double fade = reduceMotion_ ? 1 : easeOut(progress(t, stateSince_, 0.12, 0.22));
    p.save();
    p.setOpacity(fade);
    const QFont font = NotchTextWidths::regular(12);
    p.setFont(font);
    p.setPen(P::notchCream);
    const QFontMetricsF fm(font);
    if (l.languageLine) {
        // Language text is left-aligned, and its width leaves room for the 55 point button and the
        // space around it. This kind of line has no icon, so it returns early, after restoring the
        // painter.
        const QRectF text(l.lineRect.left() + 10, l.lineRect.top(), l.lineRect.width() - 20 - 55 - 40, 24);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, l.lineText);
        p.restore();
        return;
    }
    const qreal textWidth = std::ceil(fm.horizontalAdvance(l.lineText));
    // Icon, gap and text are centred as one block. A text of 100 in a line centred at 284 makes
    // 128 in total, so the icon starts at 220 and the text at 248.
    const qreal total = 20 + 8 + textWidth;
    const qreal x = l.lineRect.center().x() - total / 2;
    const QRectF icon(x, l.lineRect.top(), 20, 20);
    switch (NotchRow::stateIcon(v_.state)) {
    case NotchRow::Icon::spinner: {
        p.save();
        p.translate(icon.center());
        p.rotate(NotchEffects::spinnerAngle(t - stateSince_));
        QPen pen(Qt::white, 1.6, Qt::CustomDashLine, Qt::RoundCap, Qt::MiterJoin);
        // Qt measures dashes in pen widths. Dividing by the pen's 1.6 gives dashes of 2.4 points
        // and gaps of 3.1.
        pen.setDashPattern({2.4 / 1.6, 3.1 / 1.6});
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // Half the pen is taken off the radius, so the ring's outer edge is at 8.
        p.drawEllipse(QPointF(0, 0), 8 - 0.8, 8 - 0.8);
        p.restore();
        break;
    }
    case NotchRow::Icon::breathingGlyph: {
        double opacity = 1;
        if (!reduceMotion_) {
            // The phase runs from 0 to 2 in 1.24 s, and its second half is mirrored. Opacity falls
            // from 1 to 0.6 in 0.62 s and rises again with no jump where the cycle repeats.
            const double phase = std::fmod(std::max(0.0, t - stateSince_) / 0.62, 2.0);
            opacity = 1 - 0.4 * easeInOut(phase < 1 ? phase : 2 - phase);
        }
        p.save();
        p.setOpacity(fade * opacity);
        ui::Glyphs::paint(p, QStringLiteral("NotchMagicGlyph"), QRectF(icon.center() - QPointF(7, 7), QSizeF(14, 14)), Qt::white);
        p.restore();
        break;
    }
    case NotchRow::Icon::warning:
        ui::Glyphs::paint(p, QStringLiteral("NotchWarning"), QRectF(icon.center() - QPointF(8, 8), QSizeF(16, 16)), Qt::white);
        break;
    case NotchRow::Icon::successCheck: {
        const double since = t - stateSince_;
        // The three parts overlap: the mark springs up from 0.72 of its size, the ring closes
        // within 0.42 s, and the tick is drawn from 0.26 s to 0.56 s.
        const double pop = reduceMotion_ ? 1 : 0.72 + 0.28 * spring(since, 0.42, 0.7);
        const double ring = reduceMotion_ ? 1 : easeOut(since / 0.42);
        const double tick = reduceMotion_ ? 1 : easeOut((since - 0.26) / 0.3);
        const qreal size = 16;
        p.save();
        p.translate(icon.center());
        p.scale(pop, pop);
        p.translate(-size / 2, -size / 2);
        QPainterPath circle;
        circle.arcMoveTo(QRectF(0.75, 0.75, size - 1.5, size - 1.5), 90);
        // Starts at twelve o'clock; the negative sweep runs clockwise.
        circle.arcTo(QRectF(0.75, 0.75, size - 1.5, size - 1.5), 90, -360 * ring);
        p.strokePath(circle, QPen(ui::Theme::notchConnected, 1.5, Qt::SolidLine, Qt::RoundCap));
        if (tick > 0) {
            QPainterPath mark;
            const QPointF a(0.30 * size, 0.52 * size), b(0.45 * size, 0.66 * size), c(0.71 * size, 0.38 * size);
            const double l1 = QLineF(a, b).length(), l2 = QLineF(b, c).length();
            const double drawn = tick * (l1 + l2);
            mark.moveTo(a);
            // The tick is drawn by length, so the pen keeps an even pace across both strokes:
            // first part of the short one, then all of it and part of the long one.
            if (drawn <= l1) mark.lineTo(a + (b - a) * (drawn / l1));
            else {
                mark.lineTo(b);
                mark.lineTo(b + (c - b) * ((drawn - l1) / l2));
            }
            p.strokePath(mark, QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        }
        p.restore();
        break;
    }
    }
    p.drawText(QRectF(x + 28, l.lineRect.top(), textWidth + 1, 20), Qt::AlignVCenter | Qt::AlignLeft, l.lineText);
    p.restore();
}

// Draws the controls, the open area and the line on top of the pill. Three stamps-based fades are
// combined here: one for the state's controls, one for the area, and a delayed one for each choice
// in the area.
void NotchPillStrip::paintRow(QPainter& p, const Layout& l, double t) const {
    const NotchPill clip{l.g.width, l.g.height, l.g.radius, l.g.shift};
    p.save();
    // The row only reaches past the outline while the strip changes size; clipping costs a mask per frame.
    if (l.g != to_) p.setClipPath(clip.path(QRectF(rect())));
    const double appear = reduceMotion_ ? 1 : easeOut(progress(t, stateSince_, 0.05, 0.2));
    if (!l.micCapsule.isNull()) {
        p.setOpacity(appear);
        p.fillPath(ui::Drawing::capsule(l.micCapsule), P::notchFaintFill);
    }
    const double areaFade = reduceMotion_ ? 1 : easeOut(progress(t, areaSince_, 0.12, 0.22));
    if (l.area == NotchRow::Area::translationTargets) {
        p.setOpacity(areaFade);
        p.setFont(NotchTextWidths::regular(10.5));
        p.setPen(alpha(Qt::white, 0.55));
        p.drawText(QRectF(l.targetsCaptionX, l.areaRect.top(), 200, 20), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Translate into"));
    }
    if (l.area == NotchRow::Area::caption && !l.caption.isEmpty()) {
        p.setOpacity(areaFade);
        QFont f = NotchTextWidths::regular(11);
        const qreal natural = QFontMetricsF(f).horizontalAdvance(l.caption);
        // A caption that is too long shrinks first, to no less than 0.85 of its size, and is
        // elided after that. The pixel size is cut to a whole number: 200 points of room for 210
        // of text give 10.47, so 10.
        if (natural > l.captionRect.width() && natural > 0) f.setPixelSize(std::max(1, int(11 * std::max(0.85, l.captionRect.width() / natural))));
        p.setFont(f);
        p.setPen(P::notchCaptionTint);
        p.drawText(l.captionRect, Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(f).elidedText(l.caption, Qt::ElideRight, l.captionRect.width()));
    }
    int pillIndex = 0;
    for (std::size_t i = 0; i < l.items.size(); ++i) {
        const Item& it = l.items[i];
        // An item belongs to the area if its centre lies in it. With no list or menu open the
        // rectangle is empty and contains nothing, so the items enter with the row.
        const bool inArea = l.areaRect.contains(it.rect.center()) && it.control != C::retry && !l.showsLine;
        double opacity = appear;
        double scale = reduceMotion_ ? 1 : 0.94 + 0.06 * appear;
        qreal dy = 0;
        if (inArea) {
            if (it.pill || it.control == C::addLanguage) {
                // Each choice starts 0.05 s after the one before it, the third at 0.26 s. The plus
                // counts along as the last.
                const double delay = 0.16 + 0.05 * pillIndex++;
                const double e = reduceMotion_ ? 1 : spring(t - areaSince_ - delay, 0.36, 0.8);
                // The spring may pass 1, which is welcome for the scale and the rise of 6 points
                // but not for opacity, so only that is clamped.
                opacity = clamp01(e);
                scale = 0.92 + 0.08 * e;
                dy = 6 * (1 - e);
            } else {
                opacity = areaFade;
                scale = 1;
                // Microphone rows slide down from 7 points above their place as the area fades in.
                dy = reduceMotion_ ? 0 : -7 * (1 - areaFade);
            }
        }
        if (hovered_ == i && it.enabled && !it.device) opacity = std::min(1.0, opacity);
        if (pressed_ && pressed_->is(it) && !it.device) scale *= 0.92;
        p.save();
        // Set before the painter is moved and scaled, so the clip stays in widget coordinates. It
        // cuts half-scrolled rows at the list's edges.
        if (it.device) p.setClipRect(l.areaRect, Qt::IntersectClip);
        p.setOpacity(opacity);
        p.translate(it.rect.center() + QPointF(0, dy));
        p.scale(scale, scale);
        // Moving to the centre, scaling and moving back lets the item grow and shrink around its
        // own middle.
        p.translate(-it.rect.center());
        // Buttons that have no action are shown at half strength. The meter, the mark and the live
        // tag are disabled as well, but they only inform and so stay at full strength.
        if (!it.enabled && it.action == nullptr && (it.control == C::useIt || it.control == C::discard || it.control == C::undo ||
                                                     it.control == C::undoLearned || it.control == C::optimise ||
                                                     it.control == C::micButton))
            p.setOpacity(opacity * 0.5);
        paintItem(p, it, t);
        if (hovered_ == i && it.enabled && !it.device && it.control != C::retry) {
            // The hover brightening of the notch buttons.
            QPainterPath shape = it.round ? ui::Drawing::capsule(it.rect) : QPainterPath();
            if (!shape.isEmpty()) p.fillPath(shape, alpha(Qt::white, 0.06));
        }
        p.restore();
    }
    if (l.showsLine) paintLine(p, l, t);
    p.restore();
}

// The order is the stacking: black pill, light inside it, lit edge, then controls and text on top.
void NotchPillStrip::paintEvent(QPaintEvent*) {
    ++paintCount_;
    const double t = now();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const Layout l = layout();
    const NotchPill pill = l.g.pill();
    paintPill(p, pill);
    paintEffects(p, l.g, t);
    paintLitEdge(p, pill, t);
    paintRow(p, l, t);
    // Only the frame timer ends an animation: its last frame also sets the outline where the strip rests.
    if (needsFrames()) updateFrames();
}

bool NotchPillStrip::needsFrames() const {
    // A hidden strip asks for no frames whatever its state; showEvent starts the timer again.
    if (!isVisible()) return false;
    const double t = now();
    if (NotchStates::isSpeaking(v_.state) && !reduceMotion_ && !v_.isSwitchingDevice) return true;
    // This one ignores reduced motion, since the ring keeps turning there too. With the tone menu
    // open, only the limited windows below can ask for frames.
    if (v_.state == S::transcribing && !v_.isToneOpen) return true;  // the busy ring turns
    if (v_.state == S::optimizing && !reduceMotion_) return true;
    // Each window outlasts the animation it stands for: the size spring settles after about 0.55 s
    // against 0.7, and the light fades for 0.3 s against 0.35. Lengthening an animation means
    // widening its window, or it will stop before its end.
    if (t - geometrySince_ < 0.7 || t - stateSince_ < 1.0 || t - liveSince_ < 0.35 || t - areaSince_ < 0.8) return true;
    return false;
}

void NotchPillStrip::updateFrames() {
    if (needsFrames()) {
        // A running timer is left alone. This is called from each paint that needs more frames,
        // and a restart would keep pushing the next tick back.
        if (!frames_.isActive()) frames_.start(16, Qt::PreciseTimer, this);
    } else {
        frames_.stop();
    }
}

void NotchPillStrip::timerEvent(QTimerEvent* e) {
    if (e->timerId() != frames_.timerId()) return QWidget::timerEvent(e);
    if (!needsFrames()) {
        frames_.stop();
        update();  // the last frame of a finished animation
        noteOutline();
        updateAccessible();
        return;
    }
    update();
    noteOutline();
}

std::optional<std::size_t> NotchPillStrip::itemAt(const std::vector<Item>& list, QPointF p) const {
    // A control's edge may fall inside a device pixel (on a scaled screen, or at a half point), which is then
    // painted in part: the pointer there is on the control too.
    const QRectF spot = NotchHitRegionRules::pointerSpot(p, devicePixelRatioF());
    // Searches from the last item to the first, so the one painted on top wins. The decrement sits
    // in the condition because the index is unsigned and could not go below 0.
    for (std::size_t i = list.size(); i-- > 0;) {
        const Item& it = list[i];
        // The plain rectangle is tested first, and the capsule only for round items that pass, so
        // their corners do not count as part of the control.
        if (!it.rect.intersects(spot) || (it.round && !ui::Drawing::capsule(it.rect).intersects(spot))) continue;
        return i;
    }
    return std::nullopt;
}

bool NotchPillStrip::Press::is(const Item& item) const {
    // A device is compared by its uid and not by its name or place, so a microphone row is still
    // recognised after the list has scrolled.
    return item.control == control && item.pill == pill &&
           (item.device ? std::optional(item.device->uid) : std::nullopt) == device;
}

void NotchPillStrip::mouseMoveEvent(QMouseEvent* e) {
    const auto list = layout().items;
    const std::optional<std::size_t> found = itemAt(list, e->position());
    std::optional<QString> mic;
    if (found && list[*found].device) mic = list[*found].device->uid;
    // Moving straight to the next row never clears that row's highlight.
    if (mic) hoveredMic_ = mic;
    else hoveredMic_.reset();
    if (found != hovered_) {
        // This is an index into the layout just built. It means nothing once the items change,
        // which is why setValues clears it.
        hovered_ = found;
        setCursor(found && list[*found].enabled && list[*found].action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    }
    update();
}

std::optional<NotchPillStrip::Item> NotchPillStrip::itemPressedAt(QPointF p) const {
    // As drawn now, or where the strip is heading: the window takes clicks on the controls' resting
    // places while they are still moving there.
    for (const auto& list : {layout().items, layout(v_.geometry).items})
        if (const auto i = itemAt(list, p)) return list[*i];
    return std::nullopt;
}

void NotchPillStrip::mousePressEvent(QMouseEvent* e) {
    // Runs the move handling first, so the hover is right even when a press arrives without a move
    // before it.
    mouseMoveEvent(e);
    // Any press drops the one before it, and only the left button starts a new one. Pressing
    // another button in between therefore cancels a click.
    pressed_.reset();
    if (e->button() == Qt::LeftButton) {
        if (const auto item = itemPressedAt(e->position())) {
            pressed_ = Press{.control = item->control,
                             .device = item->device ? std::optional(item->device->uid) : std::nullopt,
                             .pill = item->pill,
                             .at = e->position()};
        }
    }
    update();
}

void NotchPillStrip::mouseReleaseEvent(QMouseEvent* e) {
    // The press is taken out before anything else, so it is already cleared if the action changes
    // the strip or brings in further events.
    const auto pressed = std::exchange(pressed_, std::nullopt);
    update();
    if (!pressed || e->button() != Qt::LeftButton) return;
    // Let go on the control, or where it was pressed while the control moved: a click, not a drag off it.
    const QPointF moved = e->position() - pressed->at;
    // Each axis is checked by itself: a move of (3, 4) still counts as standing still, while (5,
    // 0) must end on the pressed control to count.
    const bool still = std::abs(moved.x()) <= 4 && std::abs(moved.y()) <= 4;
    const auto item = itemPressedAt(e->position());
    if (!(item && pressed->is(*item)) && !still) return;
    // Looks the control up among the current values at rest, so the action that runs is the
    // present one and not the one from the time of the press. A control that has gone meanwhile
    // does nothing.
    for (const Item& it : layout(v_.geometry).items) {
        if (!pressed->is(it)) continue;
        if (!it.enabled || !it.action) return;
        const auto action = it.action;
        action();
        // Leaves directly after the action, which may have destroyed the strip; no member is
        // touched after it.
        return;
    }
}

void NotchPillStrip::wheelEvent(QWheelEvent* e) {
    if (!v_.isMicOpen || v_.microphones.size() < 5) return QWidget::wheelEvent(e);
    // Seven devices take 182 points, so the list can move by 78, which is three rows.
    const qreal most = 26 * qreal(v_.microphones.size()) - 104;
    // One notch of an ordinary wheel reports 120 and moves the list by one row of 26. Turning the
    // wheel up gives a positive delta and moves back towards the top.
    micScroll_ = std::clamp<qreal>(micScroll_ - e->angleDelta().y() / 120.0 * 26, 0, most);
    update();
}

void NotchPillStrip::leaveEvent(QEvent*) {
    hovered_.reset();
    hoveredMic_.reset();
    update();
}

void NotchPillStrip::showEvent(QShowEvent*) {
    // The timer stops when the strip is hidden, so an animation still within its window has to be
    // picked up again here.
    updateFrames();
    updateAccessible();
}

void NotchPillStrip::resizeEvent(QResizeEvent*) {
    updateAccessible();
    noteOutline();
}
// Only the timer stops; the start stamps stay. A strip shown again later finds its timed
// animations further along or finished, not frozen where they were.
void NotchPillStrip::hideEvent(QHideEvent*) { frames_.stop(); }

}  // namespace orvelle::notch
