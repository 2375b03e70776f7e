/*
 * Tests the browser sign-in step and the stored user record with a clock moved by hand, in-memory
 * defaults and a recorder that receives opened URLs. The fixture's opener answers inside run(), so
 * failures to start are asserted straight away. Outcomes that come through the wait, and answers
 * from the default opener, are awaited with waitUntil(), which lets the event loop run.
 */
#include "identity/DefaultBrowserSignIn.h"

#include "identity/DefaultsLastKnownUser.h"
#include "core/UserDefaults.h"
#include "testing/UrlRecorder.h"
#include "testing/EventLoop.h"
#include "testing/ManualClock.h"

#include <QDesktopServices>

#include <gtest/gtest.h>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;

TEST(DefaultBrowserSignIn, AcceptsOnlyTheCallbackSchemeWithAFirstNonEmptyCode) {
    const QString scheme = "orvelle";
    EXPECT_TRUE(DefaultBrowserSignIn::accepts(QString("orvelle://sign-in?state=1&code=abc"), scheme));
    // "%2B" is decoded to a plus, while a literal "+" stays a plus and does not become a space.
    EXPECT_EQ(DefaultBrowserSignIn::code(QString("orvelle://x?state=1&code=a%2Bb+c")), "a+b+c");
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("orvelle://sign-in?code="), scheme));
    // An empty first item is not skipped in favour of the second.
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("orvelle://sign-in?code=&code=abc"), scheme));
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("orvelle://sign-in"), scheme));
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("https://sign-in?code=abc"), scheme));
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("orvelle://sign-in?code=abc"), "Orvelle"));
    // QUrl lower-cases schemes, so this is refused only because the scheme is compared as written
    // in the text.
    EXPECT_FALSE(DefaultBrowserSignIn::accepts(QString("Orvelle://sign-in?code=abc"), scheme));
}

// The members are in dependency order: the inbox needs the clock, and the step needs the inbox.
// Setting answerOpen before run() chooses whether the opener reports success.
struct BrowserStepFixture : ::testing::Test {
    ManualClock clock;
    BrowserReturn inbox{clock};
    QObject context;
    std::vector<QUrl> opened;
    bool answerOpen = true;
    DefaultBrowserSignIn step{[this](const QUrl& url, QObject*, std::function<void(bool)> answer) {
                                  opened.push_back(url);
                                  answer(answerOpen);
                              },
                              inbox, 600s};
    std::optional<DefaultBrowserSignIn::Result> result;

    void run(const QString& login = "https://login.example/authorize?provider=apple") {
        // Cleared first, so that an outcome left from an earlier run cannot pass for this one.
        result.reset();
        step.run(login, "orvelle", &context, [this](DefaultBrowserSignIn::Result r) { result = r; });
    }
    bool cancelled() const {
        // The checks go from outside in: there is a result, it holds an error, and the error is an
        // AuthError. Only then is std::get free of throwing.
        return result && !*result && std::get_if<AuthError>(&result->error()) &&
               std::get<AuthError>(result->error()) == AuthError::cancelled();
    }
};

TEST_F(BrowserStepFixture, TheReturnGivesTheCode) {
    run();
    ASSERT_EQ(opened.size(), 1u);
    // A return without a code is turned down and leaves the wait in place, so the next delivery
    // still succeeds.
    EXPECT_FALSE(inbox.deliver(QString("orvelle://sign-in?code=")));
    EXPECT_TRUE(inbox.deliver(QString("orvelle://sign-in?state=s&code=the-code")));
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(*result, QStringLiteral("the-code"));
    EXPECT_FALSE(inbox.deliver(QString("orvelle://sign-in?code=again"))) << "only once, only while waiting";
}

TEST_F(BrowserStepFixture, BadAddressRefusedBrowserTimeoutAndReplacement) {
    // The unescaped space makes strict parsing fail. The failure carries the text as given, and
    // neither the opener nor the inbox has been touched.
    run("https://login.example/a b");
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<DefaultBrowserSignIn::Failure>(result->error()),
              (DefaultBrowserSignIn::Failure{DefaultBrowserSignIn::Failure::Kind::badLoginURL, "https://login.example/a b"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(inbox.isWaiting(DefaultBrowserSignIn::waitKind));

    answerOpen = false;
    run();
    ASSERT_TRUE(result);
    EXPECT_EQ(std::get<DefaultBrowserSignIn::Failure>(result->error()).kind,
              DefaultBrowserSignIn::Failure::Kind::browserDidNotOpen);
    // A browser that did not open must not leave a wait behind.
    EXPECT_FALSE(inbox.isWaiting(DefaultBrowserSignIn::waitKind));

    answerOpen = true;
    run();
    // One millisecond short of the 600 seconds nothing may have ended; the short spin gives a
    // premature outcome the chance to show. The last millisecond then completes the timeout.
    clock.advance(600s - 1ms);
    spinFor(5ms);
    EXPECT_FALSE(result);
    clock.advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(cancelled());

    run();
    std::optional<DefaultBrowserSignIn::Result> second;
    // A second wait of the same kind pushes out the first. `result` belongs to the first sign-in
    // and `second` to its replacement, which stays pending until cancel().
    step.run("https://login.example/again", "orvelle", &context, [&](DefaultBrowserSignIn::Result r) { second = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(cancelled()) << "the first sign-in was replaced";
    step.cancel();
    ASSERT_TRUE(waitUntil([&] { return second.has_value(); }));
}

TEST(DefaultBrowserSignIn, DefaultOpenerOpensOnlyWebPages) {
    UrlRecorder recorder;
    QDesktopServices::setUrlHandler("https", &recorder, "open");
    // With a handler for "file" as well, a file address opened by mistake would show up in the
    // recorder.
    QDesktopServices::setUrlHandler("file", &recorder, "open");
    QObject context;
    std::vector<bool> answers;
    for (const char* url : {"https://login.example/x", "file:///etc/passwd", "http://login.example/x"})
        DefaultBrowserSignIn::openInDefaultBrowser(QUrl(url), &context, [&](bool ok) { answers.push_back(ok); });
    // The answers are queued on the context, so none is there until the event loop runs. They
    // arrive in the order of the calls.
    ASSERT_TRUE(waitUntil([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(recorder.urls, QList<QUrl>{QUrl("https://login.example/x")});
    // URL handlers apply to the whole application and these point to a local recorder, so they are
    // removed before it goes out of scope.
    QDesktopServices::unsetUrlHandler("https");
    QDesktopServices::unsetUrlHandler("file");
}

TEST(DefaultsLastKnownUser, StoresTheFiveFieldsAndRefusesIncompleteRecords) {
    InMemoryUserDefaults defaults;
    DefaultsLastKnownUser record(defaults, DefaultsLastKnownUser::standardKey);
    EXPECT_FALSE(record.load());
    const AuthUser ada{"user-1", "ada@example.com", std::nullopt, std::nullopt, true};
    record.save(ada);
    EXPECT_EQ(record.load(), ada);
    // The key is spelled out here, so a change to the value of standardKey makes the test fail
    // instead of silently losing stored records.
    const QByteArray stored = *defaults.data("identity.lastKnownUser.v1");
    // A missing name is left out of the JSON altogether.
    EXPECT_FALSE(stored.contains("firstName"));
    record.save({"user-1", "a", QStringLiteral("Ada"), QStringLiteral("L"), false});
    EXPECT_EQ(record.load()->lastName, "L");

    // In turn: an empty id, a missing guest flag, a number where a boolean belongs, and text that
    // is not JSON.
    for (const char* json : {R"({"id":"","email":"a","isGuest":false})", R"({"id":"u","email":"a"})",
                             R"({"id":"u","email":"a","isGuest":1})", "nope"}) {
        defaults.setData(DefaultsLastKnownUser::standardKey, json);
        EXPECT_FALSE(record.load()) << json;
    }
    record.clear();
    EXPECT_FALSE(defaults.contains(DefaultsLastKnownUser::standardKey));
}

