#pragma once

#include "core/Clock.h"
#include "core/UserDefaults.h"
#include "identity/AuthRepository.h"
#include "identity/LastKnownUserStoring.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvelle::identity {

// The application's one authentication state: restore at launch (with retries and an offline start from
// the last known user), the offline recheck chain, the session watch, sign-in operations with their user
// texts, sign-out and the bearer token. Lives on the main thread; every repository reply comes back there.
class AuthStore : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind { signedIn, failed, unknown, signedOut, working };
        Kind kind = Kind::unknown;
        std::optional<AuthUser> user;  // signedIn
        QString message;               // failed

        static State signedIn(AuthUser u) { return {Kind::signedIn, std::move(u), {}}; }
        static State failed(QString text) { return {Kind::failed, std::nullopt, std::move(text)}; }
        static State unknown() { return {}; }
        static State signedOut() { return {Kind::signedOut, std::nullopt, {}}; }
        static State working() { return {Kind::working, std::nullopt, {}}; }
        bool operator==(const State&) const = default;
    };

    struct PendingEmailCode {
        QString email;
        QString verificationID;
        bool operator==(const PendingEmailCode&) const = default;
    };

    struct SignInOutcome {
        enum class Reason { wrongCode, codeExpired, providerError, network, rateLimited, other };
        bool cancelled = false;
        Reason reason = Reason::other;  // when not cancelled

        static SignInOutcome failed(Reason r) { return {false, r}; }
        static SignInOutcome cancelledOutcome() { return {true, Reason::other}; }
        bool operator==(const SignInOutcome& o) const {
            return cancelled == o.cancelled && (cancelled || reason == o.reason);
        }
    };

    inline static const QString sessionEndedText = QStringLiteral("You were signed out. Sign in again.");
    inline static const QString signOutIncompleteText = QStringLiteral(
        "You are signed out, but your session could not be removed from the keyring. Orvelle will remove it "
        "the next time it starts, before anything else.");
    // A sign-in that found no desktop keyring to keep its tokens in, locked or not running: the user can
    // do something about it, and trying again before that cannot help.
    inline static const QString keyringLockedText = QStringLiteral(
        "Sign-in needs your desktop keyring, which is locked. Unlock it (in Passwords and Keys, for example), "
        "then sign in again.");
    inline static const QString keyringMissingText = QStringLiteral(
        "Sign-in needs a desktop keyring, and none is running. Start your desktop's keyring (GNOME Keyring or "
        "KWallet), then sign in again.");
    // Set while a sign-out's tokens may still be in the keychain: the next start removes them and restores
    // nothing.
    inline static const QString signOutPendingKey = QStringLiteral("identity.signOutPending");

    AuthStore(AuthRepository& repository, bool isBypassed, LastKnownUserStoring* lastKnownUser, UserDefaults& defaults,
              std::function<void(bool)> onPresenceChange, Clock& clock, QObject* parent = nullptr);
    ~AuthStore() override;

    const State& state() const { return state_; }
    const std::optional<QString>& warningMessage() const { return warningMessage_; }
    bool isOffline() const { return isOffline_; }
    const std::optional<QString>& sessionEndedMessage() const { return sessionEndedMessage_; }
    std::optional<bool> lastPublishedPresence() const { return lastPublishedPresence_; }
    const std::optional<PendingEmailCode>& pendingEmailCode() const { return pendingEmailCode_; }
    AuthRepository& repository() const { return repository_; }
    bool isBypassed() const { return isBypassed_; }

    std::optional<AuthUser> currentUser() const { return state_.user; }
    bool isCheckingSession() const { return state_.kind == State::Kind::unknown; }
    bool isWorking() const { return state_.kind == State::Kind::working; }
    std::optional<QString> failureMessage() const;
    // The failure is a stored session that could not be read (a locked keyring): the sign-in screen
    // offers to read it again, once the user has unlocked the keyring, instead of a new sign-in.
    bool offersRestoreRetry() const { return offersRestoreRetry_; }
    bool isSignedIn() const { return isBypassed_ || state_.kind == State::Kind::signedIn; }
    bool needsSignIn() const;
    // A recheck of the offline session is waiting or running.
    bool isRechecking() const { return recheckTimer_.active() || recheckInFlight_; }

    // Reports of failed and cancelled sign-in steps.
    std::function<void(const SignInOutcome&)> onSignInOutcome;

    // Session life cycle. `done`, when given, runs once the operation has settled.
    void startSessionWatch();
    void restore(int attempt, std::function<void()> done = {});
    // Reads the stored session again, working meanwhile; only while `offersRestoreRetry`.
    void retryRestore(std::function<void()> done = {});
    void recheckIfOffline();
    void sessionRejected();
    // The bearer token for the services; none unless signed in, or when none can be had (logged). Asked
    // while the stored session is still being checked, it answers once the check is over.
    void accessToken(std::function<void(std::optional<QString>)> done);
    void signOut(std::function<void()> done = {});
    void discardSession(std::function<void()> done = {});
    void deleteAccount(std::function<void()> done = {});
    void tryDeleteAccount(std::function<void(bool)> done);

    // Sign-in.
    void signInWithProvider(SocialProvider provider, std::function<void()> done = {});
    void cancelBrowserSignIn();
    void requestEmailCode(const QString& email, std::function<void()> done = {});
    void verifyEmailCode(const QString& code, std::function<void()> done = {});
    void clearPendingEmailCode();
    void signInWithPassword(const QString& email, const QString& password, std::function<void()> done = {});

    // The two closures the services get their bearer token through, holding the store weakly: the reader
    // answers none once the store is gone; the rejection handler hops to the store's thread.
    using TokenReader = std::function<void(std::function<void(std::optional<QString>)>)>;
    static TokenReader tokenReader(AuthStore* store);
    static std::function<void()> rejectionHandler(AuthStore* store);

    static State stateForError(const RepositoryError& error);
    static SignInOutcome outcomeForError(const RepositoryError& error, bool atCodeStep);
    static std::optional<QString> persistenceWarning(const std::optional<PersistenceFailure>& failure);

signals:
    void stateChanged();
    void warningMessageChanged();
    void isOfflineChanged();
    void sessionEndedMessageChanged();
    void lastPublishedPresenceChanged();
    void pendingEmailCodeChanged();

private:
    void setState(State state, bool offersRestoreRetry = false);
    void completeSignIn(const AuthUser& user, bool offline);
    void scheduleRecheck(int attempt);
    void recheckSession(int attempt);
    void cancelRecheck();
    void offlineSessionRejected();
    void publishPresence();
    void setWarningMessage(std::optional<QString> text);
    void setIsOffline(bool offline);
    void setSessionEndedMessage(std::optional<QString> text);
    void setPendingEmailCode(std::optional<PendingEmailCode> code);
    void reportOutcome(const RepositoryError& error, bool atCodeStep);
    void signOutSettled(bool removed);

    AuthRepository& repository_;
    const bool isBypassed_;
    LastKnownUserStoring* const lastKnownUser_;
    UserDefaults& defaults_;
    const std::function<void(bool)> onPresenceChange_;
    Clock& clock_;

    State state_;
    bool offersRestoreRetry_ = false;
    std::optional<QString> warningMessage_;
    bool isOffline_ = false;
    std::optional<QString> sessionEndedMessage_;
    std::optional<bool> lastPublishedPresence_;
    std::optional<PendingEmailCode> pendingEmailCode_;

    bool sessionWatchStarted_ = false;
    TimerHandle restoreTimer_;
    TimerHandle recheckTimer_;
    bool recheckInFlight_ = false;
    quint64 recheckGeneration_ = 0;
    std::vector<std::function<void(std::optional<QString>)>> tokensAwaitingSession_;
};

QString toString(AuthStore::SignInOutcome::Reason reason);
std::optional<AuthStore::SignInOutcome::Reason> enumFromString(QStringView text, std::type_identity<AuthStore::SignInOutcome::Reason>);

}  // namespace orvelle::identity
