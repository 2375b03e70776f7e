/*
 * Steps an AuthStore through its asynchronous work one reply at a time and checks the state,
 * messages, saved user, log and repository calls after each step. A store call leaves a request
 * waiting in the fake repository; the test then answers or fails it by hand, while a manual clock
 * fires the retry and recheck timers without real waiting. Session-loss events and the rejection
 * closure arrive through the Qt event loop instead, so those tests spin the loop before they look.
 * Relaunches are played by building a second store on the same repository, saved user and
 * defaults, since those hold what outlives a store.
 */
#include "identity/AuthStore.h"

#include "identity/testsupport/FakeAuthRepository.h"
#include "testing/EventLoop.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using Kind = AuthStore::State::Kind;
using Reason = AuthStore::SignInOutcome::Reason;

namespace {

// Two users that differ in id and email, so a test can tell whose session ended up in the store.
const AuthUser adaInAuthStore{"user-1", "ada@example.com", QStringLiteral("Ada"), std::nullopt, false};
const AuthUser bob{"user-2", "bob@example.com", std::nullopt, std::nullopt, false};

// The store takes references or pointers to the clock, repository, saved user and defaults, and
// its callback writes to the presence list. It is therefore declared last: members are built in
// order of declaration and destroyed in reverse, so everything it uses exists before it and
// outlives it.
struct StoreFixture : ::testing::Test {
    ManualClock clock;
    FakeAuthRepository repo;
    // Its save counter tells a write by the store from a value that a test put into the stored
    // field itself.
    MemoryLastKnownUser lastKnown;
    // Keeps each published value in order rather than the latest one, so a repeated report shows
    // up as an extra element.
    std::vector<bool> presences;
    std::vector<AuthStore::SignInOutcome> outcomes;
    LogCapture log;
    InMemoryUserDefaults defaults;
    // The second argument turns the bypass off, so calls really reach the repository.
    AuthStore store{repo, false, &lastKnown, defaults, [this](bool p) { presences.push_back(p); }, clock};

    // Failed and cancelled steps are reported here; a successful sign-in adds nothing, which some
    // tests check through the size of this list.
    StoreFixture() {
        store.onSignInOutcome = [this](const AuthStore::SignInOutcome& o) { outcomes.push_back(o); };
    }
    QStringList authLog() const { return log.messages("Orvelle.auth"); }
    // Signs in by way of a launch restore, not a sign-in operation. It raises the restore count by
    // one and reports no outcome, which the counts in the tests below include.
    void signIn(const AuthUser& user = adaInAuthStore) {
        store.restore(0);
        repo.restores.answer(std::optional(user));
    }
    // A launch that opens offline from the saved user.
    void openOffline() {
        // The saved user has to be in place before the restore. With none, the same offline error
        // leads to timed retries and not to an offline start.
        lastKnown.stored = adaInAuthStore;
        store.restore(0);
        repo.restores.fail(AuthError::offline());
        // A failed ASSERT leaves this helper but not the test that called it, so that test would
        // run on. On success a first recheck is already scheduled for 5 s later.
        ASSERT_TRUE(store.isOffline());
    }
};

}  // namespace

// A successful reply holding no user is a definite answer, unlike an error: it is not retried, and
// it removes the saved user instead of opening offline from it.
TEST_F(StoreFixture, LaunchWithNothingStoredSignsOutAfterOneCall) {
    lastKnown.stored = adaInAuthStore;
    store.restore(0);
    EXPECT_TRUE(store.isCheckingSession());
    repo.restores.answer(std::optional<AuthUser>());
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_EQ(repo.restores.count, 1);
    EXPECT_FALSE(lastKnown.stored);
    EXPECT_EQ(presences, std::vector<bool>{false});
    store.clearPendingEmailCode();  // another signedOut: presence is not reported again
    EXPECT_EQ(presences, std::vector<bool>{false});
}

// A restore the service answered counts as confirmed: the user is online, saved for later offline
// starts, and presence is reported once.
TEST_F(StoreFixture, RestoredSessionIsSavedAsLastKnownUser) {
    signIn();
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
    EXPECT_FALSE(store.isOffline());
    EXPECT_EQ(lastKnown.saves, 1);
    EXPECT_EQ(presences, std::vector<bool>{true});
}

// Walks the recheck chain from an offline start to a confirmed session. The delay doubles from 5 s
// up to a ceiling: after 40 s, doubling would give 80 s, but the next wait is 60 s and stays
// there.
TEST_F(StoreFixture, UnreachableServiceWithSavedUserOpensOfflineAndRechecksWithGrowingDelays) {
    openOffline();
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
    EXPECT_EQ(repo.restores.count, 1);
    // The user came from the saved copy and the service has not confirmed it, so there is nothing
    // new to write.
    EXPECT_EQ(lastKnown.saves, 0) << "no save from an offline start";
    EXPECT_TRUE(authLog().contains("restore failed (offline) — opening from the profile saved on this device"));

    // Each failing recheck schedules the next: 5, 10, 20, 40, then every 60 s.
    int calls = 1;
    // Each delay is checked from both sides. For the first one, the count is still 1 at 4.999 s
    // and becomes 2 at 5 s. The recheck has to be failed in every round, because that failure is
    // what schedules the next one.
    for (int delay : {5, 10, 20, 40, 60, 60}) {
        clock.advance(std::chrono::seconds(delay) - 1ms);
        EXPECT_EQ(repo.restores.count, calls) << "before " << delay << " s";
        clock.advance(1ms);
        EXPECT_EQ(repo.restores.count, ++calls) << "at " << delay << " s";
        repo.restores.fail(AuthError::offline());
    }
    EXPECT_TRUE(authLog().contains("still offline: offline"));

    // Network back: an immediate recheck, then the chain restarts at 10 s.
    store.recheckIfOffline();
    // A 60 s wait was pending at this point, yet the recheck goes out at once. It takes the place
    // of the 5 s step, so the next delay is 10 s.
    EXPECT_EQ(repo.restores.count, ++calls);
    // A service error counts like being offline here: the user stays in, and the chain goes on.
    repo.restores.fail(AuthError::service("BAD_GATEWAY", std::nullopt));
    clock.advance(10s);
    EXPECT_EQ(repo.restores.count, ++calls);

    // The service answers: confirmed online, the chain ends and the user is saved.
    repo.restores.answer(std::optional(adaInAuthStore));
    EXPECT_FALSE(store.isOffline());
    EXPECT_FALSE(store.isRechecking());
    EXPECT_EQ(lastKnown.saves, 1);
    EXPECT_TRUE(authLog().contains("identity service reachable again — session confirmed"));
    // Ten minutes would hold ten rechecks at the longest delay, so an unchanged count shows that
    // no timer is left.
    clock.advance(10min);
    EXPECT_EQ(repo.restores.count, calls);
}

// Without a saved user there is nobody to open offline with, so the store asks again after 1 s and
// then after 2 s, and gives up when the third call fails.
TEST_F(StoreFixture, UnreachableServiceWithoutSavedUserTriesThreeTimesThenShowsSignIn) {
    store.restore(0);
    repo.restores.fail(AuthError::offline());
    clock.advance(999ms);
    EXPECT_EQ(repo.restores.count, 1);
    clock.advance(1ms);
    ASSERT_EQ(repo.restores.count, 2);
    // An error from outside AuthError is retried just like the offline one. It is passed as the
    // reply's unexpected value because it has to be wrapped in a RepositoryError first.
    repo.restores.answer(std::unexpected(RepositoryError(ForeignError{"socket closed"})));
    clock.advance(2s);
    ASSERT_EQ(repo.restores.count, 3);
    // The check still counts as running between and during retries, so the sign-in screen must not
    // appear yet.
    EXPECT_TRUE(store.isCheckingSession());
    repo.restores.fail(AuthError::notConfigured("x"));
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    // Three calls are one first try and two retries, which is the number in this message.
    EXPECT_TRUE(authLog().contains("restore exhausted 2 attempts — showing sign-in"));
    EXPECT_TRUE(authLog().contains("restore failed: offline"));
    EXPECT_TRUE(authLog().contains("restore failed: notConfigured(detail: \"x\")"));
    clock.advance(1h);
    EXPECT_EQ(repo.restores.count, 3);
}

// Separates two failures that are not about the network. An unreadable session may still be good,
// so the saved user stays and a retry is offered; a rejected one is over, so the saved user goes
// and nothing is retried.
TEST_F(StoreFixture, RejectedOrUnreadableStoredSession) {
    lastKnown.stored = adaInAuthStore;
    store.restore(0);
    repo.restores.fail(AuthError::sessionUnreadable());
    // A user is saved here, yet the store does not open offline: that fallback is for an
    // unreachable service, not for a session it cannot read.
    EXPECT_EQ(store.failureMessage(), "Your saved session could not be unlocked. Try again.");
    EXPECT_EQ(lastKnown.stored, adaInAuthStore) << "an unreadable session keeps the saved user";
    EXPECT_TRUE(store.offersRestoreRetry()) << "the retry the log announces";

    store.restore(0);
    repo.restores.fail(AuthError::unauthorized());
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_FALSE(store.offersRestoreRetry());
    // Without an offered retry this call must return without asking the repository, hence the
    // count of 2 from the two restores above.
    store.retryRestore();
    EXPECT_EQ(repo.restores.count, 2) << "nothing to read again";
    EXPECT_FALSE(lastKnown.stored);
    clock.advance(1h);
    EXPECT_EQ(repo.restores.count, 2) << "no retry";
    EXPECT_TRUE(authLog().contains("stored session rejected — signing out"));
}

// The keyring was locked at start: once the user unlocks it, Try again reads the stored session, working
// meanwhile; a keyring still locked offers the retry again.
TEST_F(StoreFixture, UnreadableStoredSessionIsReadAgainOnRetry) {
    store.restore(0);
    repo.restores.fail(AuthError::sessionUnreadable());
    ASSERT_TRUE(store.offersRestoreRetry());
    store.retryRestore();
    // Reading again shows as working, not as the unknown state of a launch, and the offer is
    // withdrawn meanwhile so that it cannot be taken up twice.
    EXPECT_TRUE(store.isWorking());
    EXPECT_FALSE(store.offersRestoreRetry());
    ASSERT_EQ(repo.restores.count, 2);
    repo.restores.fail(AuthError::sessionUnreadable());
    EXPECT_TRUE(store.offersRestoreRetry());

    // The callback belongs to this one retry and runs once the reply has settled the state.
    bool done = false;
    store.retryRestore([&] { done = true; });
    repo.restores.answer(std::optional(adaInAuthStore));
    EXPECT_TRUE(done);
    EXPECT_EQ(store.state(), AuthStore::State::signedIn(adaInAuthStore));
    EXPECT_FALSE(store.offersRestoreRetry());
    EXPECT_TRUE(authLog().contains("reading the stored session again"));

    // A sign-in that fails the same way is no stored session to read: a new sign-in is the way on.
    store.signOut();
    repo.signOuts.answer(std::monostate{});
    store.signInWithProvider(SocialProvider::google);
    repo.socials.fail(AuthError::sessionUnreadable());
    // The text is the same as after a failed restore, so a screen must go by offersRestoreRetry
    // and not by the message to decide which button to show.
    EXPECT_EQ(store.failureMessage(), "Your saved session could not be unlocked. Try again.");
    EXPECT_FALSE(store.offersRestoreRetry());
}

// A recheck can be in flight while the user signs out or signs in as someone else. Its late reply
// belongs to the session it was started for and must not touch the new state, whether it carries a
// user or none.
TEST_F(StoreFixture, RecheckThatReturnsAfterTheSessionChangedChangesNothing) {
    openOffline();
    store.recheckIfOffline();
    // Makes sure the recheck really is in flight. Without a waiting request, the late answer below
    // would have nothing to reply to.
    ASSERT_EQ(repo.restores.pending.size(), 1u);
    store.signOut();
    repo.signOuts.answer(std::monostate{});
    repo.restores.answer(std::optional(bob));
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());

    openOffline();
    store.recheckIfOffline();
    // Another user signs in online meanwhile; the late "no session" answer must not sign them out.
    store.signInWithProvider(SocialProvider::google);
    repo.socials.answer(bob);
    repo.restores.answer(std::optional<AuthUser>());
    EXPECT_EQ(store.currentUser(), bob);
}

// An offline start lets the user in before the service has confirmed the session, so a rejection
// by the first recheck, at 5 s, must take it back: signed out, with the notice, and the local
// tokens discarded.
TEST_F(StoreFixture, OfflineSessionRejectedByTheServiceSignsOutAndDiscardsTheTokens) {
    openOffline();
    clock.advance(5s);
    repo.restores.fail(AuthError::unauthorized());
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_EQ(store.sessionEndedMessage(), AuthStore::sessionEndedText);
    EXPECT_EQ(repo.discards, 1);
}

TEST_F(StoreFixture, SessionWatchSignsOutOnceStartedAndOnlyNotifiesASignedInUser) {
    store.startSessionWatch();
    // Starting twice must leave one watch. A second one would handle the same loss again, and the
    // log count of 1 below would fail.
    store.startSessionWatch();
    signIn();
    repo.lost->yield({});
    // The loss arrives through the event loop, so the state changes some time after the yield and
    // has to be waited for.
    ASSERT_TRUE(waitUntil([&] { return store.state().kind == Kind::signedOut; }));
    EXPECT_EQ(store.sessionEndedMessage(), AuthStore::sessionEndedText);
    EXPECT_EQ(authLog().count("SDK dropped the session — signing out"), 1);

    // While a sign-in runs: signed out without the notice (and the notice clears on the next sign-in).
    signIn();
    EXPECT_FALSE(store.sessionEndedMessage());
    // Left unanswered on purpose: the store is then working, not signed in, when the loss arrives,
    // and that is the case without a notice.
    store.requestEmailCode("ada@example.com");
    repo.lost->yield({});
    ASSERT_TRUE(waitUntil([&] { return store.state().kind == Kind::signedOut; }));
    EXPECT_FALSE(store.sessionEndedMessage());
}

// The loss event and the user's own sign-out overlap here. Since the user asked for it, the event
// must not bring up the text for an unexpected end.
TEST_F(StoreFixture, VoluntarySignOutNeverShowsTheSignedOutNotice) {
    store.startSessionWatch();
    signIn();
    store.signOut();
    repo.lost->yield({});  // the library announces the end before its sign-out call returns
    // Even when the service cannot be reached for the sign-out, the user ends up signed out on
    // this device.
    repo.signOuts.fail(AuthError::offline());
    // The test expects something not to happen, so there is no condition to wait for. This gives
    // the queued loss event time to be delivered before the checks.
    spinFor(20ms);
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_FALSE(store.sessionEndedMessage());
    EXPECT_FALSE(store.pendingEmailCode());
}

// A sign-out whose tokens stay in the keychain says so, and the next start removes them instead of
// restoring that session, as often as it takes; after that, starts are as before.
TEST_F(StoreFixture, ASignOutThatLeftItsTokensIsFinishedAtTheNextStart) {
    signIn();
    // The repository now fails to discard the local session as well, which is what leaves the
    // tokens behind.
    repo.discardFails = true;
    store.signOut();
    repo.signOuts.fail(AuthError::offline());
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_EQ(store.sessionEndedMessage(), AuthStore::signOutIncompleteText);
    EXPECT_TRUE(authLog().contains("sign-out: the session is still in the keychain — it is removed at the next start"));

    // Plays a relaunch: a new store on the same repository and defaults, where the mark of the
    // unfinished sign-out is kept. Such a start settles before restore returns, since no restore
    // request is waiting for a reply; the callback writes to a local variable and relies on that.
    auto nextStart = [&] {
        auto next = std::make_unique<AuthStore>(repo, false, &lastKnown, defaults, nullptr, clock);
        bool settled = false;
        next->restore(0, [&] { settled = true; });
        EXPECT_TRUE(settled);
        return next;
    };
    // Counted from here, so the checks do not depend on how many discards the sign-out itself
    // made.
    const int discards = repo.discards;
    auto next = nextStart();
    // The 1 is the restore made by signIn at the top; the new store added none.
    EXPECT_EQ(repo.restores.count, 1) << "the session is not restored";
    EXPECT_EQ(repo.discards, discards + 1);
    EXPECT_EQ(next->state(), AuthStore::State::signedOut());
    // The discard failed again, so the mark stays and the user is told again. The next start,
    // where it succeeds, shows no message.
    EXPECT_EQ(next->sessionEndedMessage(), AuthStore::signOutIncompleteText);

    repo.discardFails = false;
    next = nextStart();
    EXPECT_EQ(repo.restores.count, 1);
    EXPECT_EQ(repo.discards, discards + 2);
    EXPECT_EQ(next->state(), AuthStore::State::signedOut());
    EXPECT_FALSE(next->sessionEndedMessage());

    // Built by hand and not through the helper: with the mark gone, this restore waits for a
    // repository reply, so it would not have settled when the helper checks.
    next = std::make_unique<AuthStore>(repo, false, &lastKnown, defaults, nullptr, clock);
    next->restore(0);
    ASSERT_EQ(repo.restores.count, 2) << "nothing is pending any more";
    repo.restores.answer(std::optional(bob));
    EXPECT_EQ(next->currentUser(), bob);
}

// A sign-in after such a sign-out replaces the tokens it left: that session is restored as usual.
TEST_F(StoreFixture, ASignInAfterAnUnfinishedSignOutIsRestored) {
    signIn();
    repo.discardFails = true;
    store.signOut();
    // The service accepts the sign-out this time, yet the incomplete text still appears: it
    // depends on the local discard, not on the service's reply.
    repo.signOuts.answer(std::monostate{});
    ASSERT_EQ(store.sessionEndedMessage(), AuthStore::signOutIncompleteText);
    store.signInWithProvider(SocialProvider::google);
    repo.socials.answer(bob);
    EXPECT_FALSE(store.sessionEndedMessage());

    // Discarding still fails at this point. Had the sign-in left the mark in place, this start
    // would try another discard and ask for no restore, and the count of 2 would not be reached.
    AuthStore next(repo, false, &lastKnown, defaults, nullptr, clock);
    next.restore(0);
    ASSERT_EQ(repo.restores.count, 2);
    repo.restores.answer(std::optional(bob));
    EXPECT_EQ(next.currentUser(), bob);
}

// Rejections can come from requests that were sent earlier, so they count only while a user is
// signed in. In the unknown and signed-out states they leave no notice, no log line and no
// discard.
TEST_F(StoreFixture, SessionRejectedOnlyWhileSignedInAndDiscardsTheLocalSession) {
    store.sessionRejected();  // unknown
    store.restore(0);
    repo.restores.answer(std::optional<AuthUser>());
    store.sessionRejected();  // signed out
    EXPECT_FALSE(store.sessionEndedMessage());
    EXPECT_EQ(repo.discards, 0);
    EXPECT_FALSE(authLog().contains("the service rejected this session — signing out"));

    signIn();
    store.sessionRejected();
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_EQ(store.sessionEndedMessage(), AuthStore::sessionEndedText);
    EXPECT_EQ(repo.discards, 1);
}

TEST_F(StoreFixture, AccessTokenOnlyWhileSignedIn) {
    std::vector<std::optional<QString>> got;
    auto keep = [&](std::optional<QString> t) { got.push_back(t); };
    signIn();
    store.accessToken(keep);
    repo.tokens.answer(QStringLiteral("access-1"));
    store.accessToken(keep);
    // A failed token request is answered with none and logged; the caller gets no error to handle.
    repo.tokens.fail(AuthError::unauthorized());
    EXPECT_EQ(got, (std::vector<std::optional<QString>>{QStringLiteral("access-1"), std::nullopt}));
    EXPECT_TRUE(authLog().contains("access token unavailable: unauthorized"));

    // The sign-out is left unanswered: tokens are refused from the moment it is asked for, not
    // once the service has confirmed it.
    store.signOut();
    got.clear();
    const int asked = repo.tokens.count;
    store.accessToken(keep);
    EXPECT_EQ(got, (std::vector<std::optional<QString>>{std::nullopt}));
    EXPECT_EQ(repo.tokens.count, asked) << "no token outside a signed-in state";
}

// A request made at start, before the stored session is back, waits for the restore: it gets the
// restored user's token, or none once the restore found nobody or the store went away.
TEST(AuthStoreAtStart, ATokenAskedBeforeTheRestoreWaitsForIt) {
    struct Case {
        const char* name;
        std::function<void(FakeAuthRepository&)> restoreEnds;  // nullptr: the store goes first
        std::optional<QString> token;
    };
    const Case cases[] = {
        {"restored signed in",
         [](FakeAuthRepository& repo) {
             // The order matters: the restore's reply releases the waiting request, and only then
             // does the store ask the repository for a token that can be answered.
             repo.restores.answer(std::optional(adaInAuthStore));
             repo.tokens.answer(QStringLiteral("access-1"));
         },
         QStringLiteral("access-1")},
        {"nothing stored", [](FakeAuthRepository& repo) { repo.restores.answer(std::optional<AuthUser>()); }, std::nullopt},
        {"stored session rejected", [](FakeAuthRepository& repo) { repo.restores.fail(AuthError::unauthorized()); },
         std::nullopt},
        {"store gone before the restore", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything is built anew for each case, because a request waits while the session is
        // being checked, and that is the state a new store starts in.
        ManualClock clock;
        FakeAuthRepository repo;
        InMemoryUserDefaults defaults;
        // The saved-user store and the presence callback are both optional and left null here.
        auto store = std::make_unique<AuthStore>(repo, false, nullptr, defaults, nullptr, clock);
        std::vector<std::optional<QString>> got;
        store->accessToken([&](std::optional<QString> t) { got.push_back(t); });
        EXPECT_TRUE(got.empty()) << "not answered while the session is being checked";
        EXPECT_EQ(repo.tokens.count, 0);
        if (c.restoreEnds) {
            store->restore(0);
            c.restoreEnds(repo);
        } else {
            // Destroying the store answers the waiting request with none, so its caller is not
            // left hanging.
            store.reset();
        }
        EXPECT_EQ(got, (std::vector<std::optional<QString>>{c.token}));
    }
}

// With the bypass on, isSignedIn is true although the state is signedOut, so code that decides on
// access must ask isSignedIn and not look at the state.
TEST_F(StoreFixture, BypassedStoreSignsOutWithoutAskingTheRepository) {
    AuthStore bypassed(repo, true, nullptr, defaults, {}, clock);
    bypassed.restore(0);
    EXPECT_EQ(bypassed.state(), AuthStore::State::signedOut());
    EXPECT_TRUE(bypassed.isSignedIn());
    bypassed.signInWithProvider(SocialProvider::apple);
    // Neither count can be negative, so a sum of zero means that neither the restore nor the
    // sign-in reached the repository.
    EXPECT_EQ(repo.restores.count + repo.socials.count, 0);
}

// ---- sign-in -----------------------------------------------------------------------------------------

TEST_F(StoreFixture, ProviderSignInSucceedsFailsOrIsCancelled) {
    store.signInWithProvider(SocialProvider::google);
    EXPECT_TRUE(store.isWorking());
    EXPECT_EQ(repo.lastProvider, SocialProvider::google);
    repo.socials.fail(AuthError::unauthorized());
    // The message comes from the error alone, so it speaks of email and password even for a
    // provider. The reported reason does depend on the step: the same error is providerError here
    // and wrongCode when a code is entered.
    EXPECT_EQ(store.failureMessage(), "That email or password was not recognised.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::providerError));

    store.signInWithProvider(SocialProvider::apple);
    repo.socials.fail(AuthError::cancelled());
    // Cancelling is no failure: the store goes back to signed out without a text, but the outcome
    // is still reported, marked as cancelled.
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());
    EXPECT_FALSE(store.failureMessage());
    EXPECT_TRUE(outcomes.back().cancelled);

    store.signInWithProvider(SocialProvider::apple);
    repo.socials.answer(adaInAuthStore);
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
    EXPECT_EQ(lastKnown.saves, 1);
    // One failure and one cancellation; the successful sign-in added no outcome.
    EXPECT_EQ(outcomes.size(), 2u);
}

TEST_F(StoreFixture, EmailCodeRequestAndEntry) {
    store.verifyEmailCode("123456");
    EXPECT_TRUE(store.isCheckingSession()) << "no pending code: nothing happens";
    EXPECT_EQ(repo.codeCompletions.count, 0);

    store.requestEmailCode(" ada@example.com");
    // The leading space is kept: the store passes the address on unchanged and holds it the same
    // way in the pending code.
    EXPECT_EQ(repo.lastEmail, " ada@example.com");
    repo.codeStarts.answer(QStringLiteral("v-1"));
    EXPECT_EQ(store.pendingEmailCode(), (AuthStore::PendingEmailCode{" ada@example.com", "v-1"}));
    // Waiting for a code is not a state of its own. The store is signed out again, and a screen
    // recognises the code step by the pending code.
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());

    // A failed resend keeps the earlier request.
    store.requestEmailCode(" ada@example.com");
    repo.codeStarts.fail(AuthError::service("OTP_RESEND_COOLDOWN", std::nullopt));
    // Keeping the first verification id means the code step still has a request to check against
    // after a failed resend.
    EXPECT_EQ(store.pendingEmailCode()->verificationID, "v-1");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::providerError));

    store.verifyEmailCode("111111");
    EXPECT_EQ(repo.lastVerificationID, "v-1");
    repo.codeCompletions.fail(AuthError::unauthorized());
    EXPECT_EQ(store.failureMessage(), "That email or password was not recognised.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::wrongCode));
    // A wrong code does not use up the request, so the user can type another one without asking
    // for a new message.
    EXPECT_TRUE(store.pendingEmailCode());

    store.verifyEmailCode("222222");
    // This is the repository's SignInOutcome, the result of a call, not the AuthStore type of the
    // same name that reports failures. A brokered result arrives as a successful reply but does
    // not sign the user in, so it is shown and reported as a failure, here as wrongCode.
    repo.codeCompletions.answer(orvelle::identity::SignInOutcome::brokered(QUrl("https://login.example/continue")));
    EXPECT_EQ(store.failureMessage(), "That sign-in needs to be completed in a browser.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::wrongCode));

    store.verifyEmailCode("123456");
    repo.codeCompletions.answer(orvelle::identity::SignInOutcome::signedIn(adaInAuthStore));
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
    EXPECT_FALSE(store.pendingEmailCode());
}

TEST_F(StoreFixture, ClearingThePendingCode) {
    store.requestEmailCode("a@b");
    repo.codeStarts.answer(QStringLiteral("v-1"));
    store.verifyEmailCode("000000");
    repo.codeCompletions.fail(AuthError::offline());
    ASSERT_TRUE(store.failureMessage());
    // Leaving the code step drops the request and the error text together, so the sign-in screen
    // starts clean.
    store.clearPendingEmailCode();
    EXPECT_FALSE(store.failureMessage());
    EXPECT_FALSE(store.pendingEmailCode());
    EXPECT_EQ(store.state(), AuthStore::State::signedOut());

    // For a signed-in user the same call must leave the session alone and not fall back to signed
    // out.
    signIn();
    store.clearPendingEmailCode();
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
}

TEST(AuthStoreTexts, EveryErrorGivesItsStateAndReason) {
    struct Case {
        RepositoryError error;
        AuthStore::State state;
        // The reason expected when outcomeForError is told that a code was being entered; the next
        // field is for the other steps. The two differ in one row, unauthorized.
        Reason atCode;
        Reason atProvider;
    };
    const auto failed = [](const char* t) { return AuthStore::State::failed(QString::fromUtf8(t)); };
    // Service errors are sorted by parts of their code. Code_EXPIRED_rate gives codeExpired
    // although it also contains rate, and SEPARATE_X gives rateLimited, as RATE stands inside it
    // (SEPA-RATE). OTP_RESEND_COOLDOWN matches none of the groups and becomes providerError.
    // NETWORK gets the same text and reason as the offline error.
    const std::vector<Case> cases{
        {ForeignError{"x"}, failed("Sign-in did not complete. Please try again."), Reason::other, Reason::other},
        {AuthError::notConfigured("d"), failed("Sign-in is not configured in this build yet."), Reason::other, Reason::other},
        {AuthError::providerUnavailable(SocialProvider::google), failed("Google sign-in is not available yet."),
         Reason::providerError, Reason::providerError},
        {AuthError::service("OTP_CODE_EXPIRED", "c-1"), failed("Sign-in failed (OTP_CODE_EXPIRED). Please try again."),
         Reason::codeExpired, Reason::codeExpired},
        {AuthError::service("Code_EXPIRED_rate", std::nullopt), failed("Sign-in failed (Code_EXPIRED_rate). Please try again."),
         Reason::codeExpired, Reason::codeExpired},
        {AuthError::service("HTTP_429", std::nullopt), failed("Sign-in failed (HTTP_429). Please try again."),
         Reason::rateLimited, Reason::rateLimited},
        {AuthError::service("SEPARATE_X", std::nullopt), failed("Sign-in failed (SEPARATE_X). Please try again."),
         Reason::rateLimited, Reason::rateLimited},
        {AuthError::service("OTP_RESEND_COOLDOWN", std::nullopt),
         failed("Sign-in failed (OTP_RESEND_COOLDOWN). Please try again."), Reason::providerError, Reason::providerError},
        {AuthError::service("NETWORK", std::nullopt), failed("No connection. Check your network and try again."),
         Reason::network, Reason::network},
        {AuthError::unexpected("boom"), failed("Sign-in failed. Please try again."), Reason::other, Reason::other},
        {AuthError::unauthorized(), failed("That email or password was not recognised."), Reason::wrongCode,
         Reason::providerError},
        {AuthError::identityMissing(),
         failed("Sign-in could not be completed. Please contact support if this continues."), Reason::other, Reason::other},
        {AuthError::sessionUnreadable(), failed("Your saved session could not be unlocked. Try again."), Reason::other,
         Reason::other},
        {AuthError::offline(), failed("No connection. Check your network and try again."), Reason::network, Reason::network},
        {AuthError::keyringLocked(),
         failed("Sign-in needs your desktop keyring, which is locked. Unlock it (in Passwords and Keys, for example), "
                "then sign in again."),
         Reason::other, Reason::other},
        {AuthError::keyringMissing(),
         failed("Sign-in needs a desktop keyring, and none is running. Start your desktop's keyring (GNOME Keyring or "
                "KWallet), then sign in again."),
         Reason::other, Reason::other},
    };
    for (const Case& c : cases) {
        // The rows have no names, so the message text marks the failing one in the test output.
        SCOPED_TRACE(AuthStore::stateForError(c.error).message.toStdString());
        EXPECT_EQ(AuthStore::stateForError(c.error), c.state);
        EXPECT_EQ(AuthStore::outcomeForError(c.error, true), AuthStore::SignInOutcome::failed(c.atCode));
        EXPECT_EQ(AuthStore::outcomeForError(c.error, false), AuthStore::SignInOutcome::failed(c.atProvider));
    }
    // Kept out of the table because it leads to signedOut and not to a failed state. Its reason
    // has no meaning: comparing two cancelled outcomes ignores it.
    EXPECT_EQ(AuthStore::stateForError(AuthError::cancelled()), AuthStore::State::signedOut());
    EXPECT_TRUE(AuthStore::outcomeForError(AuthError::cancelled(), true).cancelled);
}

TEST(AuthStoreTexts, PersistenceWarningAndReasonTexts) {
    EXPECT_FALSE(AuthStore::persistenceWarning(std::nullopt));
    // The keychain status picks the text: -25244 names the entry the user has to delete, while
    // -25291 gets the general advice to sign in again next time.
    EXPECT_EQ(AuthStore::persistenceWarning(PersistenceFailure{KeychainError::unhandled(-25244), "x"}),
              "Signed in, but an older Orvelle entry in your keychain is blocking it — so you will be signed out "
              "again next time. Open Passwords and Keys, search for “com.tarnwick.orvelle.identity”, and delete it.");
    EXPECT_EQ(AuthStore::persistenceWarning(PersistenceFailure{KeychainError::unhandled(-25291), "x"}),
              "Signed in, but this device could not save your session. You will need to sign in again next time.");
    // Each reason must survive the way to text and back. A new Reason has to be added to this list
    // by hand.
    for (Reason r : {Reason::wrongCode, Reason::codeExpired, Reason::providerError, Reason::network,
                     Reason::rateLimited, Reason::other}) {
        EXPECT_EQ(fromString<Reason>(toString(r)), r);
        // The same text with its first letter raised must not be accepted, so parsing is sensitive
        // to case.
        const QString capital = toString(r).left(1).toUpper() + toString(r).mid(1);
        EXPECT_FALSE(fromString<Reason>(capital));
    }
}

TEST_F(StoreFixture, WarningFollowsTheLastPersistenceFailure) {
    // The sign-in itself succeeds; the store looks at this failure on completing it and warns that
    // the session may not last until the next start.
    repo.persistenceFailure = PersistenceFailure{KeychainError::unhandled(-25244), "unhandled(-25244)"};
    signIn();
    EXPECT_TRUE(store.warningMessage()->contains("“com.tarnwick.orvelle.identity”"));
    // Reset before the next sign-in, so that completing it does not set the warning again.
    repo.persistenceFailure.reset();
    store.signInWithProvider(SocialProvider::apple);
    EXPECT_FALSE(store.warningMessage()) << "working clears it";
    repo.socials.answer(adaInAuthStore);
    EXPECT_FALSE(store.warningMessage());
}

TEST_F(StoreFixture, CancelBrowserSignInIsForTheQuorrelRepositoryOnly) {
    // The provider's reply is held back, so the sign-in is still running when the cancel arrives.
    store.signInWithProvider(SocialProvider::apple);
    store.cancelBrowserSignIn();  // a fake repository: nothing happens
    EXPECT_TRUE(store.isWorking());
}

TEST(AuthStoreClosures, ReaderAndRejectionHoldTheStoreWeakly) {
    ManualClock clock;
    FakeAuthRepository repo;
    InMemoryUserDefaults defaults;
    auto store = std::make_unique<AuthStore>(repo, false, nullptr, defaults, std::function<void(bool)>{}, clock);
    // Both closures are taken before the restore and used after it, so they must look at the
    // store's state when called, not when made.
    auto read = AuthStore::tokenReader(store.get());
    auto reject = AuthStore::rejectionHandler(store.get());
    store->restore(0);
    repo.restores.answer(std::optional(adaInAuthStore));
    std::optional<QString> token = QStringLiteral("unset");
    read([&](std::optional<QString> t) { token = t; });
    repo.tokens.answer(QStringLiteral("access-1"));
    EXPECT_EQ(token, "access-1");
    reject();
    // The rejection is passed on to the store's thread through the event loop, so the sign-out is
    // not there yet when the call returns.
    ASSERT_TRUE(waitUntil([&] { return store->state().kind == Kind::signedOut; }));
    store.reset();
    // With the store gone the reader answers at once, during the call, and the token count stays
    // at 1 from the read above.
    read([&](std::optional<QString> t) { token = t; });
    EXPECT_FALSE(token);
    EXPECT_EQ(repo.tokens.count, 1) << "nothing is asked of a store that is gone";
    // Gone while signed in: a rejection handled by the store would discard the session.
    auto signedIn = std::make_unique<AuthStore>(repo, false, nullptr, defaults, std::function<void(bool)>{}, clock);
    auto rejectSignedIn = AuthStore::rejectionHandler(signedIn.get());
    signedIn->restore(0);
    repo.restores.answer(std::optional(adaInAuthStore));
    ASSERT_EQ(signedIn->state().kind, Kind::signedIn);
    signedIn.reset();
    // Taken after the first store's rejection has already made its discard, so only further ones
    // would show.
    const int discards = repo.discards;
    reject();
    rejectSignedIn();
    bool handled = false;  // queued after both rejections
    // Events posted to one thread are handled in the order they were posted, so once this one has
    // run, anything the two rejections queued has run too. Checking the count straight after the
    // calls would miss work still in the queue.
    QMetaObject::invokeMethod(qApp, [&] { handled = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(waitUntil([&] { return handled; }));
    EXPECT_EQ(repo.discards, discards) << "nothing is asked of a store that is gone";
}

// Password sign-in shows its failures through the state alone: after a brokered reply, a rejection
// and a success, onSignInOutcome has not been called.
TEST_F(StoreFixture, PasswordSignInReportsNoOutcome) {
    store.signInWithPassword("ada@example.com", "pw");
    repo.passwordSignIns.answer(orvelle::identity::SignInOutcome::brokered(QUrl("https://login.example/x")));
    // A brokered reply has its own text in this step. It differs from the one for a rejected
    // password below and from the one the code step shows for the same kind of reply.
    EXPECT_EQ(store.failureMessage(), "That email and password didn’t match.");
    store.signInWithPassword("ada@example.com", "pw");
    repo.passwordSignIns.fail(AuthError::unauthorized());
    EXPECT_EQ(store.failureMessage(), "That email or password was not recognised.");
    store.signInWithPassword("ada@example.com", "pw");
    repo.passwordSignIns.answer(orvelle::identity::SignInOutcome::signedIn(adaInAuthStore));
    EXPECT_EQ(store.currentUser(), adaInAuthStore);
    EXPECT_TRUE(outcomes.empty());
}
