/*
 * Renders and drives the painted strip without its owner, then checks pixels, laid-out items,
 * accessibility, timers and clicks. The fixture turns a look and a set of options into a full set
 * of strip values, with the geometry computed from the same inputs, and hands them to a strip that
 * is then sized and either drawn to an image or sent events. Time comes mostly from a fixture
 * member that tests advance by hand, so a transition can be caught part-way. Translation settings
 * live in the fixture and are changed while values are built, so the order of those calls within
 * one test matters. Many pictures are saved only to be looked at, with no check on their content.
 */
#include "notch/NotchPillStrip.h"

#include "core/UserDefaults.h"
#include "notch/NotchEffects.h"
#include "notch/NotchVoice.h"
#include "settingsmodels/SpokenLanguages.h"
#include "settingsmodels/Translation.h"
#include "settingsmodels/testsupport/SelectionFakes.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/AccessibleOverlay.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QPainter>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

using namespace orvelle;
using namespace orvelle::notch;
using namespace orvelle::testing;
using S = NotchState;

namespace {

// The channels lie between the two limits in inkFit (below 40 is pill, above 140 is ink), so the
// backdrop counts as neither. A much darker or lighter colour here would upset those measurements.
const QColor desktop(58, 64, 78);
constexpr double t0 = 787000000;  // a frame time in 2025

// GoogleTest builds a new fixture for each test, so settings and time start afresh there but carry
// over between strips made inside one test. Strips hold pointers and references to these members
// and must not outlive the fixture.
struct StripRender : ::testing::Test {
    ManualClock clock;
    InMemoryUserDefaults defaults;
    ui::FontMetricsMeasurer measurer;
    FakeSelectionReader reader;
    FakeSelectionTypist typist;
    // Members are initialised in declaration order, so the defaults, clock, reader and typist it
    // takes have to stay declared above it.
    settingsmodels::Translation translation{defaults, clock, reader, typist};
    settingsmodels::SpokenLanguages spoken{defaults, clock, [] { return QStringList{QStringLiteral("en-GB")}; }};
    // Strips read this through the lambda given to setTimeSource, which captures the fixture.
    // Adding 0.05 makes 50 ms pass for them without any waiting.
    double now = t0;

    // The defaults describe an onboarded user with one microphone, no cutout and all menus closed,
    // so a test names only what differs.
    struct Options {
        qreal cutoutWidth = 0, cutoutHeight = 0;
        // The initialiser belongs to toneName alone; failure and notice start empty.
        std::optional<QString> failure, notice, toneName = QStringLiteral("Casual");
        int microphones = 1;
        bool toneOpen = false, micOpen = false, listOpen = false, translationOn = false, onboarded = true;
        bool copiedIntoTerminal = false;
        std::optional<QStringList> demoTones;
        // Names for the first microphones. Those beyond the end of the list get a numbered name.
        QStringList micNames;
    };

    // Builds what an owner would hand the strip. Each option that affects both size and content
    // goes to the geometry inputs and to the values, so the pill is measured for the texts it will
    // show.
    NotchPillStripValues values(S state, const Options& o) {
        // Translation is only ever switched on here. A call with translationOn false leaves on
        // what an earlier call in the same test set, while the list's open state is written on
        // every call.
        if (o.translationOn) {
            translation.setLanguages({QStringLiteral("fr"), QStringLiteral("de")});
            translation.setTarget(QStringLiteral("fr"));
            translation.setOn(true);
        }
        translation.setListOpen(o.listOpen);
        NotchPillStripValues v;
        v.state = state;
        NotchGeometry::Inputs in;
        in.look = state;
        in.cutoutWidth = o.cutoutWidth;
        in.cutoutHeight = o.cutoutHeight;
        in.isToneMenuOpen = o.toneOpen;
        in.isMicMenuOpen = o.micOpen;
        in.isListOpen = o.listOpen;
        in.onboarded = o.onboarded;
        // Uids count from 0 and fallback names from 1, so the first microphone is "mic-0", named
        // "Microphone 1". The same name goes to the values and to the geometry.
        for (int i = 0; i < o.microphones; ++i) {
            const QString name = i < o.micNames.size() ? o.micNames[i] : QStringLiteral("Microphone %1").arg(i + 1);
            v.microphones.push_back(speech::AudioInputDevice{});
            v.microphones.back().uid = QStringLiteral("mic-%1").arg(i);
            v.microphones.back().name = name;
            in.microphoneNames << name;
        }
        // front() on an empty vector is undefined, so with zero microphones none is marked as in
        // use.
        if (!v.microphones.empty()) v.inUseMic = v.microphones.front().uid;
        in.failureMessage = o.failure;
        in.notice = o.notice;
        in.toneName = o.toneName;
        // The chip's text is measured only for an onboarded user, the same condition that sets
        // showsTranslation and showsTone further down. It is read after the translation settings
        // above have been applied.
        if (const auto chip = translation.chip(); chip && o.onboarded) in.chipText = chip->chipWidth(measurer).text;
        in.liveTag = o.onboarded ? translation.liveTagText() : std::nullopt;
        in.selectionStatusTexts = translation.selectionStatusText();
        if (o.demoTones) in.presetToneNames = *o.demoTones;
        for (const auto& item : translation.listItems()) in.listRowNames << item.name;
        in.addPillFollows = true;
        in.copiedIntoTerminal = o.copiedIntoTerminal;
        // Has to follow the last change to the inputs: the geometry is computed once here, and
        // later edits to them would not reach it.
        v.geometry = NotchGeometry::make(in, NotchTextWidths(measurer));
        v.cutoutWidth = o.cutoutWidth;
        v.isToneOpen = o.toneOpen;
        v.isMicOpen = o.micOpen;
        v.toneName = o.toneName;
        v.failureMessage = o.failure;
        v.learnedNotice = o.notice;
        v.copiedIntoTerminal = o.copiedIntoTerminal;
        v.level = 0.3;
        // Calling an empty std::function throws, so these actions get a harmless body. Tests that
        // count clicks replace the ones they care about.
        const auto nothing = [] {};
        v.onMic = v.onOptimise = v.onUndo = v.onTone = v.onUndoLearned = v.onRetry = v.onComplete = v.onDiscard = nothing;
        v.onMicList = nothing;
        v.demoTones = o.demoTones;
        v.showsTranslation = v.showsTone = o.onboarded;
        v.translation = &translation;
        v.spokenLanguages = &spoken;
        return v;
    }

    // Sizes the widget to hold the whole pill, with at least 568 of width. A sideways shift is
    // added twice so that there is room for it on either side of the centre: width 600 and shift
    // 10 give 600 + 20 + 48 = 668.
    QImage render(NotchPillStrip& strip, const QString& name) {
        const NotchGeometry g = strip.values().geometry;
        strip.resize(int(std::max<qreal>(568, g.width + 2 * std::abs(g.shift) + 48)), int(g.height + 24));
        return renderAndSave(strip, name, desktop);
    }

    // Uses a new strip for each picture, so no hover, scroll or transition carries over from the
    // previous one; only the fixture's time and translation settings do.
    QImage shot(S state, const QString& name, const Options& o) {
        NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
        strip.setTimeSource([this] { return now; });
        strip.setValues(values(state, o));
        return render(strip, name);
    }
};

TEST_F(StripRender, EveryLookWithAndWithoutACutout) {
    for (const S state : NotchStates::all) {
        Options plain;
        Options notched;
        notched.cutoutWidth = 200;
        notched.cutoutHeight = 32;
        // The learned word look takes its message from the notice, so it is the one state that is
        // given a text here.
        if (state == S::learnedWord) plain.notice = notched.notice = QStringLiteral("Added \u201cOrvelle\u201d to your dictionary");
        // Images hold two pixels per widget unit while pixelAt takes widget units, so width() / 4
        // is the middle: 568 units give 1136 pixels, and 1136 / 4 = 284.
        const QImage a = shot(state, QStringLiteral("notch-%1").arg(toString(state)), plain);
        const QImage b = shot(state, QStringLiteral("notch-%1-cutout").arg(toString(state)), notched);
        // The pill hangs black from the top edge at the centre.
        EXPECT_TRUE(near(pixelAt(a, QPointF(a.width() / 4.0, 1)), Qt::black, 8)) << qPrintable(toString(state));
        EXPECT_TRUE(near(pixelAt(b, QPointF(b.width() / 4.0, 1)), Qt::black, 8)) << qPrintable(toString(state));
        // Beside it lies the desktop.
        EXPECT_TRUE(near(pixelAt(a, QPointF(2, 2)), desktop, 4));
    }
}

// Text copied for a terminal names the keys that paste there; the pill is wide enough for the line.
TEST_F(StripRender, TheCopiedNoticeNamesTheKeysThatPasteWhereTheTextWasFor) {
    const std::pair<bool, QString> cases[] = {
        {false, QStringLiteral("Dictation complete. Press Ctrl + V to paste anywhere.")},
        {true, QStringLiteral("Dictation complete. Press Ctrl + Shift + V to paste in the terminal.")},
    };
    for (const auto& [terminal, sentence] : cases) {
        SCOPED_TRACE(sentence.toStdString());
        Options o;
        o.copiedIntoTerminal = terminal;
        NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
        strip.setTimeSource([this] { return now; });
        strip.setValues(values(S::copiedToClipboard, o));
        render(strip, terminal ? QStringLiteral("notch-copied-terminal") : QStringLiteral("notch-copied"));
        const auto& elements = strip.accessibleElements();
        // Matches the whole sentence, so naming the wrong keys fails even if the rest of the line
        // is right.
        const auto line = std::ranges::find_if(elements, [&](const ui::AccessibleElement& e) { return e.name == sentence; });
        ASSERT_NE(line, elements.end());
        // The width must cover the sentence as measured plus 48 for both sides together; a
        // sentence measuring 400 needs a pill of at least 448.
        EXPECT_GE(strip.values().geometry.width, NotchTextWidths(measurer).notchTextWidth(sentence) + 48);
    }
}

// The chips say what they are set to after their label, where a screen reader reads a button's value: the
// tone chip its tone or "not set", the translation chip its text while translation is on, else "Off".
TEST_F(StripRender, ChipsCarryTheirValue) {
    // Reads a chip as a screen reader would, through Qt's accessibility interface: the name finds
    // the button and the description holds its value. A label that is not found gives nullopt, so
    // a missing button fails the comparison rather than passing for an empty value.
    const auto valueOf = [&](NotchPillStrip& strip, const QString& label) -> std::optional<QString> {
        QCoreApplication::processEvents();  // the stand-ins are made once the event loop turns
        for (auto* standIn : strip.findChildren<ui::AccessibleButtonStandIn*>()) {
            QAccessibleInterface* button = QAccessible::queryAccessibleInterface(standIn);
            if (button && button->text(QAccessible::Name) == label) return button->text(QAccessible::Description);
        }
        return std::nullopt;
    };
    struct Case {
        std::optional<QString> tone;
        bool translationOn;
        QString toneValue;
    };
    // The case without translation has to come first, because values() does not switch translation
    // off again.
    for (const Case& c : {Case{QStringLiteral("Casual"), false, QStringLiteral("Casual")}, Case{std::nullopt, true, QStringLiteral("not set")}}) {
        Options o;
        o.toneName = c.tone;
        o.translationOn = c.translationOn;
        NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
        strip.setTimeSource([this] { return now; });
        strip.setValues(values(S::resting, o));
        render(strip, c.translationOn ? QStringLiteral("notch-chips-translating") : QStringLiteral("notch-chips"));
        EXPECT_EQ(valueOf(strip, QStringLiteral("Tone")), c.toneValue);
        const auto chip = translation.chip();
        // Stops the test before the optional is dereferenced below.
        ASSERT_TRUE(chip);
        EXPECT_EQ(valueOf(strip, QStringLiteral("Translate what you say")), c.translationOn ? chip->text : QStringLiteral("Off"));
        // Without this, a chip whose text stayed at "Off" would still satisfy the comparison
        // above.
        if (c.translationOn) {
            EXPECT_NE(chip->text, QStringLiteral("Off"));
        }
    }
}

TEST_F(StripRender, ControlsCarryTheirColours) {
    const QImage img = shot(S::listeningWithControls, QStringLiteral("notch-probe-controls"), Options());
    // The Use it disc is orange: find it among the items.
    NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
    // The image comes from a strip that is already gone, so a second one with the same values and
    // size supplies the item rectangles. Halving the image size gives back the widget size.
    strip.setValues(values(S::listeningWithControls, {}));
    strip.resize(img.width() / 2, img.height() / 2);
    // If the row had no such control, the loop would check nothing and the test would pass; this
    // flag makes that a failure.
    bool found = false;
    for (const auto& item : strip.items()) {
        if (item.control != NotchRow::Control::useIt) continue;
        found = true;
        EXPECT_EQ(item.label, QStringLiteral("Use it"));
        // The sample lies 6 units right of and 6 below the centre, about 8.5 away, so the disc
        // needs a larger radius than that for the point to fall on it.
        EXPECT_TRUE(near(pixelAt(img, item.rect.center() + QPointF(6, 6)), NotchPalette::notchOrange, 10));
    }
    EXPECT_TRUE(found);
}

// How the light ink of a rendered strip sits in its black pill, in image pixels: the least room between
// the ink and the pill's edge on any row, and whether ink lies outside the pill.
struct InkFit {
    int inkPixels = 0;
    // Keeps this largest value when no ink is found, so a lower limit on it would also hold for an
    // empty pill. Check inkPixels along with it.
    int leastRoom = std::numeric_limits<int>::max();
    int spilled = 0;
};

// Takes the leftmost and rightmost black pixels of a row as the pill's extent there and measures
// each ink pixel against them. With black from 100 to 499 and ink from 112 to 480, the least room
// is min(12, 19) = 12.
InkFit inkFit(const QImage& image) {
    const auto isBlack = [](QRgb p) { return qRed(p) < 40 && qGreen(p) < 40 && qBlue(p) < 40; };
    const auto isInk = [](QRgb p) { return std::min({qRed(p), qGreen(p), qBlue(p)}) > 140; };
    InkFit fit;
    for (int y = 0; y < image.height(); ++y) {
        int left = -1, right = -1;
        for (int x = 0; x < image.width(); ++x) {
            // Only the two extremes are kept, so the gaps that letters leave in the black do not
            // matter.
            if (!isBlack(image.pixel(x, y))) continue;
            if (left < 0) left = x;
            right = x;
        }
        // A row without black has no pill to measure against; ink on such a row is not counted at
        // all.
        if (left < 0) continue;
        for (int x = 0; x < image.width(); ++x) {
            if (!isInk(image.pixel(x, y))) continue;
            // Spilled ink is kept out of the room measurement, where it would give a negative
            // distance.
            if (x < left || x > right) {
                ++fit.spilled;
                continue;
            }
            ++fit.inkPixels;
            fit.leastRoom = std::min({fit.leastRoom, x - left, right - x});
        }
    }
    return fit;
}

// Long, right-to-left and CJK messages fit their pill: a text measured narrower than it is drawn would be
// cut off at the pill's edge or run out over the desktop.
TEST_F(StripRender, LongRightToLeftAndCjkTexts) {
    struct Case {
        S state;
        const char* name;
        std::optional<QString> failure, notice;
        bool cutout;
    };
    const QString arabic = QStringLiteral("\u062a\u0639\u0630\u0651\u0631 \u0627\u0644\u0648\u0635\u0648\u0644 \u0625\u0644\u0649 "
                                          "\u0627\u0644\u062e\u062f\u0645\u0629 \u0627\u0644\u0622\u0646 \u0645\u0646 "
                                          "\u0641\u0636\u0644\u0643 \u062d\u0627\u0648\u0644 \u0645\u0631\u0629 "
                                          "\u0623\u062e\u0631\u0649");
    const QString chinese = QStringLiteral("\u5df2\u5c06\u300c\u5965\u7ef4\u5c14\u300d\u548c\u300c\u5149\u5408\u4f5c\u7528\u300d"
                                           "\u6dfb\u52a0\u5230\u60a8\u7684\u8bcd\u5178");
    const Case cases[] = {
        {S::didNotCatch, "notch-didNotCatch-long",
         QStringLiteral("The transcription service answered with an error we did not expect; please try again in a moment"),
         std::nullopt, false},
        {S::didNotCatch, "notch-didNotCatch-rtl", arabic, std::nullopt, false},
        {S::didNotCatch, "notch-didNotCatch-rtl-cutout", arabic, std::nullopt, true},
        {S::learnedWord, "notch-learnedWord-cjk", std::nullopt, chinese, true},
        {S::learnedWord, "notch-learnedWord-cjk-plain", std::nullopt, chinese, false},
        {S::learnedWord, "notch-learnedWord-long", std::nullopt,
         QStringLiteral("We added \u201cPhotosynthesis\u201d and \u201cMitochondria\u201d to your dictionary from your corrections"),
         false},
    };
    for (const Case& c : cases) {
        Options o;
        o.failure = c.failure;
        o.notice = c.notice;
        if (c.cutout) {
            o.cutoutWidth = 200;
            o.cutoutHeight = 32;
        }
        // Each case is drawn as a whole strip and judged from its pixels, so an error in measuring
        // the text shows up even though the geometry was computed from that same measurement.
        const InkFit fit = inkFit(shot(c.state, QString::fromLatin1(c.name), o));
        EXPECT_GT(fit.inkPixels, 200) << c.name;    // the message is drawn
        EXPECT_EQ(fit.spilled, 0) << c.name;        // nothing runs out over the desktop
        EXPECT_GE(fit.leastRoom, 2 * 6) << c.name;  // and nothing reaches the pill's edge (image at scale 2)
    }
}

TEST_F(StripRender, MenusOneMicrophoneAndMany) {
    Options o;
    o.microphones = 1;
    shot(S::hoverExpanded, QStringLiteral("notch-hover-one-mic"), o);
    o.microphones = 3;
    o.micOpen = true;
    o.micNames = {QStringLiteral("Built-in Microphone"), QStringLiteral("USB Headset \u2014 left ear"),
                  QStringLiteral("\u30de\u30a4\u30af (Bluetooth)")};
    const QImage menu = shot(S::resting, QStringLiteral("notch-mic-menu-three"), o);
    // A quarter of the image's width and height is the middle of the widget. The tolerance of 40
    // still tells the pill from the backdrop, whose darkest channel is 58.
    EXPECT_TRUE(near(pixelAt(menu, QPointF(menu.width() / 4.0, menu.height() / 4.0)), Qt::black, 40));
    // The three names set above stay in use, so the list mixes them with "Microphone 4" to
    // "Microphone 6".
    o.microphones = 6;
    shot(S::hoverExpanded, QStringLiteral("notch-mic-menu-six"), o);
    Options tones;
    tones.toneOpen = true;
    tones.demoTones = QStringList{QStringLiteral("Casual"), QStringLiteral("Formal"), QStringLiteral("Friendly")};
    shot(S::resting, QStringLiteral("notch-tone-menu"), tones);
    Options list;
    list.translationOn = true;
    list.listOpen = true;
    shot(S::hoverExpanded, QStringLiteral("notch-translation-list"), list);
    list.listOpen = false;
    list.cutoutWidth = 200;
    list.cutoutHeight = 32;
    shot(S::listening, QStringLiteral("notch-listening-translation-cutout"), list);
}

// A strip of frames, left to right and top to bottom, saved as one picture.
QImage film(const std::vector<QImage>& frames, int columns) {
    // The first frame sets the cell size, so there must be at least one frame and all should be
    // equally large.
    const QSize size = frames.front().size();
    // Rounds up so that a partly filled last row gets its space: 15 frames in 3 columns give 17 /
    // 3 = 5 rows, 16 give 18 / 3 = 6.
    const int rows = int((frames.size() + columns - 1) / columns);
    QImage out(size.width() * columns, size.height() * rows, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::black);
    QPainter p(&out);
    for (std::size_t i = 0; i < frames.size(); ++i) {
        QImage frame = frames[i];
        // Makes the painter draw one image pixel per output pixel. At the ratio of 2 the frame
        // would be drawn at half size and fill only a quarter of its cell.
        frame.setDevicePixelRatio(1);
        p.drawImage(QPoint(int(i % columns) * size.width(), int(i / columns) * size.height()), frame);
    }
    return out;
}

TEST_F(StripRender, FilmsOfTheListeningWaveAndTheCompletion) {
    auto voice = std::make_shared<NotchVoice>();
    NotchPillStrip strip(measurer, voice);
    strip.setRecording(true);
    strip.setTimeSource([this] { return now; });
    auto v = values(S::listening, {});
    strip.setValues(v);
    strip.resize(568, int(v.geometry.height + 24));
    std::vector<QImage> frames;
    double glowSeen = 0;
    // 120 steps of 1/60 s make two seconds. Every frame is rendered so that the wave advances
    // smoothly, but only every eighth is kept, which gives 15 pictures.
    for (int i = 0; i < 120; ++i) {
        now += 1.0 / 60;
        // Syllables: the level swells and falls about four times a second.
        v.level = 0.02 + 0.5 * std::pow(std::max(0.0, std::sin(now * 8.0)), 2);
        // The strip keeps its own copy of the values, so a changed level reaches it only through
        // another call.
        strip.setValues(v);
        const QImage frame = renderWidget(strip, desktop);
        // The voice is shared with the strip, so the glow can be read from outside. The peak is
        // kept because a single reading could fall in a lull between swells.
        glowSeen = std::max(glowSeen, voice->glow());
        if (i % 8 == 0) frames.push_back(frame);
    }
    saveScreen(film(frames, 3), QStringLiteral("notch-film-listening"));
    EXPECT_GT(glowSeen, 0.2);

    frames.clear();
    auto done = values(S::complete, {});
    // Passes through the transcribing look for half a second, so the completion starts from that
    // look and not from listening.
    strip.setValues(values(S::transcribing, {}));
    now += 0.5;
    strip.setValues(done);
    // The first frame is taken at the moment of the change and the last 14 * 0.06 = 0.84 s after
    // it.
    for (int i = 0; i < 15; ++i) {
        frames.push_back(renderWidget(strip, desktop));
        now += 0.06;
    }
    saveScreen(film(frames, 3), QStringLiteral("notch-film-complete"));
}

TEST_F(StripRender, FiveMicrophonesScrollInsideTheList) {
    Options o;
    o.microphones = 6;
    o.micOpen = true;
    NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
    strip.setValues(values(S::hoverExpanded, o));
    strip.resize(568, 200);
    // Only microphone rows carry a device, so this filter drops the other controls of the row.
    const auto rows = [&] {
        std::vector<QString> names;
        for (const auto& item : strip.items())
            if (item.device) names.push_back(item.device->name);
        return names;
    };
    EXPECT_EQ(rows().front(), QStringLiteral("Microphone 1"));
    // Of the six microphones only four are laid out at a time, which leaves two to scroll to.
    EXPECT_EQ(rows().size(), 4u);
    // An angle of 120 is one step of an ordinary wheel, so this is two steps towards the end of
    // the list. The pixel delta is left null, as with a plain mouse.
    QWheelEvent wheel(QPointF(284, 100), QPointF(284, 100), QPoint(), QPoint(0, -240), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(&strip, &wheel);
    EXPECT_EQ(rows().back(), QStringLiteral("Microphone 6"));
    // Scrolling moves the rows inside the pill and leaves the pill's height alone.
    EXPECT_EQ(strip.values().geometry.height, 160);
}

TEST_F(StripRender, NoRepaintTimerWhileStillOrHidden) {
    NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
    strip.setValues(values(S::silent, {}));
    EXPECT_FALSE(strip.isAnimating());
    // Listening is a look that moves, but this strip was never shown and is not recording, so it
    // must not wake the process for frames nobody sees.
    strip.setValues(values(S::listening, {}));
    EXPECT_FALSE(strip.isAnimating());  // hidden
}

// On a loaded machine a paint can be the first the strip hears of an animation's end (its frame timer
// stalled): the outline the window is cut to still follows the strip to where it rests.
TEST_F(StripRender, TheOutlineReachesTheRestingStripThoughAPaintComesFirst) {
    NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
    strip.setReduceMotion(true);
    strip.setTimeSource([this] { return now; });
    strip.resize(568, 120);
    strip.setValues(values(S::silent, {}));
    strip.show();
    // Stands for an owner that cuts its window to the outline: after this first reading it is
    // refreshed only by the signal, so a missed signal leaves it stale.
    QPainterPath noted = strip.shownOutline();
    QObject::connect(&strip, &NotchPillStrip::outlineChanged, [&] { noted = strip.shownOutline(); });
    strip.setValues(values(S::listeningWithControls, {}));
    // Confirms that a transition is under way; otherwise the jump in time below would skip
    // nothing.
    ASSERT_TRUE(strip.isAnimating());
    const QPainterPath before = noted;
    now += 2;  // the timer stalled past the animation's end
    // repaint() paints at once, without returning to the event loop, so the paint comes before any
    // timer event can.
    strip.repaint();
    // The frame timer runs on real time, unlike the strip's clock, so the event loop has to turn
    // before the strip can stop it.
    ASSERT_TRUE(orvelle::testing::waitUntil([&] { return !strip.isAnimating(); }, std::chrono::seconds(5)));
    // Guards the next check, which would hold trivially if both looks had the same outline.
    EXPECT_NE(strip.shownOutline(), before) << "the strip did not change size";
    EXPECT_EQ(noted, strip.shownOutline()) << "the window stays cut to the outline the animation started from";
}

TEST_F(StripRender, ReducedMotionDrawsTheEndStates) {
    NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
    strip.setReduceMotion(true);
    // The strip is never shown, so recording is what lets the change between the two looks run as
    // a transition here.
    strip.setRecording(true);
    strip.setTimeSource([this] { return now; });
    strip.setValues(values(S::listening, {}));
    strip.setValues(values(S::complete, {}));
    strip.resize(568, 64);
    renderAndSave(strip, QStringLiteral("notch-complete-reduced-motion"), desktop);
    // The geometry jumps after 0.22 s at most.
    now += 0.23;
    // Compared for equality, so the drawn geometry must have arrived and not merely be close.
    EXPECT_EQ(strip.shownGeometry(), strip.values().geometry);
}

}  // namespace

// A click on a control is taken though the strip changes between the press and the release (a new level,
// the hover opening it out), and a press on a control's resting place counts while nothing is drawn there
// yet because the control is still moving to it.
TEST_F(StripRender, AClickOnAControlIsTakenWhileTheStripChanges) {
    // Finds where a control ends up by laying out a separate strip that has no transition running.
    // Its size must equal that of the strip under test, since the rectangles are in widget
    // coordinates. If the control is absent, the point lies outside the widget and the click
    // counts for nothing.
    const auto restingPlace = [&](S state, NotchRow::Control control) {
        NotchPillStrip still(measurer, std::make_shared<NotchVoice>());
        still.setValues(values(state, {}));
        still.resize(568, 120);
        for (const auto& item : still.items())
            if (item.control == control) return item.rect.center();
        return QPointF(-100, -100);
    };
    // Delivers the event synchronously, so its effect is there on return. As Qt does for real
    // input, the held buttons include the left one on a press and no longer on its release.
    const auto send = [](QWidget& w, QEvent::Type type, QPointF at) {
        QMouseEvent e(type, at, at, at, Qt::LeftButton, type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(&w, &e);
    };
    using C = NotchRow::Control;
    struct Case {
        const char* name;
        S before;  // the look the strip had until the test
        C control;
        bool changeBeforeRelease;
    };
    const std::vector<Case> cases{
        {"a new level between press and release", S::listeningWithControls, C::useIt, true},
        {"pressed as it opens out", S::listening, C::discard, false},
        {"pressed as it opens out, changed before the release", S::listening, C::discard, true},
    };
    for (const auto& c : cases) {
        NotchPillStrip strip(measurer, std::make_shared<NotchVoice>());
        strip.setRecording(true);  // transitions animate off screen
        strip.setTimeSource([this] { return now; });
        strip.resize(568, 120);
        strip.setValues(values(c.before, {}));
        // Lets the first look settle, so that the transition under test starts from rest.
        now += 2;
        // An entry appears only when an action runs, so comparing the whole map checks that the
        // wanted control fired exactly once and that the other did not fire.
        std::map<C, int> taken;
        NotchPillStripValues v = values(S::listeningWithControls, {});
        v.onComplete = [&] { ++taken[C::useIt]; };
        v.onDiscard = [&] { ++taken[C::discard]; };
        strip.setValues(v);
        // Just 50 ms into the change, the controls are still on their way when the press arrives
        // at the final position.
        now += 0.05;
        const QPointF at = restingPlace(S::listeningWithControls, c.control);
        send(strip, QEvent::MouseButtonPress, at);
        if (c.changeBeforeRelease) {
            // The new values make the row be laid out again between press and release, so the
            // release has to find its control by what it is, not by an earlier item.
            v.level = 0.8;
            strip.setValues(v);
        }
        now += 0.05;
        send(strip, QEvent::MouseButtonRelease, at);
        EXPECT_EQ(taken, (std::map<C, int>{{c.control, 1}})) << c.name;
    }
}
