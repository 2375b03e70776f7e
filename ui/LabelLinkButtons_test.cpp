#include "ui/LabelLinkButtons.h"

#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"

#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

// How many pixels of the ring's colour, and how many dark ones, lie on the edge of `box` (a link's box
// grown by a point): where the ring runs, and where Qt's dotted box would.
struct Edge {
    int ring = 0, dark = 0;
};
Edge edgeOf(const QImage& image, const QRectF& box) {
    Edge edge;
    const auto probe = [&](QPointF at) {
        const QColor c = pixelAt(image, at);
        if (near(c, FocusRing::color, 40)) ++edge.ring;
        else if (c.lightness() < 160) ++edge.dark;
    };
    for (qreal x = box.left(); x <= box.right(); x += 0.5) {
        probe({x, box.top() + 0.25});
        probe({x, box.bottom() - 0.25});
    }
    return edge;
}

}  // namespace

// The link the keyboard is on wears the kit's ring, shown by the window's rule, and never Qt's dotted box:
// Tab onto the line rings its first link, Tab again the second, and a click takes the ring away while the
// link keeps the keyboard.
TEST(LabelLinkButtons, TheLinkWithTheKeyboardWearsTheRingNotADottedBox) {
    FocusVisible rule;
    QWidget window;
    auto* field = new QLineEdit(&window);
    field->setGeometry(10, 5, 200, 24);
    auto* label = new QLabel(QStringLiteral("By continuing you agree to our <a href=\"t\">Terms</a> and <a href=\"p\">Privacy Policy</a>."),
                             &window);
    label->setStyleSheet(QStringLiteral("color: #555555;"));
    label->setTextFormat(Qt::RichText);
    label->setGeometry(10, 40, 400, 24);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QStringList followed;
    new LabelLinkButtons(*label, [&](const QString& href) { followed << href; });
    window.resize(420, 80);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    const auto links = labelLinks(*label);
    ASSERT_EQ(links.size(), 2u);
    const auto boxOf = [&](int i) { return QRectF(label->mapTo(&window, links[i].rect.topLeft()), links[i].rect.size()).adjusted(-3, 0, 3, 0); };

    field->setFocus();
    QTest::keyClick(field, Qt::Key_Tab);
    ASSERT_TRUE(label->hasFocus());
    QImage image = renderAndSave(window, "label-links-first-focused");
    EXPECT_GT(edgeOf(image, boxOf(0)).ring, 20) << "no ring around the first link";
    EXPECT_EQ(edgeOf(image, boxOf(1)).ring, 0) << "a ring around the link without the keyboard";

    QTest::keyClick(label, Qt::Key_Tab);
    ASSERT_TRUE(label->hasFocus());
    image = renderAndSave(window, "label-links-second-focused");
    EXPECT_EQ(edgeOf(image, boxOf(0)).ring, 0) << "the ring stayed on the first link";
    EXPECT_GT(edgeOf(image, boxOf(1)).ring, 20) << "no ring around the second link";
    QTest::keyClick(label, Qt::Key_Return);
    EXPECT_EQ(followed, QStringList{"p"});

    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(415, 10));
    ASSERT_TRUE(label->hasFocus());
    image = renderAndSave(window, "label-links-after-click");
    const Edge after = edgeOf(image, boxOf(1));
    EXPECT_EQ(after.ring, 0) << "a ring after a click";
    EXPECT_EQ(after.dark, 0) << "a dotted box around the link";
}
