/*
 * Checks the badge's measurements and its rendered pixels, then the tone description's sentences,
 * height and painting. The rendering tests draw a widget into an image and compare chosen pixels
 * with expected colours within a tolerance, which absorbs antialiasing and font differences.
 */
#include "ui/OptimisedBadge.h"
#include "ui/ToneDescription.h"

#include "ui/Font.h"
#include "ui/testsupport/Screens.h"

#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

TEST(OptimisedBadge, WidthIsMeasuredLabelRoundedUpPlusThirty) {
    // A whole width is left as it is, 51 + 30 = 81, while the slightest fraction takes the next
    // point, 52 + 30 = 82.
    EXPECT_EQ(OptimisedBadge::widthFor(51), 81);
    EXPECT_EQ(OptimisedBadge::widthFor(51.01), 82);
    const qreal measured = QFontMetricsF(Font::system(12, QFont::Medium)).horizontalAdvance("Optimized");
    EXPECT_EQ(OptimisedBadge::width(), std::ceil(measured) + 30);
    EXPECT_EQ(OptimisedBadge::width(), OptimisedBadge::width());
}

TEST(OptimisedBadge, RendersCapsuleWithTintedLabel) {
    OptimisedBadge badge;
    EXPECT_EQ(badge.sizeHint().height(), 22);
    EXPECT_EQ(badge.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(badge.accessibleName(), "Optimized");
    const QImage image = renderAndSave(badge, "optimised-badge");
    // Ground between the glyph and the label, and the border's 30 % orange at the top edge.
    EXPECT_TRUE(near(pixelAt(image, {18.5, 3}), OptimisedBadge::ground, 4));
    // badge.width() is the static measured width, not the widget's own; half of it is still well
    // inside the straight part of the top edge.
    const QColor edge = pixelAt(image, {badge.width() / 2.0, 0.25});
    // The border is 30 % tint over the ground, mixed per channel: red 255, green 170.8 + 36.3 =
    // 207, blue 164.5 + 8.4 = 173.
    EXPECT_TRUE(near(edge, QColor(qRound(255 * 0.7 + 255 * 0.3), qRound(244 * 0.7 + 121 * 0.3), qRound(235 * 0.7 + 28 * 0.3)), 10));
    // Some pixel of the label is close to the full tint.
    bool tinted = false;
    // The search covers the label's area, from just past its start to the 8 points kept free at
    // the right, and stops at the first match. It depends on no exact glyph shape.
    for (int x = 22; x < badge.width() - 8 && !tinted; ++x)
        for (int y = 6; y < 16 && !tinted; ++y) tinted = near(pixelAt(image, QPointF(x, y)), OptimisedBadge::tint, 30);
    EXPECT_TRUE(tinted);
}

TEST(ToneDescription, SentencesByNameInAnyCase) {
    EXPECT_EQ(ToneDescription::text("FORMAL"), "Full sentences, full punctuation structure, zero filler words.");
    EXPECT_EQ(ToneDescription::text("Casual"), "Your words and slang,\nlightly tidied.");
    EXPECT_EQ(ToneDescription::text("urgent"), "Short, action forward, blunt sentences.");
    // An unknown name and an empty one both give no sentence rather than a default.
    EXPECT_EQ(ToneDescription::text("Friendly"), std::nullopt);
    EXPECT_EQ(ToneDescription::text(""), std::nullopt);
}

TEST(ToneDescription, KeepsTheTallestHeightWhateverTheTone) {
    ToneDescription description;
    const int width = 220;
    // Taken before a tone is set, so the loop shows that the height neither grows nor shrinks once
    // there is one.
    const int withoutTone = description.heightForWidth(width);
    for (const QString& tone : {QString("Formal"), QString("casual"), QString("Urgent"), QString("Playful")}) {
        description.setTone(tone);
        EXPECT_EQ(description.heightForWidth(width), withoutTone) << tone.toStdString();
    }
    // The casual sentence always takes two lines, so even a very wide description is two lines tall.
    const int lineHeight = int(std::ceil(QFontMetricsF(Font::system(13)).height()));
    // At 2000 wide nothing needs to wrap, so the second line can only come from the line break
    // within the casual sentence.
    EXPECT_GE(description.heightForWidth(2000), 2 * lineHeight);

    description.setTone(QString("Formal"));
    description.resize(width, withoutTone);
    const QImage image = renderAndSave(description, "tone-description");
    bool inked = false;
    // Looks along one row near the top left for a pixel close to the ink colour, which proves that
    // the sentence is painted.
    for (int x = 0; x < 60 && !inked; ++x) inked = near(pixelAt(image, QPointF(x, 8)), ToneDescription::ink, 40);
    EXPECT_TRUE(inked);
    description.setTone(std::nullopt);
    const QImage blank = renderWidget(description);
    // The same row that held ink must now be white, sampled at every fifth pixel. ASSERT stops at
    // the first miss instead of reporting dozens.
    for (int x = 0; x < width; x += 5) ASSERT_EQ(pixelAt(blank, QPointF(x, 8)), QColor(Qt::white)) << x;
}
