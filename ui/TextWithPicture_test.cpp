#include "ui/TextWithPicture.h"

#include "ui/Font.h"
#include "ui/testsupport/Screens.h"

#include <QFontMetricsF>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using orvelle::testing::near;
using orvelle::testing::pixelAt;

namespace {

QImage block(QSize size, QColor colour) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

}  // namespace

// The picture stands in the line, hanging below the baseline by its offset; the text wraps around it and
// the widget is tall enough for a picture on its last line.
TEST(TextWithPicture, ThePictureHangsBelowTheBaselineAndTheTextWraps) {
    const QFont font = Font::system(14);
    const QFontMetricsF metrics(font);
    const QColor red(220, 30, 30);
    TextWithPicture label(QStringLiteral("Press and hold "), InlinePicture{block({40, 25}, red), -7, QStringLiteral("x")},
                          QStringLiteral(" keys to switch"), font, Qt::black, 6);
    EXPECT_EQ(label.accessibleName(), QStringLiteral("Press and hold  keys to switch"));
    const QSize one = label.sizeHint();
    label.resize(one);
    const auto at = label.pictureRect();
    ASSERT_TRUE(at);
    EXPECT_EQ(at->size(), QSizeF(40, 25));
    // The line's baseline is as low as the picture's part above it needs (or the font's ascent).
    const qreal baseline = std::max(metrics.ascent(), 25.0 - 7);
    EXPECT_NEAR(at->bottom(), baseline + 7, 0.5);
    EXPECT_GE(label.height(), at->bottom() - 0.5);
    EXPECT_GT(at->left(), metrics.horizontalAdvance(QStringLiteral("Press and hold")) - 1);
    const QImage shot = orvelle::testing::renderAndSave(label, "text-with-picture", Qt::white);
    EXPECT_TRUE(near(pixelAt(shot, at->center()), red));
    EXPECT_TRUE(near(pixelAt(shot, QPointF(at->right() + 2, at->center().y())), Qt::white));  // and only there

    // Narrow, the text wraps onto more lines (6 apart) and the widget grows.
    EXPECT_GT(label.heightForWidth(120), one.height() + metrics.height());
    label.resize(120, label.heightForWidth(120));
    orvelle::testing::renderAndSave(label, "text-with-picture-wrapped", Qt::white);

    // Without a picture, the fallback stands in the text.
    TextWithPicture fallback(QStringLiteral("Press and hold "), InlinePicture{std::nullopt, -7, QStringLiteral("fn + option")},
                             QStringLiteral(" keys"), font, Qt::black, 6);
    EXPECT_EQ(fallback.accessibleName(), QStringLiteral("Press and hold fn + option keys"));
    EXPECT_FALSE(fallback.pictureRect());
    EXPECT_NEAR(fallback.sizeHint().height(), metrics.height(), 2);
}
