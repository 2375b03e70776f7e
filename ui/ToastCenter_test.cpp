/*
 * Checks the toast slot's timing, replacement, hovering, announcements and text trimming. Time
 * moves only when a test advances the fixture's clock, so deadlines are tested to the millisecond
 * without waiting. The fixture also supplies the centre under test and an announcer that records
 * what it is told. The retry text and the traits of each kind are static or free functions, so
 * their tests need no fixture.
 */
#include "ui/ToastCenter.h"

#include "ui/testsupport/ToastFixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::ui;
using namespace std::chrono_literals;
using Toast = ToastCenter::Toast;
using Kind = ToastCenter::Kind;

namespace {

// Each call makes a new id, so a test that shows the same toast twice has to keep the returned
// value.
Toast toast(Kind kind, const QString& text = QStringLiteral("Saved")) { return Toast{QUuid::createUuid(), kind, text, {}}; }

using ToastCenterTest = orvelle::testing::ToastFixture;

}  // namespace

TEST_F(ToastCenterTest, LifetimeDependsOnKind) {
    for (auto [kind, seconds] : {std::pair{Kind::done, 3}, std::pair{Kind::failed, 6}}) {
        center.show(toast(kind));
        // Stops 1 ms short of the deadline and then lands on it: 2.999 s and 3 s for done, 5.999 s
        // and 6 s for failed. This catches a lifetime that is too short as well as one that is too
        // long.
        clock.advance(std::chrono::seconds(seconds) - 1ms);
        EXPECT_TRUE(center.current().has_value()) << toString(kind).toStdString();
        clock.advance(1ms);
        EXPECT_FALSE(center.current().has_value()) << toString(kind).toStdString();
    }
}

TEST_F(ToastCenterTest, NewToastReplacesOldAndGetsItsOwnLifetime) {
    center.show(toast(Kind::failed, "A"));
    // A has 1 s of its 6 s left when B arrives. B's own 3 s then run from 5 s to 8 s, so the later
    // checks fall at 7 s and 8 s.
    clock.advance(5s);
    const Toast b = toast(Kind::done, "B");
    center.show(b);
    ASSERT_EQ(center.current()->id, b.id);
    // A's countdown would end at 6 s; it must not take B away.
    clock.advance(2s);
    ASSERT_TRUE(center.current().has_value());
    EXPECT_EQ(center.current()->text, "B");
    clock.advance(1s);
    EXPECT_FALSE(center.current().has_value());
}

TEST_F(ToastCenterTest, ShowingSameToastAgainRestartsLifetimeAndNotifies) {
    const Toast a = toast(Kind::done);
    QSignalSpy changed(&center, &ToastCenter::currentChanged);
    center.show(a);
    clock.advance(2s);
    center.show(a);
    // Counted before the toast expires, since expiry emits currentChanged as well.
    EXPECT_EQ(changed.count(), 2);
    // Now 4 s after the first showing, past the 3 s at which the first countdown would have ended.
    clock.advance(2s);
    ASSERT_TRUE(center.current().has_value());
    EXPECT_EQ(center.current()->id, a.id);
    clock.advance(1s);
    EXPECT_FALSE(center.current().has_value());
}

TEST_F(ToastCenterTest, HoverStopsCountdownAndLeavingRestartsFullLifetime) {
    center.show(toast(Kind::done));
    clock.advance(2s);
    center.setHovering(true);
    EXPECT_FALSE(center.isCountingDown());
    // Far beyond either lifetime, so a countdown that was still running would have cleared the
    // toast.
    clock.advance(60s);
    ASSERT_TRUE(center.current().has_value());
    center.setHovering(false);
    EXPECT_TRUE(center.isCountingDown());
    // Only 1 s was left when the pointer came in. Surviving almost 3 s more shows that the
    // countdown starts over and does not resume.
    clock.advance(3s - 1ms);
    EXPECT_TRUE(center.current().has_value());
    clock.advance(1ms);
    EXPECT_FALSE(center.current().has_value());
}

TEST_F(ToastCenterTest, HoveringWithoutToastChangesNothing) {
    center.setHovering(true);
    // Leaving is the half that arms a countdown when a toast is present; with an empty slot it
    // must arm none.
    center.setHovering(false);
    EXPECT_FALSE(center.isCountingDown());
    EXPECT_EQ(clock.pendingCount(), 0u);
    EXPECT_FALSE(center.current().has_value());
}

TEST_F(ToastCenterTest, DismissClearsAtOnceAndCancelsCountdown) {
    center.show(toast(Kind::failed));
    center.dismiss();
    EXPECT_FALSE(center.current().has_value());
    EXPECT_FALSE(center.isCountingDown());
    // Asks the clock itself, so a callback left queued would show up even if the centre reported
    // no countdown.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(ToastCenterTest, FailureCarriesTryAgainWithTrimmedText) {
    int retries = 0;
    center.showFailure("Couldn't save. Please try again.", [&] { ++retries; });
    ASSERT_TRUE(center.current().has_value());
    // This refers into the centre's own slot, which the second failure overwrites. The id is
    // therefore copied out before that call.
    const Toast& t = *center.current();
    EXPECT_EQ(t.kind, Kind::failed);
    EXPECT_EQ(t.text, "Couldn't save.");
    ASSERT_TRUE(t.action.has_value());
    EXPECT_EQ(t.action->title, "Try again");
    t.action->run();
    EXPECT_EQ(retries, 1);
    // Each failure is a new toast.
    const QUuid first = t.id;
    center.showFailure("Again", [] {});
    EXPECT_NE(center.current()->id, first);
}

TEST_F(ToastCenterTest, AnnouncesEveryToastWithHighPriorityAndShowsWithoutWindow) {
    center.show(toast(Kind::done, "Added to your Dictionary"));
    ASSERT_EQ(announcer.said.size(), 1);
    EXPECT_EQ(announcer.said[0].first, "Added to your Dictionary");
    // The second recorded value is the priority that show() passes along with the text.
    EXPECT_EQ(announcer.said[0].second, 90);
    // From here on the announcer has no window to speak on; the toast and its countdown must not
    // depend on that.
    announcer.hasWindow = false;
    center.show(toast(Kind::done, "Unheard"));
    EXPECT_TRUE(center.current().has_value());
    EXPECT_TRUE(center.isCountingDown());
}

TEST_F(ToastCenterTest, CountdownEndsQuietlyWhenCentreIsGone) {
    {
        // The inner scope destroys the centre with its 3 s countdown still pending, while the
        // clock lives on.
        ToastCenter shortLived(clock, announcer);
        shortLived.show(toast(Kind::done));
    }
    EXPECT_EQ(clock.pendingCount(), 0u);
    clock.advance(10s);  // nothing left to fire, nothing crashes
}

TEST(ToastRetryText, Cases) {
    struct Case {
        QString in, out;
    };
    // The rows cover trimming, endings that are dropped whole and endings replaced by a full stop.
    // Spaces and tabs are trimmed first, which is why the tab-padded row still matches its ending,
    // while a line break or an ideographic space stays and hides it.
    const Case cases[] = {
        {"   ", ""},
        {"\t Network lost. Try again. \t", "Network lost."},
        {"Try again.", "Try again."},  // nothing before the ending: kept whole
        {" Try again.", "Try again."},
        {"Server busy. Please try again.", "Server busy."},
        {"Check your connection and try again.", "Check your connection."},
        {"Sign in again, then try again.", "Sign in again."},
        {" and try again.", "and try again."},  // trimmed first, so the leading space is gone
        {"Something failed. Try again.\n", "Something failed. Try again.\n"},  // line break keeps the ending
        {"Network lost. try again.", "Network lost. try again."},             // case-sensitive
        {QString::fromUtf8("Stop\u00a0Try again.\u3000"), QString::fromUtf8("Stop\u00a0Try again.")},
        {"Nothing to see", "Nothing to see"},
    };
    // The input is printed on failure, because all rows share this one line.
    for (const Case& c : cases) EXPECT_EQ(ToastCenter::retryText(c.in), c.out) << c.in.toStdString();
}

// Plain code-unit comparison would accept the U+0605 row, since that string does end in the units
// of " Try again."; only comparing whole characters rejects it.
TEST(ToastRetryText, ComparesWholeCharactersInCanonicalForm) {
    // "é" decomposed before the ending stays a character of its own; the ending still matches.
    EXPECT_EQ(ToastCenter::retryText(QString::fromUtf8("Caf\u0065\u0301. Try again.")), QString::fromUtf8("Caf\u0065\u0301."));
    // A combining mark on the ending's leading space fuses it into another character: no match.
    EXPECT_EQ(ToastCenter::retryText(QString::fromUtf8("Oops \u0301Try again.")), QString::fromUtf8("Oops \u0301Try again."));
    // A prepended mark (U+0605) takes the space after it into its own character: no match either.
    EXPECT_EQ(ToastCenter::retryText(QString::fromUtf8("Oops\u0605 Try again.")), QString::fromUtf8("Oops\u0605 Try again."));
}

TEST(ToastKinds, TraitsAndNames) {
    EXPECT_EQ(ToastCenter::symbolName(Kind::done), "checkmark");
    EXPECT_EQ(ToastCenter::symbolName(Kind::failed), "exclamationmark");
    // The colours are written out as numbers, so a change to the theme's toast colours fails here.
    EXPECT_EQ(ToastCenter::discColor(Kind::done), QColor(34, 160, 107));
    EXPECT_EQ(ToastCenter::discColor(Kind::failed), QColor(229, 72, 77));
    EXPECT_EQ(toastKindFromString("failed"), Kind::failed);
    // The capital letter is the point: names are matched case-sensitively.
    EXPECT_EQ(toastKindFromString("Done"), std::nullopt);
}
