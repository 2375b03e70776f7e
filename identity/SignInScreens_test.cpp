#include "identity/AuthFlow.h"
#include "identity/CodeView.h"
#include "identity/EmailView.h"
#include "identity/SignInView.h"
#include "identity/Wordmark.h"

#include "core/UserDefaults.h"
#include "identity/SignInParts.h"
#include "identity/testsupport/FakeAuthRepository.h"
#include "identity/testsupport/RecordingSignInTelemetry.h"
#include "input/testsupport/AccessibilityBus.h"
#include "input/testsupport/FocusHeard.h"
#include "input/testsupport/Person.h"
#include "input/testsupport/UserKeyboard.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"
#include "ui/AccessibleOverlay.h"
#include "ui/FocusRing.h"
#include "ui/FocusVisible.h"
#include "ui/Font.h"
#include "ui/LabelLinkButtons.h"
#include "ui/Outset.h"
#include "ui/PrimaryButton.h"
#include "ui/ProviderButton.h"
#include "ui/TextBlock.h"
#include "ui/Theme.h"
#include "ui/TabStops.h"
#include "ui/TextButton.h"
#include "ui/WarningBanner.h"
#include "ui/testsupport/Screens.h"
#include "ui/testsupport/TabWalk.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;

namespace {

const AuthUser adaInSignInScreens{"user-1", "ada@example.com", std::nullopt, std::nullopt, false};

struct Screens : ::testing::Test {
    ManualClock clock;
    FakeAuthRepository repo;
    RecordingSignInTelemetry telemetry;
    InMemoryUserDefaults storeDefaults;
    AuthStore store{repo, false, nullptr, storeDefaults, {}, clock};

    void signedOut() {
        store.restore(0);
        repo.restores.answer(std::optional<AuthUser>());
    }
    void pendingCode() {
        store.requestEmailCode("ada@example.com");
        repo.codeStarts.answer(QStringLiteral("v-1"));
    }
    // Somewhere inside the drawn text of a message there is a pixel of the message's red.
    static bool hasRed(const QImage& image, QRect area) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (near(pixelAt(image, QPointF(x + 0.5, y + 0.5)), SignInParts::failureRed, 40)) return true;
        return false;
    }
    // Shows a view as the active window, so that keys reach it as a person's would.
    static bool inFront(QWidget& view) {
        view.resize(view.sizeHint().expandedTo(QSize(500, 600)));
        view.show();
        view.activateWindow();
        return waitUntil([&] { return view.isActiveWindow(); });
    }
    static QRect areaOf(QWidget* w, QWidget* root) { return QRect(w->mapTo(root, QPoint(0, 0)), w->size()); }
    // Whether a message has the room for every line of its text, at its width.
    static bool showsWhole(const SignInMessage* message) {
        const QSizeF text = ui::TextBlock(message->text(), ui::Font::system(13)).sizeForWidth(message->width());
        return message->height() >= text.height();
    }
};

// The flow in the window that has the keyboard.
struct FlowInFront {
    InMemoryUserDefaults defaults;
    RecordingFlowHost host;
    AuthFlow flow;
    explicit FlowInFront(Screens& s) : flow(s.store, defaults, s.telemetry, host, s.clock) {
        flow.resize(1000, 660);
        flow.show();
        flow.activateWindow();
    }
    bool isActive() { return waitUntil([&] { return flow.isActiveWindow(); }); }
    // Signed out, on to the address page, with Ada's address typed; null when the page did not come.
    EmailView* addressTyped(Screens& s) {
        s.repo.restores.answer(std::optional<AuthUser>());
        flow.model().chooseEmail();
        auto* email = qobject_cast<EmailView*>(flow.current());
        if (email) QTest::keyClicks(email->field(), "ada@example.com");
        return email;
    }
};

}  // namespace

TEST_F(Screens, ChoiceIdleWaitingAndEveryFailureText) {
    signedOut();
    SignInView view(store, telemetry, [] {}, clock);
    QImage idle = renderAndSave(view, "sign-in-choice");
    EXPECT_FALSE(view.waitRow()->isVisible());
    EXPECT_TRUE(near(pixelAt(idle, {5, 5}), Qt::white, 2));

    QTest::mouseClick(view.appleButton(), Qt::LeftButton);
    EXPECT_TRUE(store.isWorking());
    EXPECT_TRUE(view.appleButton()->isBusy());
    EXPECT_FALSE(view.googleButton()->isBusy());
    EXPECT_FALSE(view.appleButton()->isEnabled() && view.appleButton()->parentWidget()->isEnabled());
    renderAndSave(view, "sign-in-choice-waiting-for-browser");
    EXPECT_TRUE(view.waitRow()->isVisibleTo(&view));
    EXPECT_EQ(telemetry.events, QStringList{"signupStarted apple"});

    // Cancel ends the wait quietly (the fake repository reports the cancelled wait).
    repo.socials.fail(AuthError::cancelled());
    EXPECT_FALSE(view.waitRow()->isVisibleTo(&view));
    EXPECT_TRUE(view.failure()->text().isEmpty());

    const std::vector<std::pair<QString, RepositoryError>> failures{
        {"not-configured", AuthError::notConfigured("x")},
        {"provider-unavailable", AuthError::providerUnavailable(SocialProvider::google)},
        {"service", AuthError::service("OTP_RESEND_COOLDOWN", std::nullopt)},
        {"unexpected", AuthError::unexpected("x")},
        {"unauthorized", AuthError::unauthorized()},
        {"identity-missing", AuthError::identityMissing()},
        {"session-unreadable", AuthError::sessionUnreadable()},
        {"offline", AuthError::offline()},
        {"keyring-locked", AuthError::keyringLocked()},
        {"keyring-missing", AuthError::keyringMissing()},
        {"other", ForeignError{"x"}},
    };
    for (const auto& [name, error] : failures) {
        store.signInWithProvider(SocialProvider::google);
        repo.socials.answer(std::unexpected(error));
        ASSERT_EQ(view.failure()->text(), *store.failureMessage());
        const QImage failed = renderAndSave(view, "sign-in-choice-failed-" + name);
        EXPECT_TRUE(hasRed(failed, areaOf(view.failure(), &view))) << name.toStdString();
        EXPECT_TRUE(showsWhole(view.failure())) << name.toStdString();
    }
}

// The keyring kept the stored session at start: the failure comes with the Try again it asks for, which
// reads the session again (the user has unlocked the keyring meanwhile).
TEST_F(Screens, ChoiceOffersTryAgainForAStoredSessionTheKeyringKept) {
    store.restore(0);
    repo.restores.fail(AuthError::sessionUnreadable());
    SignInView view(store, telemetry, [] {}, clock);
    const QImage offered = renderAndSave(view, "sign-in-choice-session-locked");
    ASSERT_TRUE(view.retryRow()->isVisibleTo(&view));
    EXPECT_TRUE(view.failure()->text().isEmpty()) << "said once, beside its button";
    EXPECT_EQ(view.retryText()->text(), "Your saved session could not be unlocked.");
    EXPECT_TRUE(hasRed(offered, areaOf(view.retryText(), &view)));
    EXPECT_GE(view.retryText()->width(), view.retryText()->sizeHint().width()) << "the sentence is cut";
    EXPECT_TRUE(QRect(QPoint(0, 0), view.size()).contains(areaOf(view.retryButton(), &view)));

    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    EXPECT_EQ(repo.restores.count, 2);
    EXPECT_TRUE(store.isWorking());
    EXPECT_FALSE(view.retryRow()->isVisibleTo(&view));
    repo.restores.fail(AuthError::sessionUnreadable());
    EXPECT_TRUE(view.retryRow()->isVisibleTo(&view)) << "still locked: offered again";

    QTest::mouseClick(view.retryButton(), Qt::LeftButton);
    repo.restores.answer(std::optional(adaInSignInScreens));
    EXPECT_TRUE(store.isSignedIn());
}

// The buttons of the status line take a person's click on the real window: "Try again" beside a stored
// session the keyring kept restores it, and "Cancel" beside the wait for the browser is pressed. The
// failure line shares their place and takes no click of theirs.
TEST_F(Screens, TheStatusLinesButtonsTakeTheRealPointersClick) {
    if (!inAccessibleChild()) return;
    Person person;
    ASSERT_TRUE(person.hands.isOpen());
    store.restore(0);
    repo.restores.fail(AuthError::sessionUnreadable());
    SignInView view(store, telemetry, [] {}, clock);
    ASSERT_TRUE(inFront(view));
    ASSERT_TRUE(waitUntil([&] { return view.retryButton()->isVisible(); }));
    ASSERT_TRUE(person.click(view.retryButton())) << "the click never arrived";
    EXPECT_EQ(repo.restores.count, 2) << "the click on Try again did nothing";
    EXPECT_TRUE(store.isWorking());
    repo.restores.answer(std::optional<AuthUser>());

    int cancels = 0;
    auto* cancel = qobject_cast<QAbstractButton*>(view.cancelButton());
    ASSERT_NE(cancel, nullptr);
    QObject::connect(cancel, &QAbstractButton::clicked, [&] { ++cancels; });
    view.googleButton()->click();
    ASSERT_TRUE(waitUntil([&] { return view.cancelButton()->isVisible(); }));
    ASSERT_TRUE(person.click(view.cancelButton())) << "the click never arrived";
    EXPECT_EQ(cancels, 1) << "the click on Cancel did nothing";
    repo.socials.fail(AuthError::cancelled());
}

TEST_F(Screens, EmailEntryStates) {
    signedOut();
    int backs = 0;
    EmailView view(store, telemetry, [&] { ++backs; }, clock);
    renderAndSave(view, "email-entry");
    EXPECT_FALSE(view.sendButton()->isEnabled());

    QTest::keyClicks(view.field(), "ada@example.com");
    EXPECT_TRUE(view.sendButton()->isEnabled());
    renderAndSave(view, "email-entry-typed");

    QTest::keyClick(view.field(), Qt::Key_Return);
    EXPECT_EQ(repo.codeStarts.count, 1);
    EXPECT_FALSE(view.field()->isEnabled());
    EXPECT_EQ(view.sendButton()->label().text, "Sending…");
    renderAndSave(view, "email-entry-sending");

    repo.codeStarts.fail(AuthError::offline());
    EXPECT_EQ(view.errorLine()->text(), "No connection. Check your network and try again.");
    const QImage failed = renderAndSave(view, "email-entry-failed");
    EXPECT_TRUE(hasRed(failed, areaOf(view.errorLine(), &view)));
    EXPECT_EQ(view.field()->text(), "ada@example.com") << "the address stays";

    QTest::keyClick(view.field(), Qt::Key_Escape);
    EXPECT_EQ(backs, 1);
}

TEST_F(Screens, CodeEntryWithZeroThreeAndSixDigitsCountdownAndFailure) {
    pendingCode();
    CodeView view(store, telemetry, "ada@example.com", [] {}, clock);
    const QImage empty = renderAndSave(view, "code-entry-0-digits");
    EXPECT_EQ(view.entry()->accessibleDescription(), "Empty");
    EXPECT_EQ(view.countdown()->text(), "Resend in 0:30");
    EXPECT_FALSE(view.continueButton()->isEnabled());

    QTest::keyClicks(view.field(), "1a2-3");
    EXPECT_EQ(view.model().code(), "123");
    EXPECT_EQ(view.field()->text(), "123");
    EXPECT_EQ(view.entry()->accessibleDescription(), "1 2 3");
    const QImage three = renderAndSave(view, "code-entry-3-digits");
    // A filled box has the highlight border, an empty one the plain border.
    const QRect entry = areaOf(view.entry(), &view);
    const qreal boxWidth = (entry.width() - 50) / 6.0;
    const QPointF firstBorder(entry.left() + boxWidth / 2, entry.top() + 0.5);
    const QPointF lastBorder(entry.left() + 5 * (boxWidth + 10) + boxWidth / 2, entry.top() + 0.5);
    EXPECT_TRUE(near(pixelAt(three, firstBorder), ui::Theme::accentSoft, 30)) << pixelAt(three, firstBorder).name().toStdString();
    EXPECT_TRUE(near(pixelAt(three, lastBorder), ui::Theme::border, 30)) << pixelAt(three, lastBorder).name().toStdString();

    QTest::keyClicks(view.field(), "456");
    EXPECT_EQ(repo.codeCompletions.count, 1) << "six digits submit at once";
    EXPECT_EQ(view.continueButton()->label().text, "Checking…");
    renderAndSave(view, "code-entry-6-digits-checking");

    repo.codeCompletions.fail(AuthError::unauthorized());
    EXPECT_EQ(view.errorLine()->text(), "That email or password was not recognised.");
    EXPECT_TRUE(view.continueButton()->isEnabled());
    const QImage failed = renderAndSave(view, "code-entry-6-digits-failed");
    EXPECT_TRUE(hasRed(failed, areaOf(view.errorLine(), &view)));
    // A failure of three lines gets the room for all three.
    view.model().submit();
    repo.codeCompletions.fail(AuthError::keyringLocked());
    EXPECT_EQ(view.errorLine()->text(), AuthStore::keyringLockedText);
    const QImage locked = renderAndSave(view, "code-entry-6-digits-keyring-locked");
    EXPECT_TRUE(showsWhole(view.errorLine()));
    const QRect lockedArea = areaOf(view.errorLine(), &view);
    EXPECT_TRUE(hasRed(locked, lockedArea.adjusted(0, lockedArea.height() * 2 / 3, 0, 0))) << "the last line is drawn";

    clock.advance(21s);
    EXPECT_EQ(view.countdown()->text(), "Resend in 0:09");
    renderAndSave(view, "code-entry-resend-countdown");
    clock.advance(9s);
    EXPECT_FALSE(view.countdown()->isVisibleTo(&view));
    EXPECT_TRUE(view.resendButton()->isVisibleTo(&view));
    renderAndSave(view, "code-entry-resend-ready");
    QTest::mouseClick(static_cast<QAbstractButton*>(view.resendButton()), Qt::LeftButton);
    EXPECT_EQ(view.model().code(), "");
    EXPECT_EQ(view.countdown()->text(), "Resend in 0:30");
    EXPECT_EQ(telemetry.events.filter("codeResent"), QStringList{"codeResent 1"});
    (void)empty;
}

TEST_F(Screens, WordmarkWithAndWithoutTheStagingBadge) {
    Wordmark production(28, QColor(15, 15, 15), false);
    Wordmark staging(28, QColor(15, 15, 15), true);
    EXPECT_FALSE(production.hasStagingTag());
    EXPECT_TRUE(staging.hasStagingTag());
    EXPECT_EQ(production.sizeHint().width(), 126);  // 4.475 × 28, rounded up
    staging.resize(staging.sizeHint());
    const QImage image = renderAndSave(staging, "wordmark-staging");
    EXPECT_TRUE(near(pixelAt(image, {staging.width() - 6.0, staging.height() / 2.0}), StagingTag::fill, 40));
}

// The wordmark ends in a full stop set against the last letter, not a dot floating apart ("Orvelle .").
TEST_F(Screens, WordmarkFullStopSitsAgainstTheLastLetter) {
    Wordmark mark(18, QColor(15, 15, 15), false);
    mark.resize(mark.sizeHint());
    const QImage image = renderAndSave(mark, "wordmark-18");
    // Along a row through the stop, from the right: the stop, then the gap, then the letter before it.
    const int y = int(image.height() * 0.8);
    std::vector<bool> inked;
    for (int x = 0; x < image.width(); ++x) inked.push_back(qGray(image.pixel(x, y)) < 128);
    int x = image.width() - 1;
    while (x >= 0 && !inked[x]) --x;
    while (x >= 0 && inked[x]) --x;  // the stop
    int gap = 0;
    while (x >= 0 && !inked[x]) --x, ++gap;
    ASSERT_GT(x, 0) << "no letter before the stop";
    // At scale 2 the stop is about 8 pixels wide; a letter's own spacing is a few pixels, not a word's.
    EXPECT_LE(gap, 5);
    EXPECT_GE(gap, 1);
}

TEST_F(Screens, FlowShowsSplashChoiceAndTheSessionEndedBanner) {
    InMemoryUserDefaults defaults;
    RecordingFlowHost host;
    AuthFlow flow(store, defaults, telemetry, host, clock);
    flow.resize(1000, 660);
    flow.show();
    EXPECT_EQ(host.sessions, std::vector<bool>{false});
    renderAndSave(flow, "sign-in-flow-checking-session");
    repo.restores.answer(std::optional(adaInSignInScreens));
    EXPECT_EQ(flow.current()->objectName(), "onboarding");
    host.finishOnboarding();
    EXPECT_EQ(flow.current()->objectName(), "dashboard");
    EXPECT_EQ(host.attached, 1);

    store.sessionRejected();
    EXPECT_EQ(host.detached, 1);
    EXPECT_EQ(host.sessions, (std::vector<bool>{false, true, false}));
    ASSERT_NE(flow.banner(), nullptr);
    EXPECT_TRUE(qobject_cast<SignInView*>(flow.current()));
    renderAndSave(flow, "sign-in-flow-session-ended");

    // The screens' own buttons move the flow: e-mail, then back to the choice.
    auto* choice = qobject_cast<SignInView*>(flow.current());
    QTest::mouseClick(choice->emailButton(), Qt::LeftButton);
    auto* email = qobject_cast<EmailView*>(flow.current());
    ASSERT_NE(email, nullptr);
    QTest::keyClick(email->field(), Qt::Key_Escape);
    EXPECT_TRUE(qobject_cast<SignInView*>(flow.current()));

    // Signed in again, then out, but the keyring kept the session: the choice says so.
    store.restore(0);
    repo.restores.answer(std::optional(adaInSignInScreens));
    ASSERT_EQ(flow.current()->objectName(), "dashboard");
    repo.discardFails = true;
    store.signOut();
    repo.signOuts.answer(std::monostate{});
    EXPECT_TRUE(qobject_cast<SignInView*>(flow.current()));
    ASSERT_NE(flow.banner(), nullptr);
    EXPECT_EQ(store.sessionEndedMessage(), AuthStore::signOutIncompleteText);
    renderAndSave(flow, "sign-in-flow-sign-out-incomplete");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    flow.hide();
}

// Typing goes to the code field as soon as the code page shows, with no click on the boxes first: the
// page appears while the store is still busy with the request, when its field cannot take the focus.
// Keys are pressed through XTest on the test session's X server (in a child with the xcb platform).
TEST_F(Screens, TheCodePageTakesTheDigitsTypedAsItAppears) {
    if (!isChildTest()) {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "no X server";
        const auto child = runTestInChild("Screens.TheCodePageTakesTheDigitsTypedAsItAppears", {{"QT_QPA_PLATFORM", "xcb"}});
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    FlowInFront front(*this);
    ASSERT_TRUE(front.isActive());
    AuthFlow& flow = front.flow;
    EmailView* email = front.addressTyped(*this);
    ASSERT_NE(email, nullptr);
    QTest::keyClick(email->field(), Qt::Key_Return);
    ASSERT_EQ(repo.codeStarts.count, 1);
    repo.codeStarts.answer(QStringLiteral("v-1"));
    auto* code = qobject_cast<CodeView*>(flow.current());
    ASSERT_NE(code, nullptr);
    ASSERT_TRUE(waitUntil([&] { return code->isVisible(); }));

    for (const char* digit : {"1", "2", "3", "4", "5", "6"}) user.tap(digit);
    user.sync();
    EXPECT_TRUE(waitUntil([&] { return repo.codeCompletions.count == 1; })) << code->model().code().toStdString();
    EXPECT_EQ(code->model().code(), "123456");
    flow.hide();
}

// The address sent by keyboard: the code page appears while the store is still busy and its field cannot
// take the keyboard yet. The keyboard waits for the field and goes there once; before, it rested on
// "Back" a moment, and a screen reader spoke it.
TEST_F(Screens, TheCodePageGivesTheKeyboardOnceToItsField) {
    if (!inAccessibleChild()) return;
    UserKeyboard keys;
    ASSERT_TRUE(keys.isOpen());
    FlowInFront front(*this);
    ASSERT_TRUE(front.isActive());
    AuthFlow& flow = front.flow;
    EmailView* email = front.addressTyped(*this);
    ASSERT_NE(email, nullptr);
    FocusHeard bus;
    ASSERT_TRUE(bus.listening());
    const QString address = email->field()->accessibleName();
    ASSERT_TRUE(bus.heardOnceMoving(email, address)) << bus.listen().join(", ").toStdString();
    bus.clear();
    keys.tap("Return");
    keys.sync();
    ASSERT_TRUE(waitUntil([&] { return repo.codeStarts.count == 1; }));
    repo.codeStarts.answer(QStringLiteral("v-1"));
    auto* code = qobject_cast<CodeView*>(flow.current());
    ASSERT_NE(code, nullptr);
    EXPECT_TRUE(waitUntil([&] { return code->field()->hasFocus(); }));
    const QString field = code->field()->accessibleName();
    EXPECT_TRUE(waitUntil([&] { return bus.listen().contains(field); })) << bus.listen().join(", ").toStdString();
    spinFor(400ms);
    // Where the keyboard started may still be told late, from the moves that woke the bus.
    QStringList elsewhere = bus.besides(field);
    elsewhere.removeAll(address);
    EXPECT_TRUE(elsewhere.isEmpty()) << "told of: " << elsewhere.join(", ").toStdString();
    flow.hide();
}

// The legal line's links are controls: Tab reaches each after the sign-in choices and Enter follows it,
// and a screen reader finds a button named by each link, over where it is drawn, that follows it too.
TEST_F(Screens, TheLegalLinksAreReachedByTabAndFoundByScreenReaders) {
    signedOut();
    SignInView view(store, telemetry, [] {}, clock);
    ASSERT_TRUE(inFront(view));
    QLabel* legal = view.legalLine();
    view.emailButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(view.emailButton(), Qt::Key_Tab);
    ASSERT_TRUE(legal->hasFocus()) << "Tab did not reach the legal line";
    // The link the keyboard is on wears the kit's ring, just outside its text.
    const auto links = ui::labelLinks(*legal);
    ASSERT_EQ(links.size(), 2u);
    const QImage image = renderAndSave(view, "sign-in-legal-terms-focused");
    const auto ringBeside = [&](const ui::LabelLink& link) {
        return near(pixelAt(image, legal->mapTo(&view, QPointF(link.rect.left() - 2, link.rect.center().y()))), ui::FocusRing::color, 40);
    };
    EXPECT_TRUE(ringBeside(links[0])) << "no ring on the link the keyboard is on";
    EXPECT_FALSE(ringBeside(links[1]));
    QTest::keyClick(legal, Qt::Key_Return);
    QTest::keyClick(legal, Qt::Key_Tab);
    ASSERT_TRUE(legal->hasFocus()) << "Tab left before the second link";
    QTest::keyClick(legal, Qt::Key_Return);
    const QString terms = "legalLinkClicked " + SignInModel::legalTermsURL().path();
    const QString privacy = "legalLinkClicked " + SignInModel::legalPrivacyURL().path();
    EXPECT_EQ(telemetry.events, (QStringList{terms, privacy}));

    telemetry.events.clear();
    QCoreApplication::processEvents();
    const auto standIns = legal->findChildren<ui::AccessibleButtonStandIn*>();
    ASSERT_EQ(standIns.size(), 2);
    EXPECT_EQ(standIns[0]->accessibleName(), "Terms");
    EXPECT_EQ(standIns[1]->accessibleName(), "Privacy Policy");
    for (auto* link : standIns) {
        EXPECT_TRUE(legal->rect().contains(link->geometry())) << link->accessibleName().toStdString();
        EXPECT_GT(link->width(), 20) << link->accessibleName().toStdString();
    }
    EXPECT_GT(standIns[1]->geometry().center().x(), standIns[0]->geometry().right()) << "the links are drawn in order";
    for (auto* link : standIns) link->click();
    EXPECT_EQ(telemetry.events, (QStringList{terms, privacy}));
}

// Tab onto a legal link tells a screen reader of a focused button named by the link, as it would of any
// button, not of the whole sentence; Tab to the next link tells of that one, and Tab on leaves the line.
// Keys are pressed through XTest, as a person's arrive.
TEST_F(Screens, AScreenReaderIsToldOfTheLegalLinkTheKeyboardIsOn) {
    if (!inAccessibleChild()) return;
    UserKeyboard user;
    ASSERT_TRUE(user.isOpen());
    signedOut();
    SignInView view(store, telemetry, [] {}, clock);
    ASSERT_TRUE(inFront(view));
    QLabel* legal = view.legalLine();
    AccessibleEventWatch watch(QStringLiteral("object:state-changed:focused"));
    ASSERT_TRUE(watch.listening());
    // What the bus last said took the focus: its role and name, and whether it reads as focused.
    const auto lastFocused = [&]() -> QString {
        for (auto e = watch.events().rbegin(); e != watch.events().rend(); ++e) {
            if (e->detail1 != 1) continue;
            bool ok = false;
            QAccessibleInterface* source = QAccessible::accessibleInterface(e->path.section(QLatin1Char('/'), -1).toUInt(&ok));
            if (!ok || !source) return QStringLiteral("gone");
            return QStringLiteral("%1 %2%3").arg(source->role() == QAccessible::Button ? "button" : "other",
                                                  source->text(QAccessible::Name),
                                                  source->state().focused ? "" : " (not focused)");
        }
        return QStringLiteral("nothing");
    };
    const auto tab = [&] {
        user.tap("Tab");
        user.sync();
        QCoreApplication::processEvents();
    };
    // The application hears of the new listener a moment later: until then Tab goes unheard, so each try
    // starts from the button before the line again.
    for (int attempt = 0; attempt < 10 && lastFocused() != "button Terms"; ++attempt) {
        view.emailButton()->setFocus(Qt::TabFocusReason);
        tab();
        waitUntil([&] { return lastFocused() == "button Terms"; }, 1s);
    }
    ASSERT_TRUE(legal->hasFocus());
    EXPECT_EQ(lastFocused(), "button Terms");
    const auto focusedOnBus = [] {
        QStringList names;
        for (const auto& e : ownShowingElements())
            if (e.focused) names << e.role + ": " + e.name;
        return names;
    };
    EXPECT_TRUE(focusedOnBus().contains("push button: Terms")) << focusedOnBus().join("; ").toStdString();

    tab();
    EXPECT_TRUE(waitUntil([&] { return lastFocused() == "button Privacy Policy"; })) << lastFocused().toStdString();
    ASSERT_TRUE(legal->hasFocus());
    EXPECT_FALSE(focusedOnBus().contains("push button: Terms")) << "two links read as focused";

    tab();
    EXPECT_TRUE(waitUntil([&] { return !legal->hasFocus(); })) << "Tab never leaves the legal line";
    EXPECT_TRUE(waitUntil([&] { return !lastFocused().contains("Privacy Policy"); })) << lastFocused().toStdString();
    const QStringList after = focusedOnBus();
    EXPECT_FALSE(after.contains("push button: Privacy Policy") || after.contains("push button: Terms")) << after.join("; ").toStdString();
}

namespace {

// What a screen reader says of the control that holds the keyboard.
QString keyboardOn() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? spokenName(focus) : QStringLiteral("nothing");
}

}  // namespace

// Each screen the flow brings (the sign-in choice, onboarding after signing in, the dashboard, the choice
// again after signing out) comes with the keyboard on its first control, never nowhere.
TEST_F(Screens, EachScreenOfTheFlowComesWithTheKeyboardOnItsFirstControl) {
    FlowInFront front(*this);
    ASSERT_TRUE(front.isActive());
    AuthFlow& flow = front.flow;
    RecordingFlowHost& host = front.host;
    const auto onFirstControl = [&] {
        QWidget* first = ui::firstControl(flow.current());
        return first && QApplication::focusWidget() == first && !keyboardOn().trimmed().isEmpty();
    };
    repo.restores.answer(std::optional<AuthUser>());
    ASSERT_TRUE(qobject_cast<SignInView*>(flow.current()));
    EXPECT_TRUE(onFirstControl()) << "the keyboard is on " << keyboardOn().toStdString();

    store.restore(0);
    repo.restores.answer(std::optional(adaInSignInScreens));
    ASSERT_EQ(flow.current()->objectName(), "onboarding");
    EXPECT_EQ(keyboardOn().toStdString(), "onboarding");
    host.finishOnboarding();
    ASSERT_EQ(flow.current()->objectName(), "dashboard");
    EXPECT_EQ(keyboardOn().toStdString(), "dashboard");

    store.signOut();
    repo.signOuts.answer(std::monostate{});
    ASSERT_TRUE(qobject_cast<SignInView*>(flow.current()));
    EXPECT_TRUE(onFirstControl()) << "the keyboard is on " << keyboardOn().toStdString();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    flow.hide();
}

// A sign-in with a provider begun from the keyboard: the choices are disabled meanwhile, so the keyboard
// waits on Cancel while the browser is awaited, and once the sign-in failed or was cancelled it is back on
// the choice pressed, not nowhere.
TEST_F(Screens, ASignInThatFailsOrIsCancelledGivesTheKeyboardBackToTheChoicePressed) {
    signedOut();
    SignInView view(store, telemetry, [] {}, clock);
    ASSERT_TRUE(inFront(view));
    struct Case {
        const char* ending;
        AuthError error;
    };
    const Case cases[] = {{"failed", AuthError::unexpected("browserDidNotOpen")}, {"cancelled", AuthError::cancelled()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ending);
        view.googleButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(store.isWorking());
        EXPECT_EQ(QApplication::focusWidget(), view.cancelButton()) << "the keyboard is on " << keyboardOn().toStdString();
        repo.socials.fail(c.error);
        ASSERT_FALSE(store.isWorking());
        EXPECT_EQ(QApplication::focusWidget(), view.googleButton()) << "the keyboard is on " << keyboardOn().toStdString();
    }
}

// The code page reached by Tab: the box the next digit goes into wears the kit's ring, and the ring moves
// on as digits are typed. A click leaves no ring.
TEST_F(Screens, TheCodeBoxesWearTheRingWhereTheNextDigitGoes) {
    ui::FocusVisible rule;
    pendingCode();
    CodeView view(store, telemetry, "ada@example.com", [] {}, clock);
    ASSERT_TRUE(inFront(view));
    QWidget* entry = view.entry();
    // Just inside the left edge of box i, half way down.
    const auto ringOnBox = [&](const QImage& image, int i) {
        const qreal boxWidth = (entry->width() - 5 * 10.0) / 6;
        const QPointF edge(i * (boxWidth + 10) + 1, entry->height() / 2.0);
        return near(pixelAt(image, entry->mapTo(&view, edge)), ui::FocusRing::color, 40);
    };
    QTest::mouseClick(entry, Qt::LeftButton);
    ASSERT_TRUE(view.field()->hasFocus());
    EXPECT_FALSE(ringOnBox(renderAndSave(view, "sign-in-code-clicked"), 0)) << "a ring after a click";

    view.field()->clearFocus();
    for (int i = 0; i < 5 && !view.field()->hasFocus(); ++i) QTest::keyClick(&view, Qt::Key_Tab);
    ASSERT_TRUE(view.field()->hasFocus()) << "Tab never reached the code";
    QImage image = renderAndSave(view, "sign-in-code-focused");
    EXPECT_TRUE(ringOnBox(image, 0)) << "no ring on the first box";
    EXPECT_FALSE(ringOnBox(image, 1));
    QTest::keyClicks(view.field(), "12");
    image = renderAndSave(view, "sign-in-code-two-digits");
    EXPECT_TRUE(ringOnBox(image, 2)) << "the ring did not move on to the third box";
    EXPECT_FALSE(ringOnBox(image, 0));
}

// The code page's "Change" and "Resend code" are links: each title is underlined with one solid line, and
// reached by Tab each wears the whole ring, not cut off at the top and bottom by the row it stands in.
TEST_F(Screens, TheCodePagesLinksAreUnderlinedAndWearTheWholeRing) {
    ui::FocusVisible rule;
    pendingCode();
    CodeView view(store, telemetry, "ada@example.com", [] {}, clock);
    ASSERT_TRUE(inFront(view));
    clock.advance(30s);
    ui::TextButton* change = nullptr;
    for (auto* b : view.findChildren<ui::TextButton*>())
        if (b->accessibleName() == "Change") change = b;
    ASSERT_NE(change, nullptr);
    auto* resend = qobject_cast<ui::TextButton*>(view.resendButton());
    ASSERT_TRUE(resend && resend->isVisible());
    // The runs of pixel rows under the title that are ink from end to end: the underline's lines.
    const auto solidLines = [&](const QImage& image, ui::TextButton* link) {
        const QRect label = areaOf(link, &view).marginsRemoved(ui::Outset::of(link));
        const qreal textWidth = QFontMetricsF(link->label().font).horizontalAdvance(link->label().text);
        const int left = int(std::ceil((label.center().x() - textWidth / 2 + 1) * 2));
        const int right = int(std::floor((label.center().x() + textWidth / 2 - 1) * 2));
        int lines = 0;
        bool inLine = false;
        for (int y = label.top() * 2; y < (label.bottom() + 1) * 2; ++y) {
            int inked = 0;
            for (int x = left; x <= right; ++x) inked += qGray(image.pixel(x, y)) < 200;
            const bool solid = inked == right - left + 1;
            lines += solid && !inLine;
            inLine = solid;
        }
        return lines;
    };
    view.field()->setFocus();
    const QImage rest = renderAndSave(view, "sign-in-code-links");
    for (ui::TextButton* link : {change, resend}) {
        SCOPED_TRACE(link->accessibleName().toStdString());
        EXPECT_EQ(solidLines(rest, link), 1) << "not underlined with one solid line";
        for (int tabs = 0; tabs < 10 && !link->hasFocus(); ++tabs) QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_TRUE(link->hasFocus()) << "Tab never reached it";
        const QImage image = renderAndSave(view, "sign-in-code-" + link->accessibleName().toLower().replace(' ', '-') + "-focused");
        // Just inside the edge of the button's ground: its hit area, the label and the insets.
        const QRectF ground = QRectF(areaOf(link, &view));
        for (const QPointF& edge : {QPointF(ground.center().x(), ground.top() + 1), QPointF(ground.center().x(), ground.bottom() - 1),
                                    QPointF(ground.left() + 1, ground.center().y()), QPointF(ground.right() - 1, ground.center().y())})
            EXPECT_TRUE(near(pixelAt(image, edge), ui::FocusRing::color, 40))
                << "no ring at " << edge.x() << ", " << edge.y() << ": " << pixelAt(image, edge).name().toStdString();
    }
}

// "Resend code" gives way to its countdown: the keyboard stays on the page, on the control before it (the
// code field, where the new code is typed), not back at the top on "Back".
TEST_F(Screens, ResendingTheCodeKeepsTheKeyboardOnThePage) {
    pendingCode();
    CodeView view(store, telemetry, "ada@example.com", [] {}, clock);
    view.show();
    view.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return view.isActiveWindow(); }));
    clock.advance(30s);
    ASSERT_TRUE(view.resendButton()->isVisible());
    view.resendButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    ASSERT_EQ(telemetry.events.filter("codeResent"), QStringList{"codeResent 1"});
    EXPECT_TRUE(view.isAncestorOf(QApplication::focusWidget())) << "the keyboard is on " << keyboardOn().toStdString();
    repo.codeStarts.answer(QStringLiteral("v-2"));
    EXPECT_EQ(keyboardOn().toStdString(), "Verification code field");
}
