/*
 * Drives the page through its model on a hand-moved clock and checks that the chooser opens a
 * second time after either way of ending. The fixture's factory counts its calls and keeps the
 * close callback, so the test can end the chooser just as the sheet would.
 */
#include "identity/AuthPage.h"

#include "testing/ManualClock.h"
#include "ui/SheetHost.h"

#include <QCoreApplication>
#include <QPointer>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace std::chrono_literals;

namespace {

struct Page {
    orvelle::testing::ManualClock clock;
    int made = 0;
    bool givesSheet = true;
    QPointer<QWidget> sheet;
    std::function<void()> close;
    // Declared last: the page holds a reference to the clock and its factory writes to the members
    // above, so they must be built before it and outlive it.
    AuthPage page{new QWidget, clock, [this](std::function<void()> onClose) -> ui::TitledSheet {
                         ++made;
                         close = std::move(onClose);
                         sheet = givesSheet ? new QWidget : nullptr;
                         return {sheet, QStringLiteral("Backend")};
                     }};

    void fiveClicks() {
        for (int i = 0; i < 5; ++i) {
            clock.advance(200ms);
            page.model().countBackendClick();
        }
    }
};

}  // namespace

// However the chooser ends (no sheet to show, or a sheet closed without a choice), the page counts clicks
// again and the next five open it anew.
TEST(AuthPage, TheGestureWorksAgainAfterTheChooserCloses) {
    for (const bool givesSheet : {false, true}) {
        SCOPED_TRACE(givesSheet ? "a sheet closed without a choice" : "no sheet");
        Page p;
        p.givesSheet = givesSheet;
        p.fiveClicks();
        ASSERT_EQ(p.made, 1);
        if (givesSheet) {
            ASSERT_TRUE(p.sheet);
            EXPECT_EQ(ui::SheetHost::over(&p.page)->sheet(), p.sheet) << "the sheet is modal over the page";
            EXPECT_TRUE(p.page.model().isChoosingBackend());
            p.close();
            // The page only calls deleteLater on the sheet and the test runs no event loop, so the
            // pending deletion is delivered by hand.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_FALSE(p.sheet) << "the closed sheet goes";
        }
        EXPECT_FALSE(p.page.model().isChoosingBackend());
        p.fiveClicks();
        EXPECT_EQ(p.made, 2);
    }
}
