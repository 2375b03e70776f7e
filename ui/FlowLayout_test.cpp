/*
 * Checks the wrap arithmetic on plain sizes first, then similar numbers through real widgets. The
 * static functions need no widget, and their heights are compared at one width because a layout
 * that measures and places differently would clip its items or leave a gap. The widget test calls
 * setGeometry directly, so its host is never shown.
 */
#include "ui/FlowLayout.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;

namespace {

QList<QSizeF> sizes(std::initializer_list<std::pair<qreal, qreal>> list) {
    QList<QSizeF> out;
    for (auto [w, h] : list) out.append(QSizeF(w, h));
    return out;
}

// A widget of a fixed ideal size.
class Box : public QWidget {
public:
    Box(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

}  // namespace

TEST(FlowLayoutMeasure, Cases) {
    struct Case {
        const char* name;
        std::optional<qreal> proposed;
        QList<QSizeF> items;
        QSizeF expected;
    };
    // Spacing is 8 throughout. At 150, 60 + 8 + 70 = 138 fits but 138 + 8 + 80 = 226 does not, so
    // two rows of 30 and one gap make 68.
    const Case cases[] = {
        {"empty, proposed", 200, {}, {200, 0}},
        {"empty, unproposed", std::nullopt, {}, {0, 0}},
        // One row: the sum of widths plus one trailing spacing per item.
        {"one row", std::nullopt, sizes({{60, 30}, {70, 20}, {80, 25}}), {60 + 70 + 80 + 3 * 8, 30}},
        {"wraps at 150", 150, sizes({{60, 30}, {70, 30}, {80, 30}}), {150, 68}},
        {"exact fit stays on the row", 138, sizes({{60, 30}, {70, 30}}), {138, 30}},
        {"one unit short wraps", 137, sizes({{60, 30}, {70, 30}}), {137, 68}},
        {"width 0: a row each", 0, sizes({{60, 30}, {70, 10}, {80, 20}}), {0, 30 + 8 + 10 + 8 + 20}},
        {"wider than the width stays whole", 50, sizes({{120, 30}}), {50, 30}},
        {"row as tall as its tallest", 100, sizes({{40, 10}, {40, 40}, {40, 20}}), {100, 40 + 8 + 20}},
        {"proposed width kept when rows are narrower", 500, sizes({{60, 30}}), {500, 30}},
    };
    for (const Case& c : cases) EXPECT_EQ(FlowLayout::sizeThatFits(c.proposed, c.items, 8), c.expected) << c.name;
}

TEST(FlowLayoutPlace, RowsFromTheLeftSharingTheirTop) {
    // The bounds start at (10, 20) and end at x = 160, so offsets from the origin show up too. The
    // second item starts at 10 + 60 + 8 = 78; the third would end at 236 and wraps to y = 20 + 30
    // + 8 = 58.
    const auto frames = FlowLayout::placeSubviews(QRectF(10, 20, 150, 400), sizes({{60, 30}, {70, 20}, {80, 30}, {200, 10}}), 8);
    const QList<QRectF> expected{
        QRectF(10, 20, 60, 30),
        QRectF(78, 20, 70, 20),   // shorter chip: same top, not centred
        QRectF(10, 58, 80, 30),   // wraps under the tallest of the first row
        QRectF(10, 96, 200, 10),  // wider than the bounds: alone on its row, reaching past the edge
    };
    EXPECT_EQ(frames, expected);
    // Placing agrees with measuring at the same width.
    EXPECT_EQ(FlowLayout::sizeThatFits(150, sizes({{60, 30}, {70, 20}, {80, 30}, {200, 10}}), 8).height(), 96 + 10 - 20);
}

TEST(FlowLayoutWidget, PlacesShownWidgetsAndAnswersHeightForWidth) {
    QWidget host;
    auto* flow = new FlowLayout(8, &host);
    auto* a = new Box(QSize(60, 30), &host);
    auto* b = new Box(QSize(70, 30), &host);
    auto* hidden = new Box(QSize(500, 500), &host);
    // An explicit hide makes its layout item empty. The other boxes are not on screen either, but
    // Qt does not count them as hidden while only their parent is unshown.
    hidden->hide();
    auto* c = new Box(QSize(80, 30), &host);
    for (QWidget* w : {static_cast<QWidget*>(a), static_cast<QWidget*>(b), static_cast<QWidget*>(hidden), static_cast<QWidget*>(c)})
        flow->addWidget(w);

    EXPECT_TRUE(flow->hasHeightForWidth());
    EXPECT_EQ(flow->heightForWidth(150), 68);
    EXPECT_EQ(flow->heightForWidth(400), 30);
    // 24 is three spacings of 8, one after each shown box; the hidden one adds neither width nor
    // gap.
    EXPECT_EQ(flow->sizeHint(), QSize(60 + 70 + 80 + 24, 30));

    flow->setGeometry(QRect(0, 0, 150, 68));
    EXPECT_EQ(a->geometry(), QRect(0, 0, 60, 30));
    EXPECT_EQ(b->geometry(), QRect(68, 0, 70, 30));
    // The third box would end at 226, past 150, so it starts a row at 30 + 8 = 38.
    EXPECT_EQ(c->geometry().topLeft(), QPoint(0, 38));
}
