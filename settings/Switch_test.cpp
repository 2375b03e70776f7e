#include "settings/Switch.h"

#include "ui/FocusRing.h"

#include "testing/EventLoop.h"
#include "ui/testsupport/Screens.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::settings;
using namespace orvelle::testing;

// A switch that can be flipped is a Tab stop that wears the ring and flips with Space and Enter; a read-only
// one, which only mirrors a state shown elsewhere, is passed by: Tab goes on to the next field.
TEST(Switch, TabReachesOnlyASwitchThatCanBeFlipped) {
    struct Case {
        const char* name;
        bool readOnly;
    };
    for (const Case c : {Case{"editable", false}, Case{"read-only", true}}) {
        SCOPED_TRACE(c.name);
        QWidget window;
        auto* before = new QLineEdit(&window);
        auto* toggle = new Switch("Launch at login", c.readOnly, &window);
        auto* after = new QLineEdit(&window);
        before->setGeometry(10, 5, 200, 24);
        toggle->move(10, 40);
        after->setGeometry(10, 70, 200, 24);
        window.resize(220, 100);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
        before->setFocus();
        const QPointF edge(10 + 1.5, 40 + toggle->height() / 2.0);

        QTest::keyClick(before, Qt::Key_Tab);
        QImage image = renderAndSave(window, QStringLiteral("switch-%1-after-tab").arg(c.name));
        if (c.readOnly) {
            EXPECT_TRUE(after->hasFocus()) << "Tab stopped on the read-only switch";
            EXPECT_FALSE(near(pixelAt(image, edge), ui::FocusRing::color, 60));
            continue;
        }
        ASSERT_TRUE(toggle->hasFocus()) << "Tab passed the switch by";
        EXPECT_TRUE(near(pixelAt(image, edge), ui::FocusRing::color, 30)) << "no ring inside the track's edge";
        QTest::keyClick(toggle, Qt::Key_Return);
        EXPECT_TRUE(toggle->isChecked()) << "Return did not flip it";
        QTest::keyClick(toggle, Qt::Key_Enter, Qt::KeypadModifier);
        EXPECT_FALSE(toggle->isChecked()) << "the keypad's Enter did not flip it back";
    }
}
