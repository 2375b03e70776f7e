#include "ui/FocusRing.h"

#include "ui/BackButton.h"
#include "ui/Chip.h"
#include "ui/FocusVisible.h"
#include "ui/Font.h"
#include "ui/PrimaryButton.h"
#include "ui/ProviderButton.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/ToastActionButton.h"
#include "ui/WrappingChipsModel.h"

#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace orvelle;
using namespace orvelle::ui;
using namespace orvelle::testing;

namespace {

// Where a button takes clicks, asked of the button itself (its hit test is protected).
struct HitTest : QAbstractButton {
    static bool at(const QAbstractButton& button, QPoint pos) { return (button.*(&HitTest::hitButton))(pos); }
};

// The first and last columns of the button's middle row that take a click: its shape's side edges.
std::pair<int, int> hitEdges(const QAbstractButton& button) {
    const int y = button.height() / 2;
    int left = 0, right = button.width() - 1;
    while (left < right && !HitTest::at(button, {left, y})) ++left;
    while (right > left && !HitTest::at(button, {right, y})) --right;
    return {left, right};
}

}  // namespace

// The kit's buttons for the keyboard: Tab reaches each, a click leaves the focus where it was, the one that
// holds the focus wears the ring just inside the edges of where it takes clicks (its ground, plate, disc or
// capsule, past a shadow's bleed), and Enter (Return or the keypad's) presses it.
TEST(FocusRing, KitButtonsWearTheRingWhileFocusedAndEnterPressesThem) {
    WrappingChipsModel chips;
    chips.setTerms({"Casual"});
    chips.setOnSelect([](const QString&) {});
    const SymbolButton::Symbol plus{.name = "plus", .size = 13, .color = Theme::ink, .frame = QSizeF(20, 20)};
    const TextButton::Label link{.text = "Not now", .font = Font::system(13), .color = Theme::inkSubdued};
    struct Case {
        const char* name;
        std::function<QAbstractButton*(QWidget* window)> make;
        int width;  // 0: the button's own
    };
    const Case cases[] = {
        {"primary", [](QWidget* w) { return new PrimaryButton("Next", true, {}, w); }, 240},
        {"provider-outlined",
         [](QWidget* w) { return new ProviderButton("envelope", QSizeF(18, 18), "Continue with email", false, false, {}, w); }, 280},
        {"ghost-link", [&](QWidget* w) { return new TextButton(link, {InteractiveStyle::Hover::ghost, 8, QMargins(6, 4, 6, 4)}, w); }, 0},
        {"symbol-on-ground", [&](QWidget* w) { return new SymbolButton(plus, {InteractiveStyle::Hover::ground, 8, QMargins(5, 5, 5, 5)}, "Add", w); }, 0},
        {"back-disc", [](QWidget* w) { return new BackButton({}, w); }, 0},
        {"chip", [&](QWidget* w) { return new Chip(&chips, "Casual", w); }, 0},
        {"toast-action", [](QWidget* w) { return new ToastActionButton("Try again", w); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* field = new QLineEdit(&window);
        field->setGeometry(10, 5, 200, 24);
        QAbstractButton* button = c.make(&window);
        button->setGeometry(QRect(QPoint(10, 40), QSize(c.width > 0 ? c.width : button->sizeHint().width(), button->sizeHint().height())));
        int presses = 0;
        QObject::connect(button, &QAbstractButton::clicked, [&] { ++presses; });
        window.resize(320, 40 + button->height() + 10);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        field->setFocus();

        const auto [left, right] = hitEdges(*button);
        ASSERT_LT(left, right) << "no hit area across the middle";
        const QPointF leftRing = button->mapTo(&window, QPointF(left + 1, button->height() / 2));
        const QPointF rightRing = button->mapTo(&window, QPointF(right, button->height() / 2));

        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint((left + right) / 2, button->height() / 2));
        EXPECT_EQ(presses, 1);
        EXPECT_TRUE(field->hasFocus()) << "a click took the focus";
        QImage image = renderAndSave(window, QStringLiteral("focus-ring-%1-rest").arg(c.name));
        EXPECT_FALSE(near(pixelAt(image, leftRing), FocusRing::color, 60)) << "a ring without the focus";
        EXPECT_FALSE(near(pixelAt(image, rightRing), FocusRing::color, 60)) << "a ring without the focus";

        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(button->hasFocus()) << "Tab passed the button by";
        image = renderAndSave(window, QStringLiteral("focus-ring-%1-focused").arg(c.name));
        EXPECT_TRUE(near(pixelAt(image, leftRing), FocusRing::color, 30)) << "no ring inside the left edge";
        EXPECT_TRUE(near(pixelAt(image, rightRing), FocusRing::color, 30)) << "no ring inside the right edge";
        EXPECT_FALSE(near(pixelAt(image, leftRing + QPointF(5, 0)), FocusRing::color, 60)) << "the ring reaches too far in";

        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(presses, 2) << "Return did not press it";
        QTest::keyClick(button, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_EQ(presses, 3) << "the keypad's Enter did not press it";
        QTest::keyClick(button, Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(presses, 3) << "Ctrl+Return pressed it";

        field->setFocus();
        image = renderWidget(window);
        EXPECT_FALSE(near(pixelAt(image, leftRing), FocusRing::color, 60)) << "the ring stayed after the focus left";
    }
}

// A text field in a frame of its own wears the ring on the frame, by the same rule as the buttons: a click
// into the field gives it the keyboard and no ring, Tab gives it both, and a click aside takes the ring.
TEST(FocusRing, AFieldsFrameWearsTheRingWhenTheKeyboardBroughtTheFocus) {
    FocusVisible rule;
    QWidget window;
    auto* before = new BackButton({}, &window);
    before->move(10, 5);
    auto* frame = new QWidget(&window);
    frame->setGeometry(10, 50, 200, 34);
    auto* field = new QLineEdit(frame);
    field->setFrame(false);
    field->setGeometry(12, 5, 176, 24);
    FocusRing::drawOver(frame, field, 8);
    window.resize(220, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    const auto ringed = [&](const QString& name) {
        const QImage image = renderAndSave(window, name);
        return near(pixelAt(image, {10 + 1, 50 + 17}), FocusRing::color, 30) && near(pixelAt(image, {10 + 100, 50 + 1}), FocusRing::color, 30);
    };

    QTest::mouseClick(field, Qt::LeftButton);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_FALSE(ringed("focus-ring-field-clicked")) << "a click into the field showed the ring";
    before->setFocus();
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(field->hasFocus());
    EXPECT_TRUE(ringed("focus-ring-field-tab")) << "no ring around the field reached by Tab";
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(215, 95));
    EXPECT_FALSE(ringed("focus-ring-field-click-aside")) << "the ring stayed after a click";
}
