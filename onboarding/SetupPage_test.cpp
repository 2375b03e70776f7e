#include "onboarding/SetupPage.h"

#include "ui/MotionSettings.h"
#include "ui/testsupport/Screens.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;
using SetupPageRules::textPlacement;
using Placement = SetupPageRules::TextPlacement;

TEST(SetupPage, TextRevealAtInstants) {
    struct Case {
        std::optional<double> delay;
        double t;
        bool reduce;
        qreal opacity, top;
    };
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
    SetupPage page({SetupTitle::boldLead("Try", " it yourself"),
                       QStringLiteral("Follow the steps above. Orvelle catches it even when you correct yourself mid "
                                      "sentence."),
                       "Continue", [&] { ++pressed; }, [&] { ++back; }, 440, {500, 220}, std::nullopt},
                      art);
    const QImage img = orvelle::testing::renderAndSave(page, "onboarding-page");
    EXPECT_EQ(art->geometry(), QRect(400, 160, 200, 120));
    ASSERT_NE(page.backButton(), nullptr);
    const QRect cta = page.cta()->geometry();
    EXPECT_NEAR(cta.right() + 1, 940, 1);
    EXPECT_TRUE(orvelle::testing::near(orvelle::testing::pixelAt(img, QPointF(cta.center().x(), cta.top() + 3)), Qt::black, 4));
    page.cta()->click();
    page.backButton()->click();
    EXPECT_EQ(pressed, 1);
    EXPECT_EQ(back, 1);

    SetupPage noBack({SetupTitle("You're all set"), std::nullopt, "Finish", [] {}, {}, 440, {500, 220}, 1.0},
                        new QWidget);
    EXPECT_EQ(noBack.backButton(), nullptr);
    noBack.setRevealElapsed(0);
    EXPECT_EQ(noBack.textPlacement(), (Placement{0, 456}));
    orvelle::testing::renderAndSave(noBack, "onboarding-page-text-hidden");
    noBack.setRevealElapsed(2);
    orvelle::testing::renderAndSave(noBack, "onboarding-page-no-back");

    SetupEyebrow eyebrow("THE shortcut");
    orvelle::testing::renderAndSave(eyebrow, "onboarding-eyebrow");
}
