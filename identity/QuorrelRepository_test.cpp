/*
 * Drives the sign-in code from AuthStore through QuorrelRepository and the identity library to a
 * loopback server, then checks the outcome from several sides: the store's state, the item in the
 * keychain, the server's request counts and the log. The fixture's launch() builds the repository
 * and store anew, while the keychain, defaults, clock and browser inbox stay, so a second call
 * acts as an application restart. Replies come through the event loop, so a test starts an
 * operation, spins until a condition holds and then asserts. Changes to the configuration or the
 * keychain object take effect at the next launch(). The last test needs no server and checks the
 * error and user mapping directly.
 */
#include "identity/QuorrelRepository.h"

#include "core/APIErrorLog.h"
#include "core/UserDefaults.h"
#include "identity/AuthStore.h"
#include "identity/DefaultsLastKnownUser.h"
#include "identity/LoginOutcome.h"
#include "identity/UrlSchemeChannel.h"
#include "platform/InMemoryKeychainBackend.h"
#include "platform/SecretServiceKeychainBackend.h"
#include "testing/ChildTest.h"
#include "testing/EventLoop.h"
#include "testing/IdentityPeer.h"
#include "testing/LogCapture.h"
#include "testing/ManualClock.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <thread>

using namespace orvelle;
using namespace orvelle::identity;
using namespace orvelle::testing;
using namespace std::chrono_literals;
using Kind = AuthStore::State::Kind;
using Reason = AuthStore::SignInOutcome::Reason;

namespace {

// The variable counts as soon as it is set, even to an empty value.
bool inTestSession() { return qEnvironmentVariableIsSet("ORVELLE_TEST_SESSION"); }

// Every sign-in path through libquorrel.so against the loopback identity peer, with the tokens in the
// test session's Secret Service and browser returns arriving through the URL-scheme socket.
struct EndToEnd : ::testing::Test {
    // The inbox, the channel, the repository and the store share this clock, so one call moves
    // time for them all. It must be declared before the inbox and the channel, whose initialisers
    // take a reference to it.
    ManualClock clock;  // the browser wait's 600 s
    IdentityPeer peer;
    QTemporaryDir runtime;
    BrowserReturn inbox{clock};
    UrlSchemeChannel channel{"orvelle", clock};
    QString socketPath = QDir(runtime.path()).filePath("url.socket");
    // The list is not cleared between sign-ins or launches, so a second sign-in in the same test
    // is recognised by a size of 2.
    std::vector<QUrl> opened;
    // The browser: records the address and, when given a return, sends it as a second launch would.
    std::optional<QString> browserReturn = QStringLiteral("orvelle://sign-in?state=xyz&code=browser-code");
    // These threads must be joined before the vector is destroyed, because destroying a joinable
    // std::thread terminates the process.
    std::vector<std::thread> launches;
    InMemoryUserDefaults defaults;
    DefaultsLastKnownUser lastKnown{defaults, DefaultsLastKnownUser::standardKey};
    AuthConfig config;
    // The fixture keeps its own reference so that the tokens can be read behind the repository's
    // back and handed to the next launch. It is null when SetUp skipped the test.
    std::shared_ptr<platform::KeychainBackend> keychain;
    // Declared before the store, which is built on a reference to it: members are destroyed in
    // reverse order, so the store goes first.
    std::unique_ptr<QuorrelRepository> repo;
    std::unique_ptr<AuthStore> store;
    std::vector<AuthStore::SignInOutcome> outcomes;
    std::vector<APIErrorLog::Entry> errorLog;
    LogCapture log;

    void SetUp() override {
        // Skipping leaves SetUp before the keychain exists, but TearDown still runs and has to
        // cope with that.
        if (!inTestSession()) GTEST_SKIP() << "needs the test session's Secret Service (scripts/run-tests)";
        // Wall time starts at the real current time. The freshness test later sets it to moments
        // counted from the stored expiry.
        clock.setWallNow(QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(channel.listen(socketPath));
        QObject::connect(&channel, &UrlSchemeChannel::urlArrived, &inbox, [this](const QString& url) { inbox.deliver(url); });
        APIErrorLog::setSink([this](const APIErrorLog::Entry& e) { errorLog.push_back(e); });
        // The keychain service name ends in a new UUID, so a test neither finds tokens left by
        // another run nor removes those of a test running at the same time.
        config = AuthConfig{peer.baseUrl(), "https://issuer.invalid/realms/orvelle", "orvelle",
                            "3f0c4a52-8a1e-4c55-9d4b-6c1f0e2a7b11", "orvelle",
                            "org.orvelle.test.identity." + QUuid::createUuid().toString(QUuid::WithoutBraces)};
        keychain = std::make_shared<platform::SecretServiceKeychainBackend>(config.keychainService, std::nullopt);
        launch();
    }
    void TearDown() override {
        for (auto& t : launches) t.join();
        // The sink captures this fixture, so it has to be taken out before the fixture is
        // destroyed.
        APIErrorLog::setSink({});
        if (keychain) keychain->remove(KeychainTokenStore::standardAccount);
    }
    // A (re)launch of the application: a new repository and store over the same keychain and defaults.
    void launch() {
        // The store refers to the repository and must be gone before it. Swapping these two resets
        // would leave the old store with a dangling reference for a moment.
        store.reset();
        repo.reset();
        DefaultBrowserSignIn step(
            [this](const QUrl& url, QObject* context, std::function<void(bool)> answer) {
                opened.push_back(url);
                // The answer is queued on the context instead of being called here, so it arrives
                // after this function has returned, as an asynchronous launcher's would.
                QMetaObject::invokeMethod(context, [answer] { answer(true); }, Qt::QueuedConnection);
                if (browserReturn)
                    launches.emplace_back([text = *browserReturn, path = socketPath] {
                        // The text goes through the socket from a thread of its own, then through
                        // the channel's signal into the inbox. Both strings are captured by value,
                        // since the thread can outlive this callback and a later launch or test
                        // step may change browserReturn.
                        UrlSchemeChannel::forward(text, path);
                    });
            },
            inbox, 600s);
        repo = std::make_unique<QuorrelRepository>(config, keychain, std::move(step), clock);
        // The last known user and the defaults are the same objects at each launch; what one store
        // writes there is what the next one finds.
        store = std::make_unique<AuthStore>(*repo, false, &lastKnown, defaults, nullptr, clock);
        store->onSignInOutcome = [this](const AuthStore::SignInOutcome& o) { outcomes.push_back(o); };
        store->startSessionWatch();
    }
    // Reads the backend directly, not through the token store. An empty result means that no data
    // came back, which is also the case when the keyring is locked, so tests open the keyring
    // before they conclude anything from it. Data that is not a JSON object gives an empty object,
    // not nullopt.
    std::optional<QJsonObject> storedItem() const {
        auto copy = keychain->copy(KeychainTokenStore::standardAccount);
        if (!copy.data) return std::nullopt;
        return QJsonDocument::fromJson(*copy.data).object();
    }
    // A failed ASSERT leaves just this helper, not the calling test. Callers therefore wrap it in
    // ASSERT_NO_FATAL_FAILURE so that they stop too.
    void restoreAndWait() {
        bool done = false;
        store->restore(0, [&] { done = true; });
        ASSERT_TRUE(waitUntil([&] { return done; }, 15s));
    }
    // Says that no work is in progress, not that it succeeded: failures and cancellations settle
    // as well, so a test checks the message or the user afterwards.
    bool settled() const { return !store->isWorking() && !store->isCheckingSession(); }
    bool waitSettled() { return waitUntil([this] { return settled(); }, 15s); }
    // Runs the two steps in order, since the code can be verified once the first reply has left a
    // pending verification in the store. The peer accepts 123456; 999999 is used elsewhere as a
    // wrong code. If no user appears, the store's own message is printed with the failure.
    void signInWithCode() {
        store->requestEmailCode("ada@example.com");
        ASSERT_TRUE(waitUntil([&] { return store->pendingEmailCode().has_value(); }, 15s));
        store->verifyEmailCode("123456");
        ASSERT_TRUE(waitUntil([&] { return store->currentUser().has_value(); }, 15s)) << store->state().message.toStdString();
    }
};

}  // namespace

TEST_F(EndToEnd, EmailCodeSignInStoresTheTokensAndSurvivesARelaunch) {
    ASSERT_NO_FATAL_FAILURE(signInWithCode());
    EXPECT_EQ(peer.lastOtpEmail(), "ada@example.com");
    EXPECT_EQ(store->currentUser()->firstName, "Ada");
    auto item = storedItem();
    ASSERT_TRUE(item) << "the tokens are in the Secret Service";
    EXPECT_EQ(item->value("token").toString(), peer.lastIssuedAccessToken());
    EXPECT_EQ(item->value("source").toString(), "standard");
    // The user is also saved outside the keychain, which is what lets a later start open offline.
    EXPECT_EQ(lastKnown.load(), store->currentUser());
    EXPECT_FALSE(store->warningMessage());

    // A fresh token is handed out as stored, without traffic.
    std::optional<QString> token;
    store->accessToken([&](std::optional<QString> t) { token = t; });
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    EXPECT_EQ(*token, peer.lastIssuedAccessToken());
    // The zero count shows that the token came from storage: a refresh would have needed a request
    // to this path.
    EXPECT_EQ(peer.count("POST", "/api/auth/refresh"), 0);

    launch();
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    ASSERT_TRUE(store->currentUser());
    EXPECT_EQ(store->currentUser()->id, "user-1");
    EXPECT_FALSE(store->isOffline());
    // Counted over both launches: the profile is fetched once, although the user was shown after
    // the sign-in as well as after the restore.
    EXPECT_EQ(peer.count("GET", "/api/secured/account/profile"), 1);

    // Sign-out clears the item at once and shows no notice.
    store->signOut();
    // The logout request and the removal of the item are separate effects, so the wait covers both
    // before the state is checked.
    ASSERT_TRUE(waitUntil([&] { return peer.count("POST", "/api/auth/logout") == 1 && !storedItem(); }, 15s));
    // Lets callbacks that are still queued run, so that a late notice would be seen by the checks
    // below.
    spinFor(50ms);
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    EXPECT_FALSE(store->sessionEndedMessage());
    EXPECT_FALSE(lastKnown.load());
    // Exchanges are logged by status: 2xx at info level, anything else at error level.
    auto levelOf = [&](const QString& start) -> std::optional<QtMsgType> {
        // Returns the level of the first matching line. If there is none the result is empty and
        // the comparison fails, so a missing log line is caught as well as a wrong level.
        for (const auto& line : log.lines())
            if (line.category == "Orvelle.auth.transport" && line.message.startsWith(start)) return line.type;
        return std::nullopt;
    };
    EXPECT_EQ(levelOf("← 204 POST /api/auth/logout ["), QtInfoMsg);
    EXPECT_EQ(levelOf("← 200 POST /api/auth/otp/complete ["), QtInfoMsg);
}

TEST_F(EndToEnd, CodeFailuresShowTheirTexts) {
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return store->pendingEmailCode().has_value(); }, 15s));
    // The text shown is the general one for refused credentials, while the reported outcome is
    // more exact and names the wrong code.
    store->verifyEmailCode("999999");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "That email or password was not recognised.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::wrongCode));

    peer.server().enqueue("POST", "/api/auth/otp/complete",
                          HttpReply::json(400, R"({"error":{"code":"OTP_CODE_EXPIRED","message":"x","correlationId":"c-7"}})"));
    // The right code is sent on purpose: the queued reply is used for this request in place of the
    // peer's normal one, so the failure comes from the 400 alone. The unknown code
    // OTP_CODE_EXPIRED appears in the text as it is, and the outcome carries its own reason for
    // it.
    store->verifyEmailCode("123456");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "Sign-in failed (OTP_CODE_EXPIRED). Please try again.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::codeExpired));
    EXPECT_TRUE(store->pendingEmailCode()) << "another code can be entered";

    // A reply to the code request that has no verification id leaves nothing to verify against,
    // and is reported as a resend cooldown at the request step.
    peer.setOtpWithoutVerificationId(true);
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "Sign-in failed (OTP_RESEND_COOLDOWN). Please try again.");

    peer.setOtpWithoutVerificationId(false);
    peer.setOtpRedirect(QStringLiteral("https://login.identity.invalid/continue"));
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitSettled());
    store->verifyEmailCode("123456");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "That sign-in needs to be completed in a browser.");
    // Covers the whole test: neither the refused codes nor the redirected sign-in left tokens
    // behind.
    EXPECT_FALSE(storedItem());
}

TEST_F(EndToEnd, ServiceUnreachableIsNoConnection) {
    // The repository takes its configuration by value, so the changed address has no effect until
    // launch() builds a new one.
    config.middlewareURL = QStringLiteral("http://127.0.0.1:%1").arg(LoopbackHttpServer::closedPort());
    launch();
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "No connection. Check your network and try again.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::network));

    // At launch with a saved user: the application opens offline and rechecks.
    lastKnown.save({"user-1", "ada@example.com", std::nullopt, std::nullopt, false});
    // The user was saved after the launch, so this also shows that the store reads it during the
    // restore. The failed connection then keeps that user instead of signing out.
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_TRUE(store->isOffline());
    ASSERT_TRUE(store->currentUser());
    EXPECT_EQ(store->currentUser()->id, "user-1");
    EXPECT_TRUE(store->isRechecking());
}

TEST_F(EndToEnd, BrowserSignInReturnsThroughTheUrlSocket) {
    store->signInWithProvider(SocialProvider::google);
    ASSERT_TRUE(waitSettled()) << "the browser came back";
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].toString().startsWith(IdentityPeer::loginPage));
    EXPECT_TRUE(opened[0].query().contains("provider=google"));
    ASSERT_TRUE(store->currentUser());
    EXPECT_EQ(store->currentUser()->id, "user-1");
    ASSERT_TRUE(storedItem());
    EXPECT_EQ(storedItem()->value("token").toString(), peer.lastIssuedAccessToken());

    // Nothing logged carries a query, a code or a token.
    const QStringList transport = log.messages("Orvelle.auth.transport");
    // The patterns are anchored and expect the bracket right after the path. A logged query, such
    // as start?provider=google, would therefore not match.
    EXPECT_TRUE(transport.contains(QRegularExpression("^→ GET /api/auth/social/google/start \\[.+\\]$")));
    EXPECT_TRUE(transport.contains(QRegularExpression("^← 200 POST /api/auth/social/exchange-code \\[.+\\]$")));
    for (const auto& line : log.lines()) {
        EXPECT_FALSE(line.message.contains("browser-code")) << line.message.toStdString();
        EXPECT_FALSE(line.message.contains(peer.lastIssuedAccessToken())) << line.message.toStdString();
        EXPECT_FALSE(line.message.contains("provider=")) << line.message.toStdString();
    }
    EXPECT_TRUE(log.contains("Orvelle.auth", "social sign-in: opening the default browser — /authorize"));
}

TEST_F(EndToEnd, BrowserReturnsThatDoNotBelongAreRefused) {
    // No sign-in waits: a return is dropped.
    EXPECT_FALSE(inbox.deliver(QString("orvelle://sign-in?code=browser-code")));

    // Returns with another letter case of the scheme, or without a code, are refused; the wait goes on.
    browserReturn.reset();
    // With browserReturn empty the browser opens but sends nothing back, so the sign-in keeps
    // waiting while the test sends returns of its own.
    store->signInWithProvider(SocialProvider::apple);
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 1; }));
    // True means here that the text was handed over through the socket, not that the sign-in
    // accepted it. That it was refused shows in isWorking() below.
    ASSERT_TRUE(UrlSchemeChannel::forward("ORVELLE://sign-in?code=browser-code", socketPath));
    ASSERT_TRUE(UrlSchemeChannel::forward("orvelle://sign-in?code=", socketPath));
    spinFor(100ms);
    EXPECT_TRUE(store->isWorking());

    // Cancel in the window: quietly signed out.
    store->cancelBrowserSignIn();
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    EXPECT_TRUE(outcomes.back().cancelled);
    // Neither refused return led to an exchange, although the first one carried a usable code.
    EXPECT_EQ(peer.count("POST", "/api/auth/social/exchange-code"), 0);

    // No return within 600 s: the same.
    store->signInWithProvider(SocialProvider::apple);
    // The sign-in has to reach the browser before the clock moves; otherwise the 600 s could pass
    // before its wait had begun.
    ASSERT_TRUE(waitUntil([&] { return opened.size() == 2; }));
    clock.advance(600s);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
}

TEST_F(EndToEnd, ProviderNotSetUpAndEmptyIdentity) {
    // The service's code says that a provider is not set up, and the text names Google because the
    // sign-in's own provider is passed to the mapping.
    peer.server().enqueue("GET", "/api/auth/social/google/start",
                          HttpReply::json(400, R"({"error":{"code":"GOOGLE_SSO_NOT_CONFIGURED","message":"x"}})"));
    store->signInWithProvider(SocialProvider::google);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "Google sign-in is not available yet.");
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::providerError));

    // An account with an empty id: the exchange succeeds and tokens are written before the user is
    // checked, so the refusal has to remove them again.
    peer.setAccount({"", "ghost@example.com", std::nullopt, std::nullopt, std::nullopt});
    store->signInWithProvider(SocialProvider::apple);
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "Sign-in could not be completed. Please contact support if this continues.");
    EXPECT_FALSE(storedItem()) << "tokens of an empty identity are cleared";
    EXPECT_TRUE(log.contains("Orvelle.auth", "empty identity — refused the sign-in and cleared the tokens already written"));
}

TEST_F(EndToEnd, TokenFreshnessRefreshAndARejectedRefresh) {
    ASSERT_NO_FATAL_FAILURE(signInWithCode());
    ASSERT_TRUE(storedItem());
    const qint64 expiry = storedItem()->value("tokenExpirationInstant").toInteger();
    std::optional<QString> token;
    // A reply without a token is turned into "none", so that the wait can tell it from no reply
    // yet. The old value is cleared first, or the wait would end at once.
    auto ask = [&] {
        token.reset();
        store->accessToken([&](std::optional<QString> t) { token = t.value_or("none"); });
        return waitUntil([&] { return token.has_value(); }, 15s);
    };
    const QString first = peer.lastIssuedAccessToken();
    // Checks both sides of the refresh limit. With 241 s left the stored token is handed out
    // unchanged; at 240 s left, one second later, it already counts as due and a new one is
    // fetched.
    clock.setWallNow(QDateTime::fromMSecsSinceEpoch(expiry - 241000, Qt::UTC));
    ASSERT_TRUE(ask());
    EXPECT_EQ(*token, first);
    clock.setWallNow(QDateTime::fromMSecsSinceEpoch(expiry - 240000, Qt::UTC));
    ASSERT_TRUE(ask());
    EXPECT_NE(*token, first);
    EXPECT_EQ(*token, peer.lastIssuedAccessToken());
    ASSERT_TRUE(storedItem());
    EXPECT_EQ(storedItem()->value("token").toString(), *token) << "the refreshed tokens are stored";

    // The service refuses the refresh: tokens cleared, the session ends with the notice.
    peer.server().enqueue("POST", "/api/auth/refresh",
                          HttpReply::json(401, R"({"error":{"code":"INVALID_REFRESH_TOKEN","message":"x"}})"));
    // Two hours past the first token's expiry, far enough on that the refreshed token is due as
    // well and the queued 401 is used.
    clock.setWallNow(QDateTime::fromMSecsSinceEpoch(expiry + 3600000 * 2, Qt::UTC));
    ASSERT_TRUE(ask());
    EXPECT_EQ(*token, "none");
    // The end of the session reaches the store separately from the token reply, so it needs its
    // own wait.
    ASSERT_TRUE(waitUntil([&] { return store->state().kind == Kind::signedOut; }));
    EXPECT_EQ(store->sessionEndedMessage(), AuthStore::sessionEndedText);
    EXPECT_FALSE(storedItem());
}

TEST_F(EndToEnd, RestoreWithNothingStoredUnreadableKeychainOrAServiceFailure) {
    // With no tokens the restore still asks the service and takes its 401 as signed out. That is
    // no failure for the user, but it is recorded in the error log and logged at error level.
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    ASSERT_FALSE(errorLog.empty());
    EXPECT_EQ(errorLog.back().source, "Sign-in");
    EXPECT_EQ(errorLog.back().summary, "session restore → 401");
    bool loggedAsError = false;
    for (const auto& line : log.lines())
        loggedAsError |= line.message.startsWith("← 401 GET /api/secured/account/profile [") && line.type == QtCriticalMsg;
    EXPECT_TRUE(loggedAsError);

    // Damaged content: the read fails, the service refuses the tokenless request, the session is unreadable.
    ASSERT_EQ(keychain->add(KeychainTokenStore::standardAccount, "not json"), platform::keychain_status::success);
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->failureMessage(), "Your saved session could not be unlocked. Try again.");

    peer.server().enqueue("GET", "/api/secured/account/profile",
                          HttpReply::json(500, R"({"error":{"code":"DB_DOWN","message":"x","correlationId":"c-42"}})"));
    std::optional<RepositoryResult<std::optional<AuthUser>>> result;
    QObject context;
    // Calls the repository directly, because the correlation id is part of its AuthError. The
    // result has three layers: whether a reply has come, whether it succeeded, and whether there
    // is a user.
    repo->restoreSession(&context, [&](auto r) { result = r; });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }, 15s));
    ASSERT_FALSE(*result);
    EXPECT_EQ(std::get<AuthError>(result->error()), AuthError::service("DB_DOWN", QStringLiteral("c-42")));
}

// A keychain that keeps the tokens when the sign-out removes them: the user is told, and the next start
// removes them instead of restoring that session.
TEST_F(EndToEnd, ASignOutWhoseTokensStayIsFinishedAtTheNextStart) {
    // The concrete type is kept beside the shared pointer so that the statuses can be changed
    // while the application uses the same object.
    auto memory = std::make_shared<platform::InMemoryKeychainBackend>();
    keychain = memory;
    launch();
    ASSERT_NO_FATAL_FAILURE(signInWithCode());
    // Set after the sign-in, so the tokens are stored normally and the removal alone fails.
    memory->removeStatus = platform::keychain_status::ioError;
    bool finished = false;
    store->signOut([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 15s));
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    EXPECT_EQ(peer.count("POST", "/api/auth/logout"), 1);
    EXPECT_EQ(store->sessionEndedMessage(), AuthStore::signOutIncompleteText);
    ASSERT_TRUE(storedItem()) << "the keychain kept the tokens";
    // The baseline for both later launches: an unchanged count shows that the kept tokens were not
    // used to restore the session.
    const int profileReads = peer.count("GET", "/api/secured/account/profile");

    // Removal still fails at this launch, so the item and the notice both remain. The next launch,
    // with removal working again, ends both.
    launch();
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    EXPECT_EQ(store->sessionEndedMessage(), AuthStore::signOutIncompleteText);
    EXPECT_EQ(peer.count("GET", "/api/secured/account/profile"), profileReads) << "that session was not restored";
    EXPECT_TRUE(storedItem());

    memory->removeStatus.reset();
    launch();
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    EXPECT_FALSE(store->sessionEndedMessage());
    EXPECT_FALSE(storedItem());
    EXPECT_EQ(peer.count("GET", "/api/secured/account/profile"), profileReads);
    // This key in the shared defaults carries the unfinished sign-out from one launch to the next.
    // It has to go once the tokens are removed, or a later start would treat a new session as one
    // to delete.
    EXPECT_FALSE(defaults.contains(AuthStore::signOutPendingKey));
}

namespace {

// Locks the Secret Service's default keyring, or opens it again with the password of the child test's
// private keyring, as the daemon read it (newline included), through the daemon's own call for that, since
// nobody is there to answer a prompt.
bool setKeyringLocked(bool locked) {
    auto bus = QDBusConnection::sessionBus();
    const QString service = "org.freedesktop.secrets", root = "/org/freedesktop/secrets";
    auto call = [&](QDBusMessage m) { return bus.call(m, QDBus::Block, 10000); };
    auto alias = QDBusMessage::createMethodCall(service, root, "org.freedesktop.Secret.Service", "ReadAlias");
    alias << QString("default");
    const QDBusMessage found = call(alias);
    if (found.type() != QDBusMessage::ReplyMessage) return false;
    // The alias is resolved to the collection's object path, which both the lock and the unlock
    // call need.
    const QDBusObjectPath collection = found.arguments().value(0).value<QDBusObjectPath>();
    if (locked) {
        auto lock = QDBusMessage::createMethodCall(service, root, "org.freedesktop.Secret.Service", "Lock");
        lock << QVariant::fromValue(QList<QDBusObjectPath>{collection});
        return call(lock).type() == QDBusMessage::ReplyMessage;
    }
    // A secret is passed within a session. The "plain" algorithm sends it unencrypted over the
    // bus, so no key exchange is needed; the session's path is the second value of the reply.
    auto open = QDBusMessage::createMethodCall(service, root, "org.freedesktop.Secret.Service", "OpenSession");
    open << QString("plain") << QVariant::fromValue(QDBusVariant(QString()));
    const QDBusMessage opened = call(open);
    if (opened.type() != QDBusMessage::ReplyMessage) return false;
    QDBusArgument secret;
    // The order of the fields is fixed by the Secret Service's secret structure: session,
    // parameters, value, content type. They must be written between beginStructure and
    // endStructure to be sent as one argument.
    secret.beginStructure();
    secret << opened.arguments().value(1).value<QDBusObjectPath>() << QByteArray() << QByteArray("orvelle-child\n")
           << QString("text/plain");
    secret.endStructure();
    auto unlock = QDBusMessage::createMethodCall(service, root, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                                                 "UnlockWithMasterPassword");
    unlock << QVariant::fromValue(collection) << QVariant::fromValue(secret);
    return call(unlock).type() == QDBusMessage::ReplyMessage;
}

}  // namespace

// The same with the desktop's Secret Service, whose locked keyring refuses to remove the tokens: once it
// is open again, the next start removes them and restores nothing. (A private keyring, since it is locked.)
TEST_F(EndToEnd, ASignOutALockedKeyringRefusedIsFinishedAtTheNextStart) {
    // The first run starts this same test again in a child process with its own Secret Service and
    // judges it by the exit code; the child skips this block and runs the body. The string must
    // match the test's full name, so renaming the test means changing it too.
    if (!isChildTest()) {
        const auto child =
            runTestWithPrivateSecretService("EndToEnd.ASignOutALockedKeyringRefusedIsFinishedAtTheNextStart");
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(signInWithCode());
    ASSERT_TRUE(setKeyringLocked(true));
    bool finished = false;
    store->signOut([&] { finished = true; });
    ASSERT_TRUE(waitUntil([&] { return finished; }, 15s));
    EXPECT_EQ(store->sessionEndedMessage(), AuthStore::signOutIncompleteText);
    // The keyring is opened before the item is read, since a locked one would look like a missing
    // item.
    ASSERT_TRUE(setKeyringLocked(false));
    ASSERT_TRUE(storedItem()) << "the keyring kept the tokens";
    const int profileReads = peer.count("GET", "/api/secured/account/profile");

    launch();
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->state(), AuthStore::State::signedOut());
    // Unlike the in-memory case with its failing second launch, the removal works at the first
    // restart here, so no notice is left.
    EXPECT_FALSE(store->sessionEndedMessage());
    EXPECT_FALSE(storedItem());
    EXPECT_EQ(peer.count("GET", "/api/secured/account/profile"), profileReads) << "that session was not restored";
}

// A sign-in whose tokens the desktop keyring refuses (locked) does not complete, and says why and what to
// do: trying again cannot help until the keyring is open. Once it is, the same sign-in goes through. (A
// private keyring, since it is locked.)
TEST_F(EndToEnd, ASignInALockedKeyringRefusesSaysToUnlockIt) {
    if (!isChildTest()) {
        const auto child = runTestWithPrivateSecretService("EndToEnd.ASignInALockedKeyringRefusesSaysToUnlockIt");
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    // Locked before the code is requested: that step stores no tokens and goes through, and the
    // failure appears at the verification, where they have to be written.
    ASSERT_TRUE(setKeyringLocked(true));
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return store->pendingEmailCode().has_value(); }, 15s));
    store->verifyEmailCode("123456");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), AuthStore::keyringLockedText);
    EXPECT_FALSE(store->currentUser());
    EXPECT_EQ(outcomes.back(), AuthStore::SignInOutcome::failed(Reason::other));

    ASSERT_TRUE(setKeyringLocked(false));
    EXPECT_FALSE(storedItem());
    // signInWithCode() waits for a pending code, and the one left from the failed attempt would
    // satisfy that wait before the new request was answered.
    store->clearPendingEmailCode();
    signInWithCode();
    EXPECT_TRUE(storedItem());
}

// A keyring locked at start keeps the stored session from the restore: the store offers to read it again,
// and once the keyring is open that retry restores the session, with no new sign-in. (A private keyring,
// since it is locked.)
TEST_F(EndToEnd, AStoredSessionALockedKeyringKeptIsRestoredOnRetry) {
    if (!isChildTest()) {
        const auto child = runTestWithPrivateSecretService("EndToEnd.AStoredSessionALockedKeyringKeptIsRestoredOnRetry");
        EXPECT_EQ(child.exitCode, 0) << child.output.toStdString();
        return;
    }
    ASSERT_NO_FATAL_FAILURE(signInWithCode());
    // Taken before the relaunch, so that an equal count at the end proves that the session came
    // from the stored tokens.
    const int codes = peer.count("POST", "/api/auth/otp/complete");
    ASSERT_TRUE(setKeyringLocked(true));
    launch();
    ASSERT_NO_FATAL_FAILURE(restoreAndWait());
    EXPECT_EQ(store->failureMessage(), "Your saved session could not be unlocked. Try again.");
    ASSERT_TRUE(store->offersRestoreRetry());

    ASSERT_TRUE(setKeyringLocked(false));
    bool done = false;
    store->retryRestore([&] { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }, 15s));
    ASSERT_TRUE(store->currentUser().has_value()) << store->state().message.toStdString();
    EXPECT_EQ(store->currentUser()->email, "ada@example.com");
    EXPECT_EQ(peer.count("POST", "/api/auth/otp/complete"), codes) << "no new sign-in";
}

// Without a keyring at all the sign-in says so, and how to start one.
TEST_F(EndToEnd, ASignInWithoutAKeyringSaysToStartOne) {
    auto memory = std::make_shared<platform::InMemoryKeychainBackend>();
    // Adding, updating and reading all report that no keyring is available, so the sign-in cannot
    // store its tokens whichever of these calls it makes.
    memory->addStatus = memory->updateStatus = memory->copyStatus = platform::keychain_status::notAvailable;
    keychain = memory;
    launch();
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitUntil([&] { return store->pendingEmailCode().has_value(); }, 15s));
    store->verifyEmailCode("123456");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), AuthStore::keyringMissingText);
    EXPECT_FALSE(store->currentUser());
}

TEST_F(EndToEnd, UnconfiguredBuildSendsNothing) {
    config.clientId.clear();
    launch();
    store->requestEmailCode("ada@example.com");
    ASSERT_TRUE(waitSettled());
    EXPECT_EQ(store->failureMessage(), "Sign-in is not configured in this build yet.");
    std::optional<RepositoryResult<QString>> token;
    QObject context;
    // A request for a token gets the same configuration error, not an empty answer, and the peer's
    // total of zero covers both calls.
    repo->accessToken(&context, [&](auto r) { token = r; });
    ASSERT_TRUE(waitUntil([&] { return token.has_value(); }));
    EXPECT_EQ(std::get<AuthError>(token->error()), AuthError::notConfigured(QuorrelRepository::notConfiguredDetail));
    EXPECT_EQ(peer.server().requestCount(), 0);
}

// Uses no fixture, so it also runs outside the test session. The cases fix the order of the checks
// where one error fits several of them.
TEST(QuorrelRepositoryMapping, ServiceErrorsClassifyInOrder) {
    using quorrel::QUORApiError;
    using quorrel::QUORError;
    auto api = [](const char* code, int status, std::optional<std::string> corr = std::nullopt) {
        return QUORError{QUORError::Kind::Api, "m", std::make_shared<QUORApiError>(code, "m", status, corr), nullptr};
    };
    // Status 0 stands for no answer from the service, so NETWORK and TIMEOUT mean offline. The
    // same TIMEOUT with status 504 further down did come from the service and keeps its code and
    // correlation id.
    EXPECT_EQ(QuorrelRepository::classify(api("NETWORK", 0), std::nullopt), AuthError::offline());
    EXPECT_EQ(QuorrelRepository::classify(api("TIMEOUT", 0), std::nullopt), AuthError::offline());
    // The 401 is checked before the code's ending, so this is unauthorized and not an unavailable
    // provider. INVALID_TOKEN gives the same result even with status 400.
    EXPECT_EQ(QuorrelRepository::classify(api("APPLE_SSO_NOT_CONFIGURED", 401), std::nullopt), AuthError::unauthorized());
    EXPECT_EQ(QuorrelRepository::classify(api("INVALID_TOKEN", 400), std::nullopt), AuthError::unauthorized());
    EXPECT_EQ(QuorrelRepository::classify(api("X_SSO_NOT_CONFIGURED", 400), SocialProvider::google),
              AuthError::providerUnavailable(SocialProvider::google));
    // Without a provider from the operation the mapping falls back to Apple; the X in the code
    // plays no part.
    EXPECT_EQ(QuorrelRepository::classify(api("X_SSO_NOT_CONFIGURED", 400), std::nullopt),
              AuthError::providerUnavailable(SocialProvider::apple));
    EXPECT_EQ(QuorrelRepository::classify(api("TIMEOUT", 504, "c"), std::nullopt), AuthError::service("TIMEOUT", "c"));
    // The exception thrown on the application's side travels inside the library's error as an
    // exception_ptr, which keeps its type, so a cancellation can still be told from a keychain
    // failure.
    const QUORError host{QUORError::Kind::Host, "h", nullptr, std::make_exception_ptr(WebAuthError::userCanceled)};
    EXPECT_EQ(QuorrelRepository::classify(host, std::nullopt), AuthError::cancelled());
    // A keyring that refuses the tokens says whether it is locked or missing; any other refusal is unexpected.
    const auto keychainFailed = [](platform::OSStatus status) {
        return QUORError{QUORError::Kind::Host, "h", nullptr, std::make_exception_ptr(KeychainError::unhandled(status))};
    };
    EXPECT_EQ(QuorrelRepository::classify(keychainFailed(platform::keychain_status::interactionNotAllowed), std::nullopt),
              AuthError::keyringLocked());
    EXPECT_EQ(QuorrelRepository::classify(keychainFailed(platform::keychain_status::notAvailable), std::nullopt),
              AuthError::keyringMissing());
    EXPECT_EQ(QuorrelRepository::classify(keychainFailed(platform::keychain_status::ioError), std::nullopt).kind(),
              AuthError::Kind::unexpected);

    // This record carries no guest flag, so the ending of the address decides. An explicit false,
    // set on the copy below, outweighs that ending.
    const quorrel::QUORUser guest{"g", "x" + guestAddressSuffix().toStdString(), {}, {}, {}, {}, std::nullopt};
    EXPECT_TRUE(QuorrelRepository::makeUser(guest)->isGuest);
    quorrel::QUORUser flagged = guest;
    flagged.guest = false;
    EXPECT_FALSE(QuorrelRepository::makeUser(flagged)->isGuest);
    flagged.id.clear();
    EXPECT_EQ(QuorrelRepository::makeUser(flagged).error(), AuthError::identityMissing());
}
