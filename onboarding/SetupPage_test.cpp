/*
 * Checks the onboarding steps at three levels: the arithmetic of the text reveal, the page frame's
 * geometry and buttons, and the texts a screen reader receives. The first two run in the current
 * process. The accessibility tests start themselves again by name in a child process, because Qt
 * picks its platform when the application object is built; the parent then judges the child by its
 * exit code. Inside the child a screen is shown and this process's own elements are polled from
 * the bus, since updates reach it with a delay.
 */
#include "onboarding/SetupPage.h"

#include "core/UserDefaults.h"
#include "input/shortcut/PushToTalk.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/FakeModifierWatch.h"
#include "onboarding/JustSayItScreen.h"
#include "onboarding/SetupPermissionsModel.h"
#include "onboarding/SetupPermissionsScreen.h"
#include "onboarding/ShortcutKeyScreen.h"
#include "onboarding/testsupport/OnboardingFakes.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Screens.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace orvelle;
using namespace orvelle::onboarding;
using SetupPageRules::textPlacement;
using Placement = SetupPageRules::TextPlacement;
using orvelle::testing::GrantedPermissions;
using orvelle::testing::ManualClock;

TEST(SetupPage, TextRevealAtInstants) {
    struct Case {
        std::optional<double> delay;
        double t;
        bool reduce;
        qreal opacity, top;
    };
    // The expected values follow from progress = (t - delay) / 0.55, clamped to 0..1. With delay
    // 1.0, t = 0.99 gives a negative quotient and so 0, while t = 1.55 gives 1 up to rounding,
    // which is why the comparison below allows 1e-9.
    const QList<Case> cases = {
        {std::nullopt, 0, false, 1, 440},   // no delay: visible from the first frame
        {1.0, 0, false, 0, 456},            // hidden 16 lower
        {1.0, 0.99, false, 0, 456},
        {1.0, 1.55, false, 1, 440},         // 0.55 s after the delay: in place
        {1.0, 9, false, 1, 440},
        {1.0, 0, true, 0, 440},             // reduce motion: only the fade
        {0.0, 0.55, false, 1, 440},         // a zero delay still takes 0.55 s
    };
    for (const Case& c : cases) {
        const Placement p = textPlacement(440, c.delay, c.t, c.reduce);
        EXPECT_NEAR(p.opacity, c.opacity, 1e-9) << c.t;
        EXPECT_NEAR(p.top, c.top, 1e-9) << c.t;
    }
    // Halfway through the fade: partly visible, partly risen, ease-out (ahead of linear).
    const Placement mid = textPlacement(440, 0.0, 0.275, false);
    // Progress is 0.275 / 0.55 = 0.5, and the cubic ease-out turns it into 1 - 0.5³ = 0.875. The
    // remaining drop is 16 * 0.125 = 2, so the top is 442; a linear fade would sit at exactly 0.5
    // and 448, the bounds excluded here.
    EXPECT_GT(mid.opacity, 0.5);
    EXPECT_LT(mid.opacity, 1);
    EXPECT_GT(mid.top, 440);
    EXPECT_LT(mid.top, 448);
}

TEST(SetupPage, RendersTheFrameWithAndWithoutBack) {
    int pressed = 0, back = 0;
    auto* art = new QWidget;
    art->setFixedSize(200, 120);
    art->setStyleSheet("background: rgb(200, 220, 255);");
    // The page takes over `art` as its child, so the test must not delete it. The fields are given
    // by position: title, subtitle, primary, onPrimary, onBack, titleTop, artCentre, textDelay.
    SetupPage page({SetupTitle::boldLead("Try", " it yourself"),
                       QStringLiteral("Follow the steps above. Orvelle catches it even when you correct yourself mid "
                                      "sentence."),
                       "Continue", [&] { ++pressed; }, [&] { ++back; }, 440, {500, 220}, std::nullopt},
                      art);
    const QImage img = orvelle::testing::renderAndSave(page, "onboarding-page");
    // Centred at (500, 220), a 200 × 120 widget starts at 500 - 100 = 400 and 220 - 60 = 160.
    EXPECT_EQ(art->geometry(), QRect(400, 160, 200, 120));
    ASSERT_NE(page.backButton(), nullptr);
    const QRect cta = page.cta()->geometry();
    // QRect::right() is the last pixel inside, one less than the edge, hence the + 1. The expected
    // edge is that of the bottom bar: 60 + 880 = 940.
    EXPECT_NEAR(cta.right() + 1, 940, 1);
    // Sampled 3 below the button's top edge to hit the black plate and not the white title in its
    // middle.
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(img, QPointF(cta.center().x(), cta.top() + 3)), Qt::black, 4));
    page.cta()->click();
    page.backButton()->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(back, 1);

    // The empty onBack is what leaves out the Back button. The delay of 1.0 makes the text start
    // hidden, so both ends of the reveal can be rendered from this one page.
    SetupPage noBack({SetupTitle("You're all set"), std::nullopt, "Finish", [] {}, {}, 440, {500, 220}, 1.0},
                        new QWidget);
    EXPECT_EQ(noBack.backButton(), nullptr);
    noBack.setRevealElapsed(0);
    // Exact equality works here: progress clamps to 0, so the top is 440 + 16 without rounding.
    EXPECT_EQ(noBack.textPlacement(), (Placement{0, 456}));
    orvelle::testing::renderAndSave(noBack, "onboarding-page-text-hidden");
    noBack.setRevealElapsed(2);
    orvelle::testing::renderAndSave(noBack, "onboarding-page-no-back");

    SetupEyebrow eyebrow("THE shortcut");
    orvelle::testing::renderAndSave(eyebrow, "onboarding-eyebrow");
}

namespace {

// Reads the bus until `ready` holds for what it shows of this process.
std::vector<orvelle::testing::AccessibleElement> readBusUntil(
    const std::function<bool(const std::vector<orvelle::testing::AccessibleElement>&)>& ready) {
    std::vector<orvelle::testing::AccessibleElement> elements;
    // Each poll overwrites `elements`, so the caller gets the last snapshot taken. Whether the
    // wait succeeded is not passed on; callers have to look up their texts in the result again.
    orvelle::testing::waitUntil([&] {
        elements = orvelle::testing::ownShowingElements();
        return ready(elements);
    }, std::chrono::seconds(20));
    return elements;
}

// Finds the first element whose name matches exactly, or nothing. Callers test the result before
// they dereference it.
std::optional<orvelle::testing::AccessibleElement> named(const std::vector<orvelle::testing::AccessibleElement>& all,
                                                         const QString& name) {
    for (const auto& e : all)
        if (e.name == name) return e;
    return std::nullopt;
}

}  // namespace

// A screen reader reads an onboarding page's headline as a heading and the line under it as text, on the
// test session's accessibility bus (in a child on the xcb platform).
TEST(SetupPage, HeadlinesAndTextsAreReadOnTheAccessibilityBus) {
    // The child runs this same body with isChildTest() true and skips this block. Without an X
    // display there is nothing for the xcb platform to connect to, so the parent skips the test.
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        // The name must match this TEST's suite and name, and has to change with them. The
        // environment is handed to a new process because Qt reads the platform at startup; the
        // accessibility variable switches the bridge on even with no screen reader running.
        const auto child = orvelle::testing::runTestInChild(
            "SetupPage.HeadlinesAndTextsAreReadOnTheAccessibilityBus",
            {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_NO_GLIB", "1"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    const QString title = QStringLiteral("Which languages do you speak?");
    const QString subtitle = QStringLiteral("Pick the languages you dictate in.");
    SetupPage page({.title = SetupTitle::withBold(QStringLiteral("Which "), QStringLiteral("languages"), QStringLiteral(" do you speak?")),
                    .subtitle = subtitle,
                    .primary = QStringLiteral("Continue"),
                    .onPrimary = [] {},
                    .onBack = {},
                    .titleTop = 440,
                    .artCentre = {500, 220},
                    .textDelay = std::nullopt},
                   new QWidget);
    page.show();
    // The headline is painted in runs of different weight but has to arrive as one element, so the
    // wait is for the full joined string.
    auto elements = readBusUntil([&](const auto& all) { return named(all, title).has_value(); });
    ASSERT_TRUE(named(elements, title)) << "the page's headline never showed on the bus";
    EXPECT_EQ(named(elements, title)->role, "heading");
    ASSERT_TRUE(named(elements, subtitle));
    EXPECT_EQ(named(elements, subtitle)->role, "label");

    // The permissions step draws its own headline.
    GrantedPermissions system;
    // Declaration order matters: the model keeps references to the permissions and the clock, and
    // the screen keeps one to the model, so they must be destroyed in the reverse order.
    ManualClock clock;
    SetupPermissionsModel model(system, {.viewed = [](bool) {}, .observe = [](bool, bool) {}, .forgetObservation = [] {},
                                         .microphoneDenied = [] {}},
                                clock);
    SetupPermissionsScreen permissions(model, [] {}, [] {});
    permissions.show();
    elements = readBusUntil([&](const auto& all) { return named(all, QStringLiteral("Enable the Orvelle setup")).has_value(); });
    ASSERT_TRUE(named(elements, QStringLiteral("Enable the Orvelle setup")));
    EXPECT_EQ(named(elements, QStringLiteral("Enable the Orvelle setup"))->role, "heading");
    EXPECT_TRUE(named(elements, QStringLiteral("Switch on both settings above. This screen updates on its own once you're done.")));
}

// The steps that paint their headline or lines outside the page's own text: each text is read on the bus
// with its role, and a text that changes on screen changes there too.
TEST(OnboardingScreens, PaintedTextsAreReadOnTheAccessibilityBus) {
    if (!orvelle::testing::isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        // Same scheme as the headline test: the string has to name this very test for the child to
        // run it.
        const auto child = orvelle::testing::runTestInChild(
            "OnboardingScreens.PaintedTextsAreReadOnTheAccessibilityBus",
            {{"QT_QPA_PLATFORM", "xcb"}, {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1"}, {"QT_NO_GLIB", "1"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    ManualClock clock;
    InMemoryUserDefaults defaults;
    orvelle::testing::FakeModifierWatch watch;
    input::PushToTalk ptt({}, watch, clock, defaults, [](input::ShortcutTelemetryKey, bool) {});
    ptt.start();

    struct Read {
        QString name, role;
    };
    struct Case {
        const char* step;
        std::function<QWidget*()> make;
        std::vector<Read> reads;
    };
    // Each case holds a factory and not a widget, so a screen exists only during its own turn and
    // the bus does not show several steps together.
    const std::vector<Case> cases = {
        {"just say it", [&] { return new JustSayItScreen(clock, [] {}); },
         {{"Just say it. Orvelle types it.", "heading"},
          {"Hold the key and talk. Clean, accurate text lands where you're writing.", "label"}}},
        {"shortcut", [&] { return new ShortcutKeyScreen(ptt, [] {}, [] {}); },
         {{"Press and hold Right Ctrl key to switch to Orvelle", "heading"},
          {"Try it now. An orange border means Orvelle is active.", "label"},
          {"You can change this key anytime in Profile.", "label"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        std::unique_ptr<QWidget> screen(c.make());
        screen->show();
        // Waits for all of the step's texts, not just the first, so a text that arrives late is
        // not taken for a missing one.
        const auto elements = readBusUntil([&](const auto& all) {
            return std::ranges::all_of(c.reads, [&](const Read& r) { return named(all, r.name).has_value(); });
        });
        for (const Read& r : c.reads) {
            const auto e = named(elements, r.name);
            // A missing text is recorded and the loop goes on, so one run names each absent text
            // and an empty optional is never dereferenced for its role.
            if (!e) {
                ADD_FAILURE() << r.name.toStdString() << " is not on the bus";
                continue;
            }
            EXPECT_EQ(e->role, r.role) << r.name.toStdString();
        }
    }

    // Holding the key turns the banner into its confirmation, for a screen reader too.
    ShortcutKeyScreen shortcut(ptt, [] {}, [] {});
    shortcut.show();
    // Drives the fake watch by hand: this reports a held key, and the empty set at the end of the
    // test reports its release.
    watch.handler({input::ShortcutModifierKey::fn}, false);
    const QString confirmed = QStringLiteral("Excellent, the key is functioning properly");
    const auto elements = readBusUntil([&](const auto& all) { return named(all, confirmed).has_value(); });
    EXPECT_TRUE(named(elements, confirmed)) << "the banner's new text never reached the bus";
    // Looked up in the snapshot that already has the confirmation, so the old text must have been
    // replaced, not merely joined by the new one.
    EXPECT_FALSE(named(elements, QStringLiteral("Try it now. An orange border means Orvelle is active.")));
    watch.handler({}, false);
}
