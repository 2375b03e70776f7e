/*
 * Renders one label of plain words and one with two emoji in it, and counts the strongly coloured
 * pixels of each image to show that the emoji are drawn in colour.
 */
#include "ui/Font.h"
#include "ui/TextLabel.h"
#include "ui/testsupport/Screens.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {
// Pixels that are clearly coloured: black text on white never gives one.
int colouredPixels(const QImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (QColor(image.pixel(x, y)).hsvSaturation() > 120) ++n;
    return n;
}
}  // namespace

TEST(Font, EmojiInUserTextDrawInColourFromTheEmojiFont) {
    // Stops the test when the font is absent, since the counts below would then say nothing about
    // the fallback.
    ASSERT_TRUE(QFontDatabase::families().contains(Font::emojiFamily()))
        << "the colour emoji font is missing: scripts/install-deps installs fonts-noto-color-emoji";
    const QFont font = Font::system(15);
    EXPECT_EQ(font.families(), (QStringList{Font::family(), Font::emojiFamily()}));

    TextLabel plain(TextBlock("Saved your words", font), Qt::black);
    TextLabel emoji(TextBlock(QString::fromUtf8("Saved \U0001F642 \U0001F680 words"), font), Qt::black);
    plain.resize(plain.sizeHint());
    emoji.resize(emoji.sizeHint());
    // Zero here shows that the counter ignores the words, so the next count is the emoji's own.
    EXPECT_EQ(colouredPixels(renderAndSave(plain, "text-plain")), 0);
    EXPECT_GT(colouredPixels(renderAndSave(emoji, "text-emoji")), 40);
}
