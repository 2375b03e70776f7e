#include "onboarding/PrivacySecureScreen.h"

#include "onboarding/Marquee.h"
#include "onboarding/SetupPage.h"
#include "ui/MotionSettings.h"
#include "ui/testsupport/Screens.h"

#include <QCoreApplication>
#include <QPainter>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::onboarding;

TEST(PrivacySecureScreen, MarqueeOffsetAtInstants) {
    struct Case {
        double span, t;
        bool reduce;
        double offset;
    };
    const QList<Case> cases = {
        {0, 5, false, 0},         // nothing measured: no motion
        {520, 0, false, -520},    // starts one cycle back
        {520, 13, false, -260},   // half a period: half a cycle
        {520, 25.999, false, -0.02},
        {520, 26, false, -520},   // jumps back by exactly one cycle
        {520, 39, false, -260},
        {520, 13, true, -520},    // reduced motion stands still
    };
    for (const Case& c : cases)
        EXPECT_NEAR(MarqueeRules::offset(c.span, 26, c.t, c.reduce), c.offset, 1e-6) << c.t;
}

TEST(PrivacySecureScreen, TextsAndAStripOfFrames) {
    EXPECT_EQ(PrivacySecureScreen::hiddenWords.size(), 15);
    EXPECT_EQ(PrivacySecureScreen::hiddenWords.last(), QString(9, QChar(0x2731)));
    EXPECT_TRUE(PrivacySecureScreen::messages[1].contains(QChar(0x2019)));
    int next = 0;
    PrivacySecureScreen screen([&] { ++next; }, {});
    EXPECT_GT(screen.messagesRow()->span(), 0);
    // The two rows share the width beside the mark.
    EXPECT_EQ(screen.messagesRow()->width(), screen.hiddenRow()->width());
    EXPECT_EQ(screen.page()->backButton(), nullptr);
    // Frames 0, 6.5, 13 and 19.5 s into the motion, stacked into one picture.
    QImage strip(1000 * 2, 4 * 180 * 2, QImage::Format_ARGB32);
    strip.fill(Qt::white);
    QPainter p(&strip);
    for (int i = 0; i < 4; ++i) {
        screen.setElapsed(6.5 * i);
        QImage frame = orvelle::testing::renderAndSave(screen, QStringLiteral("onboarding-privacy-%1").arg(i));
        frame.setDevicePixelRatio(1);
        p.drawImage(QRect(0, i * 360, 2000, 360), frame, QRect(0, 2 * 150, 2000, 360));
    }
    p.end();
    strip.save(QCoreApplication::applicationDirPath() + QStringLiteral("/../screens/onboarding-privacy-frames.png"));
    screen.page()->cta()->click();
    EXPECT_EQ(next, 1);
}
