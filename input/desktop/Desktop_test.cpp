#include "input/desktop/AtSpiAccessibility.h"
#include "input/desktop/X11Connection.h"
#include "input/desktop/X11Keyboard.h"
#include "input/desktop/X11RawInput.h"
#include "input/desktop/X11Workspace.h"
#include "input/testsupport/TextFieldsApp.h"

#include "testing/EventLoop.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace orvelle {
namespace {

using namespace std::chrono_literals;
using testing::waitUntil;

TEST(AtSpiOffsets, CodePointsAndUnits) {
    const QString text = QString::fromUtf8("a😀b");
    EXPECT_EQ(AtSpiAccessibility::unitsFromCodePoints(text, 2), 3);
    EXPECT_EQ(AtSpiAccessibility::unitsFromCodePoints(text, 9), 4);
    EXPECT_EQ(AtSpiAccessibility::codePointsFromUnits(text, 3), 2);
    EXPECT_EQ(AtSpiAccessibility::codePointsFromUnits(text, 4), 3);
}

TEST(Desktop, TypesIntoTheTestWindowAndReadsBack) {
    X11Connection x;
    ASSERT_TRUE(x.isOpen());
    SystemClock clock;
    X11Keyboard keyboard(x, clock);
    X11Workspace workspace(x);
    AtSpiAccessibility ax;
    ASSERT_TRUE(keyboard.isAvailable());
    ASSERT_TRUE(ax.isTrusted());
    testing::TextFieldsApp app;
    ASSERT_TRUE(app.isRunning());
    ASSERT_TRUE(app.focus("line"));
    ASSERT_TRUE(waitUntil([&] { auto f = workspace.frontmost(); return f && f->pid == app.pid(); }));
    ASSERT_TRUE(waitUntil([&] { return ax.focusedElement(app.pid()).has_value(); }));

    const QString text = QString::fromUtf8("Hé 你好 😀 مرحبا!");
    std::optional<bool> typed;
    QElapsedTimer t;
    t.start();
    keyboard.type(text, [&](bool ok) { typed = ok; });
    ASSERT_TRUE(waitUntil([&] { return typed.has_value(); }));
    EXPECT_TRUE(*typed);
    EXPECT_TRUE(waitUntil([&] { return app.text("line") == text; }, 5s)) << app.text("line")->toStdString();
    qInfo() << "typed in" << t.elapsed() << "ms, spare" << keyboard.spareKeycodeCount();
    auto element = ax.focusedElement(app.pid());
    ASSERT_TRUE(element);
    EXPECT_EQ((*element)->value(), text);
    EXPECT_EQ((*element)->selectedRange(), (UnitRange{text.size(), text.size()}));
}

}  // namespace
}  // namespace orvelle
