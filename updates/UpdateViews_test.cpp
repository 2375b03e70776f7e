// Update bar, update window content and menu row: look tables, behaviour and offscreen renders.
#include "updates/UpdateBar.h"
#include "updates/UpdateMenuRow.h"
#include "updates/UpdateView.h"

#include "testing/LogCapture.h"
#include "testing/QtPrinters.h"
#include "ui/SymbolButton.h"
#include "ui/TextButton.h"
#include "ui/testsupport/Screens.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLayout>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::updates;
using namespace orvelle::testing;

namespace {
// The update window reads the version alone, so 2.5 is the part of this offer that the expected
// notes contain.
const UpdateOffer offer{"2.5", 900, "Faster"};
}

// Retry gives the failure look and Restart the ready one. The notice titles differ here too, but
// the next test uses one title for both actions and still gets different labels.
TEST(UpdateBar, LookFollowsTheActionAlone) {
    const auto ready = UpdateBarLook::of({"Update ready", QString("Restart"), UpdateNotice::Weight::quiet, {}});
    EXPECT_FALSE(ready.failure);
    EXPECT_EQ(ready.symbol, "arrow.triangle.2.circlepath");
    EXPECT_EQ(ready.accessibleLabel, "A new version is ready. Restarting is all it takes. Restart.");
    const auto failed = UpdateBarLook::of({"Update failed", QString("Retry"), UpdateNotice::Weight::quiet, {}});
    EXPECT_TRUE(failed.failure);
    EXPECT_EQ(failed.symbol, "exclamationmark.circle.fill");
    EXPECT_EQ(failed.accessibleLabel, "The update did not finish downloading. Retry.");
    // Without an action the look is still built and its button falls back to Restart.
    EXPECT_EQ(UpdateBarLook::of({"Update ready", std::nullopt, UpdateNotice::Weight::quiet, {}}).buttonTitle, "Restart");
}

TEST(UpdateBar, RendersAndActs) {
    const std::vector<std::pair<QString, QString>> bars = {
        {"Restart", "A new version is ready. Restarting is all it takes. Restart."},
        {"Retry", "The update did not finish downloading. Retry."}};
    for (const auto& [action, label] : bars) {
        // Shown and read by assistive technology without a complaint from the toolkit.
        const LogCapture log;
        // Counts both routes to the callback: the mouse click brings it to 1, the accessible press
        // to 2.
        int acted = 0;
        UpdateBar bar({"Update", action, UpdateNotice::Weight::quiet, {}}, [&] { ++acted; });
        bar.resize(640, bar.sizeHint().height());
        // The height of 52 is what makes y = 26 the vertical middle in the pixel samples below.
        EXPECT_EQ(bar.height(), 52);
        const QImage image = renderAndSave(bar, action == "Retry" ? "update-bar-failed" : "update-bar-ready");
        EXPECT_TRUE(near(pixelAt(image, {6, 26}), UpdateBarLook::ground));
        // The button's plate, in the accent colour, at the right end.
        EXPECT_TRUE(near(pixelAt(image, {640 - 20 - 4.0, 26}), UpdateBarLook::accent));
        bar.button()->click();
        EXPECT_EQ(acted, 1);
        // One accessible element whose default action acts.
        QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&bar);
        // An ASSERT, because the lines after it dereference the pointer.
        ASSERT_NE(a11y, nullptr);
        EXPECT_EQ(a11y->role(), QAccessible::Button);
        // The inner button is not exposed as an element of its own, so the bar itself has to offer
        // the press action.
        EXPECT_EQ(a11y->childCount(), 0);
        EXPECT_EQ(a11y->text(QAccessible::Name), label);
        a11y->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ(acted, 2);
        // Read last, so that it covers the render, the click and the accessibility calls above.
        // Debug and info lines are let through; a warning or worse fails the test.
        for (const auto& line : log.lines())
            EXPECT_TRUE(line.type == QtDebugMsg || line.type == QtInfoMsg) << line.message.toStdString();
    }
}

// Home and Profile put the bar at their foot only for a notice with a button, inset 24 at the sides and
// the bottom.
TEST(UpdateBar, StandsAtAScreensFootOnlyForANoticeWithAButton) {
    using N = UpdateNotice;
    const std::optional<N> none;
    // Has a title and a version but no action text, so it must give null just like the absent
    // notice.
    const std::optional<N> nothingToPress = N{"Update available", std::nullopt, N::Weight::quiet, QString("2.5")};
    EXPECT_EQ(UpdateBar::atFootOfScreen(none, [] {}), nullptr);
    EXPECT_EQ(UpdateBar::atFootOfScreen(nothingToPress, [] {}), nullptr);
    int acted = 0;
    // The returned widget is given no parent, so the test owns it and deletes it.
    std::unique_ptr<QWidget> foot(
        UpdateBar::atFootOfScreen(N{"Update failed", QString("Retry"), N::Weight::quiet, QString("2.5")}, [&] { ++acted; }));
    ASSERT_NE(foot, nullptr);
    // QMargins takes left, top, right, bottom, so the top edge gets no inset.
    EXPECT_EQ(foot->layout()->contentsMargins(), QMargins(24, 0, 24, 24));
    // The function returns a container that holds the margins; the bar itself is a descendant and
    // has to be looked up.
    auto* bar = foot->findChild<UpdateBar*>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->look().failure);
    bar->button()->click();
    EXPECT_EQ(acted, 1);
}

TEST(UpdateViewLook, TablePerStage) {
    using L = UpdateViewLook;
    const auto found = L::of(UpdateStage::found(offer, false), false);
    EXPECT_EQ(found.title, "Update available");
    EXPECT_EQ(found.mainButton, (L::MainButton{"Update", UpdateAction::install}));
    EXPECT_EQ(found.versionNote, QString("Orvelle 2.5 · Takes a few seconds"));
    EXPECT_EQ(found.second, L::Second::later);
    EXPECT_TRUE(found.showsClose);

    // The stage says not required, yet the look is the forced one, because the second argument of
    // of() decides.
    const auto required = L::of(UpdateStage::found(offer, false), true);
    EXPECT_EQ(required.title, "Update required");
    EXPECT_EQ(required.second, L::Second::quit);
    EXPECT_FALSE(required.showsClose);
    // The stage's own flag does not block; only the decision does.
    EXPECT_TRUE(L::of(UpdateStage::found(offer, true), false).showsClose);

    // A total of 0 gives no progress value, so the bar cannot be determinate.
    EXPECT_EQ(L::of(UpdateStage::downloading(0, 0), false).bar, L::Bar::indeterminate);
    const auto quarter = L::of(UpdateStage::downloading(50, 200), false);
    EXPECT_EQ(quarter.bar, L::Bar::determinate);
    // Exact comparison works here because 50 / 200 is 0.25, which a double holds without rounding.
    EXPECT_EQ(quarter.progress, 0.25);
    EXPECT_FALSE(quarter.showsClose);
    // Together with the missing close button this leaves no way to dismiss a running download.
    EXPECT_EQ(quarter.second, L::Second::none);
    // A fraction above 1 is clamped, so the fill cannot run past the end of the track.
    EXPECT_EQ(L::of(UpdateStage::extracting(1.4), false).progress, 1.0);
    EXPECT_EQ(L::of(UpdateStage::checking(), false).bar, L::Bar::indeterminate);
    EXPECT_EQ(L::of(UpdateStage::installing(), false).bar, L::Bar::indeterminate);
    EXPECT_FALSE(L::of(UpdateStage::installing(), false).showsClose);

    // Blocking again overrides a stage that is not required, this time in the detail text.
    const auto ready = L::of(UpdateStage::readyToRelaunch(offer, false), true);
    EXPECT_EQ(ready.detail, "Restart Orvelle to install the required update. Dictation works again straight after.");
    EXPECT_EQ(ready.mainButton->title, "Restart to update");

    const auto failed = L::of(UpdateStage::failed("Broken.", offer, false), false);
    EXPECT_EQ(failed.detail, "Broken.");
    EXPECT_EQ(failed.versionNote, QString("Orvelle 2.5"));
    // A failure that does not block offers no Later; Try again and the close button are what is
    // left.
    EXPECT_EQ(failed.second, L::Second::none);
    // This line and the next cover the two ways to have no version: no offer at all, and an offer
    // whose version is empty. Both must drop the note and not show the bare product name.
    EXPECT_EQ(L::of(UpdateStage::failed("Broken.", std::nullopt, false), false).versionNote, std::nullopt);
    EXPECT_EQ(L::of(UpdateStage::found({"", 1, ""}, false), false).versionNote, std::nullopt);

    const auto upToDate = L::of(UpdateStage::upToDate(), false);
    EXPECT_EQ(upToDate.title, "You're up to date");
    EXPECT_EQ(upToDate.mainButton, (L::MainButton{"Done", UpdateAction::later}));
    // idle sets nothing in the switch, so this checks the default chosen before it.
    EXPECT_EQ(L::of(UpdateStage::idle(), true).second, L::Second::quit);
}

// Builds, renders and clicks through the view for 11 stages, each with and without blocking, which
// makes 22 views. The table describes the form that does not block; what blocking changes is
// worked out in the assertions.
TEST(UpdateView, RendersEveryStage) {
    struct Case {
        QString name;
        UpdateStage stage;
        std::optional<UpdateAction> main;  // the main button's action; none without one
        bool closable;                     // a close button when the update is not required
    };
    const std::vector<Case> stages = {
        {"found", UpdateStage::found(offer, false), UpdateAction::install, true},
        {"downloading", UpdateStage::downloading(50, 200), std::nullopt, false},
        {"downloading-unknown-size", UpdateStage::downloading(0, 0), std::nullopt, false},
        {"extracting", UpdateStage::extracting(0.6), std::nullopt, false},
        {"ready", UpdateStage::readyToRelaunch(offer, false), UpdateAction::install, true},
        {"failed", UpdateStage::failed("There is not enough disk space to install the update.", offer, false),
         UpdateAction::install, true},
        // The longest sentence, with an address that has nowhere to break.
        {"failed-shared-prefix",
         UpdateStage::failed("Orvelle is installed in /home/someone/.local among other programs' files, so it cannot update "
                             "itself. Download version 2.5 from https://downloads.orvelle.example/releases/Orvelle-2.5-x86_64.tar.gz "
                             "and install it.",
                             offer, false),
         UpdateAction::install, true},
        {"checking", UpdateStage::checking(), std::nullopt, true},
        {"installing", UpdateStage::installing(), std::nullopt, false},
        {"up-to-date", UpdateStage::upToDate(), UpdateAction::later, true},
        {"idle", UpdateStage::idle(), std::nullopt, true}};
    for (bool blocking : {false, true}) {
        for (const auto& [name, stage, main, closable] : stages) {
            // The assertions are shared by all 22 views, so a failure has to name its row and
            // mode.
            SCOPED_TRACE(name.toStdString() + (blocking ? " blocking" : ""));
            std::vector<UpdateAction> acts;
            int closes = 0, quits = 0;
            // The callbacks record into locals made anew for each view, so clicks in one row
            // cannot satisfy the checks of another.
            UpdateView view(stage, blocking, {[&](UpdateAction a) { acts.push_back(a); }, [&] { ++closes; }, [&] { ++quits; }});
            // The hint includes the wrapped text, so each image is as tall as its stage needs; the
            // long failure message makes a taller view.
            view.resize(view.sizeHint());
            // The transparent ground lets the corner check below tell unpainted pixels from
            // painted ones.
            const QImage image = renderAndSave(view, "update-window-" + name + (blocking ? "-blocking" : ""), Qt::transparent);
            // The corner stays clear; the top of the card is white.
            EXPECT_EQ(pixelAt(image, {1, 1}).alpha(), 0);
            EXPECT_TRUE(near(pixelAt(image, {120, 6}), Qt::white));
            // Blocking takes the close button away in every row, whatever the table says.
            EXPECT_EQ(view.closeButton() != nullptr, closable && !blocking);
            // An ASSERT, since a missing button would be dereferenced in the click below.
            ASSERT_EQ(view.mainButton() != nullptr, main.has_value());
            if (main) {
                view.mainButton()->click();
                // Compares the whole list, so a wrong action or a second call fails as well.
                EXPECT_EQ(acts, std::vector{*main});
            }
            if (view.secondButton()) {
                view.secondButton()->click();
                // The second button is Quit while blocking and Later otherwise, and Later ends in
                // the close callback. The close button is not clicked in this test, so closes can
                // only come from here.
                EXPECT_EQ(blocking ? quits : closes, 1);
            }
        }
    }
}

TEST(UpdateMenuRow, WordsAndActionOnlyWhenThereIsANotice) {
    // Without a notice the row asks for no space and has no open button, so the empty callbacks
    // are not reached.
    UpdateMenuRow empty(std::nullopt, {}, {});
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_EQ(empty.openButton(), nullptr);

    // Separate counters show that each button reaches its own callback: one click on each leaves
    // both at 1.
    int acted = 0, opened = 0;
    UpdateMenuRow ready(UpdateNotice{"Update ready", QString("Restart"), UpdateNotice::Weight::quiet, {}},
                           [&] { ++acted; }, [&] { ++opened; });
    ready.resize(300, 36);
    const QImage image = renderAndSave(ready, "update-menu-row-ready");
    EXPECT_TRUE(near(pixelAt(image, {4, 18}), UpdateMenuRow::ground));
    ASSERT_NE(ready.actionButton(), nullptr);
    ready.actionButton()->click();
    ready.openButton()->click();
    EXPECT_EQ(acted, 1);
    EXPECT_EQ(opened, 1);

    // A notice with a title but no action text, as during a download: the row still renders, but
    // has no action button.
    UpdateMenuRow downloading(UpdateNotice{"Downloading update", std::nullopt, UpdateNotice::Weight::quiet, {}}, {}, {});
    downloading.resize(300, 36);
    renderAndSave(downloading, "update-menu-row-downloading");
    EXPECT_EQ(downloading.actionButton(), nullptr);
}
