/*
 * Checks the timed work of DashboardTasks on a clock that the tests move by hand, so waits of 900,
 * 700 and 200 ms are tried to the millisecond without real time passing. The fixture's variables
 * play the page shown and the state of the window, and the results are read from the languages
 * model, the toast centre and the stored key. Leaving, coming back and having nothing to wait for
 * are covered as well as the plain run.
 */
#include "app/DashboardTasks.h"

#include "core/UserDefaults.h"
#include "input/shortcut/DictationShortcut.h"
#include "settingsmodels/SpokenLanguages.h"
#include "testing/ManualClock.h"
#include "ui/testsupport/ToastFixture.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::app;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using Destination = DashboardTasks::Destination;

namespace {

// The clock and the toast centre come from ToastFixture. The fields' order matters, since tasks is
// built from those above it. destination and active are read through lambdas at each call, so a
// test can change them while a wait is running.
struct DashboardTasksTest : ToastFixture {
    InMemoryUserDefaults defaults;
    settingsmodels::SpokenLanguages languages{defaults, clock, [] { return QStringList{"en-US"}; }};
    Destination destination = Destination::home;
    bool active = true;
    DashboardTasks tasks{{languages, center, defaults, [this] { return destination; }, [this] { return active; },
                          [] { return input::DictationShortcuts::spokenName(input::DictationShortcut::fnOption); }},
                         clock};
};

TEST_F(DashboardTasksTest, TourStartsOnHomeAfterItsWaitAndFadesInATurnLater) {
    // Both signals write into one list, which is what shows their order.
    QStringList order;
    QObject::connect(&languages, &settingsmodels::SpokenLanguages::tourChanged, [&] { order << "step"; });
    QObject::connect(&languages, &settingsmodels::SpokenLanguages::tourShownChanged, [&] { order << "shown"; });
    tasks.appeared();
    // One millisecond short of tourDelay, which is 900 ms; the next advance reaches it exactly.
    clock.advance(899ms);
    EXPECT_FALSE(languages.tour());
    EXPECT_TRUE(order.isEmpty());
    clock.advance(1ms);
    EXPECT_EQ(languages.tour(), settingsmodels::LanguagesTourStep::intro);
    EXPECT_TRUE(languages.isTourShown());
    // The step is set before the tour becomes visible, so the layer has something to fade in.
    EXPECT_EQ(order, (QStringList{"step", "shown"}));
}

TEST_F(DashboardTasksTest, TourDoesNotStartWhenTheWaitEndsElsewhereOrWasCancelledOrWasTaken) {
    struct Case {
        const char* name;
        std::function<void(DashboardTasksTest&)> during;
    };
    // The first case lets the wait run out and is stopped by the check of the page; the second
    // cancels the wait itself.
    const Case cases[] = {
        {"another screen", [](DashboardTasksTest& t) { t.destination = Destination::history; }},
        {"dashboard left", [](DashboardTasksTest& t) { t.tasks.disappeared(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        destination = Destination::home;
        tasks.appeared();
        clock.advance(500ms);
        c.during(*this);
        // With the 500 ms before it this makes 1500 ms, well past the 900 ms mark, so a wait still
        // running would have ended by now.
        clock.advance(1s);
        EXPECT_FALSE(languages.tour());
        EXPECT_FALSE(languages.isTourShown());
    }
    // The next appearance tries again.
    destination = Destination::home;
    tasks.appeared();
    clock.advance(900ms);
    EXPECT_EQ(languages.tour(), settingsmodels::LanguagesTourStep::intro);

    // Once ended, it never starts again.
    languages.endTour();
    clock.advance(300ms);
    EXPECT_FALSE(languages.tour());
    tasks.appeared();
    clock.advance(2s);
    EXPECT_FALSE(languages.tour());
}

// The step moves only when the page opened is you and the step is openYou. The first row meets
// both conditions, and each of the others breaks one of them.
TEST_F(DashboardTasksTest, OpeningTheProfileMovesOnlyTheOpenYouStep) {
    const struct {
        std::optional<settingsmodels::LanguagesTourStep> before;
        Destination to;
        std::optional<settingsmodels::LanguagesTourStep> after;
    } cases[] = {
        {settingsmodels::LanguagesTourStep::openYou, Destination::you, settingsmodels::LanguagesTourStep::languages},
        {settingsmodels::LanguagesTourStep::intro, Destination::you, settingsmodels::LanguagesTourStep::intro},
        {settingsmodels::LanguagesTourStep::openYou, Destination::history, settingsmodels::LanguagesTourStep::openYou},
        {std::nullopt, Destination::you, std::nullopt},
    };
    for (const auto& c : cases) {
        languages.setTour(c.before);
        tasks.destinationChanged(c.to);
        EXPECT_EQ(languages.tour(), c.after);
    }
}

TEST_F(DashboardTasksTest, ShortcutNoticeWaitsForAKeyWindowThenShowsOnce) {
    defaults.setString(input::DictationShortcuts::migratedFromKey, "fn_space");
    active = false;
    tasks.appeared();
    // Long enough for 25 looks at 200 ms each, and none of them may show the toast while no window
    // is active.
    clock.advance(5s);
    EXPECT_FALSE(center.current());

    active = true;
    clock.advance(200ms);  // the next look sees the window
    // The look that saw the window replaced the poll with a wait of 700 ms counted from that
    // moment, so this ends one millisecond short.
    clock.advance(699ms);
    EXPECT_FALSE(center.current());
    clock.advance(1ms);
    ASSERT_TRUE(center.current());
    EXPECT_EQ(center.current()->kind, ui::ToastCenter::Kind::done);
    EXPECT_EQ(center.current()->text, QStringLiteral("Your dictation shortcut is now Right Ctrl + Alt"));
    EXPECT_FALSE(center.current()->action);
    EXPECT_FALSE(defaults.contains(input::DictationShortcuts::migratedFromKey));

    // Owed no longer: the next appearance shows nothing.
    center.dismiss();
    tasks.appeared();
    clock.advance(5s);
    EXPECT_FALSE(center.current());
}

TEST_F(DashboardTasksTest, ShortcutNoticeCancelledByLeavingStaysOwed) {
    defaults.setString(input::DictationShortcuts::migratedFromKey, "fn_space");
    tasks.appeared();
    // The window is active from the start, so the 700 ms wait began at once, without a poll.
    // Leaving at 500 ms cancels it before the step that removes the key.
    clock.advance(500ms);
    tasks.disappeared();
    clock.advance(5s);
    EXPECT_FALSE(center.current());
    EXPECT_TRUE(defaults.contains(input::DictationShortcuts::migratedFromKey));

    tasks.appeared();
    // The wait starts over in full; the 500 ms spent before leaving do not count.
    clock.advance(700ms);
    ASSERT_TRUE(center.current());
}

TEST_F(DashboardTasksTest, NoOwedNoticeMeansNoWaiting) {
    languages.setHasToured(true);
    // Compared with a count taken beforehand, as the fixture's other objects may have timers of
    // their own.
    const auto before = clock.pendingCount();
    tasks.appeared();
    EXPECT_EQ(clock.pendingCount(), before);
}

}  // namespace
