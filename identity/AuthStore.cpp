/*
 * Keeps one state for who is signed in and moves it on the repository's replies. Operations call
 * the repository with the store as context; their replies go through setState or completeSignIn,
 * which bring the warning, the offline flag, the saved profile, the published presence and the
 * waiting token requests in line with the new state. When a restore fails but a profile is saved,
 * the store opens offline and a recheck loop later confirms or ends that session. A stored
 * sign-out flag ties signOut to the next restore, so that tokens left behind are removed instead
 * of used.
 */
#include "identity/AuthStore.h"

#include "core/BrowserReturn.h"
#include "core/Text.h"
#include "identity/AuthConfig.h"
#include "identity/DefaultBrowserSignIn.h"
#include "identity/IdentityLog.h"
#include "identity/QuorrelRepository.h"

#include <QCoreApplication>
#include <QPointer>

namespace orvelle::identity {

using Kind = AuthStore::State::Kind;
using Reason = AuthStore::SignInOutcome::Reason;

namespace {

// Completion callbacks are optional, and calling an empty std::function would throw.
void finish(const std::function<void()>& done) {
    if (done) done();
}

// Null for a ForeignError. The pointer looks into the given error and is valid only as long as
// that error is.
const AuthError* authError(const RepositoryError& e) { return std::get_if<AuthError>(&e); }

// What a log line shows of a failure.
QString describeRepositoryError(const RepositoryError& e) {
    if (auto* a = authError(e)) return a->logDescription();
    return std::get<ForeignError>(e).description;
}

QString genericDescription(const RepositoryError& e) {
    if (auto* a = authError(e)) return a->debugDescription();
    return std::get<ForeignError>(e).description;
}

// A transport failure of the identity library that reached the store as a service code.
bool isTransportCode(const AuthError& e) {
    // Both conditions count: the code NETWORK under the service kind is treated as a lost
    // connection, while any other service code stays a failure of the service.
    return e.kind() == AuthError::Kind::service &&
           (e.code() == QLatin1String("NETWORK") || e.code() == QLatin1String("TIMEOUT"));
}

QString capitalised(const QString& s) { return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1); }

}  // namespace

// Only stores its collaborators; nothing is read or watched until restore and startSessionWatch
// are called. The repository, defaults and clock are held by reference and must outlive the store.
// lastKnownUser may be null, in which case no profile is saved and a failed restore cannot open
// offline.
AuthStore::AuthStore(AuthRepository& repository, bool isBypassed, LastKnownUserStoring* lastKnownUser,
                     UserDefaults& defaults, std::function<void(bool)> onPresenceChange, Clock& clock, QObject* parent)
    : QObject(parent),
      repository_(repository),
      isBypassed_(isBypassed),
      lastKnownUser_(lastKnownUser),
      defaults_(defaults),
      onPresenceChange_(std::move(onPresenceChange)),
      clock_(clock) {}

// Token requests still waiting for the first state get their answer here, so no caller is left
// hanging.
AuthStore::~AuthStore() {
    // Nobody is signed in here any more.
    for (auto& done : std::exchange(tokensAwaitingSession_, {})) done(std::nullopt);
}

std::optional<QString> AuthStore::failureMessage() const {
    if (state_.kind == Kind::failed) return state_.message;
    return std::nullopt;
}

// Unknown is left out: until the restore has answered, nobody can tell whether a sign-in is
// needed. Working counts, so the answer does not flicker while an attempt runs.
bool AuthStore::needsSignIn() const {
    return state_.kind == Kind::failed || state_.kind == Kind::signedOut || state_.kind == Kind::working;
}

// ---- state --------------------------------------------------------------------------------------------

void AuthStore::setState(State state, bool offersRestoreRetry) {
    // Compared before the move below. The retry offer is part of the comparison because it can
    // change while the state itself stays equal.
    const bool changed = state != state_ || offersRestoreRetry != offersRestoreRetry_;
    state_ = std::move(state);
    offersRestoreRetry_ = offersRestoreRetry;
    if (changed) emit stateChanged();
    // Warning, offline flag and recheck belong to a signed-in session, so any other state drops
    // them. Callers that want them set do so after this call, as completeSignIn does.
    if (state_.kind != Kind::signedIn) {
        setWarningMessage(std::nullopt);
        setIsOffline(false);
        cancelRecheck();
    }
    // Only a real signed-out state erases the saved profile. Working and failed keep it, so a
    // session that could not be unlocked can still be retried with the profile in place.
    if (state_.kind == Kind::signedOut && lastKnownUser_) lastKnownUser_->clear();
    // A notice about the previous session ends with the next sign-in. Signed out does not clear
    // it, which lets callers set the notice before moving to that state.
    if (state_.kind == Kind::signedIn) setSessionEndedMessage(std::nullopt);
    publishPresence();
    // The list is emptied before the loop, so a request added by a callback is not lost or run
    // twice. Each one goes through accessToken again: signed in asks the repository, any other
    // settled state, working included, answers with nothing.
    if (state_.kind != Kind::unknown)
        for (auto& done : std::exchange(tokensAwaitingSession_, {})) accessToken(std::move(done));
}

// Reduces the states to a yes or no and publishes it only when it differs from the last one. The
// first call always publishes, even a no; going from working to failed afterwards publishes
// nothing.
void AuthStore::publishPresence() {
    const bool presence = state_.kind == Kind::signedIn;
    if (lastPublishedPresence_ && *lastPublishedPresence_ == presence) return;
    lastPublishedPresence_ = presence;
    emit lastPublishedPresenceChanged();
    if (onPresenceChange_) onPresenceChange_(presence);
}

// Like the setters below, silent when the value is the same, so setState can call it on each
// transition without sending needless signals.
void AuthStore::setWarningMessage(std::optional<QString> text) {
    if (text == warningMessage_) return;
    warningMessage_ = std::move(text);
    emit warningMessageChanged();
}

void AuthStore::setIsOffline(bool offline) {
    if (offline == isOffline_) return;
    isOffline_ = offline;
    emit isOfflineChanged();
}

void AuthStore::setSessionEndedMessage(std::optional<QString> text) {
    if (text == sessionEndedMessage_) return;
    sessionEndedMessage_ = std::move(text);
    emit sessionEndedMessageChanged();
}

void AuthStore::setPendingEmailCode(std::optional<PendingEmailCode> code) {
    if (code == pendingEmailCode_) return;
    pendingEmailCode_ = std::move(code);
    emit pendingEmailCodeChanged();
}

// The state goes first, since entering signed in clears the old session notice. An offline opening
// neither saves the profile nor touches the pending sign-out flag, because the service has
// confirmed nothing yet.
void AuthStore::completeSignIn(const AuthUser& user, bool offline) {
    setState(State::signedIn(user));
    setIsOffline(offline);
    setWarningMessage(persistenceWarning(repository_.lastPersistenceFailure()));
    if (!offline) {
        cancelRecheck();
        if (lastKnownUser_) lastKnownUser_->save(user);
        // The new session's tokens took the place of any a failed sign-out left behind.
        if (!repository_.lastPersistenceFailure()) defaults_.remove(signOutPendingKey);
    }
}

// ---- restore ------------------------------------------------------------------------------------------

void AuthStore::restore(int attempt, std::function<void()> done) {
    // Tries the stored session and calls done once, after the last retry if there are any. While a
    // retry is pending the state is left as it was, so token requests made under unknown keep
    // waiting.
    if (isBypassed_) {
        ORV_LOG(auth) << "authentication bypassed by the application";
        setState(State::signedOut());
        finish(done);
        return;
    }
    if (defaults_.boolean(signOutPendingKey)) {
        // The user signed out and the tokens stayed: they go now, and that session is not restored.
        ORV_LOG(auth) << "an earlier sign-out left its session stored — removing it instead of restoring";
        // The state stays as it is until the removal has answered. If the tokens could not be
        // removed, the flag stays set and the next start comes through this branch again.
        repository_.discardLocalSession(this, [this, done](bool removed) {
            setState(State::signedOut());
            signOutSettled(removed);
            finish(done);
        });
        return;
    }
    repository_.restoreSession(this, [this, attempt, done](RepositoryResult<std::optional<AuthUser>> result) {
        if (result) {
            if (*result) completeSignIn(**result, false);
            else setState(State::signedOut());
            finish(done);
            return;
        }
        const RepositoryError& error = result.error();
        const AuthError* a = authError(error);
        if (a && a->kind() == AuthError::Kind::unauthorized) {
            ORV_LOG(auth) << "stored session rejected — signing out";
            setState(State::signedOut());
            finish(done);
            return;
        }
        // Neither the tokens nor the saved profile are dropped here: the session may be good and
        // only locked. The second argument turns on the offer that retryRestore requires.
        if (a && a->kind() == AuthError::Kind::sessionUnreadable) {
            ORV_LOG(auth) << "stored session could not be unlocked — offering a retry";
            setState(stateForError(error), true);
            finish(done);
            return;
        }
        // These failures say nothing against the session itself, so the saved profile may be
        // shown. Other kinds, such as a locked keyring, go on to the retries, as do these when no
        // profile is saved.
        const bool mayOpenOffline = !a || a->kind() == AuthError::Kind::service ||
                                    a->kind() == AuthError::Kind::unexpected || a->kind() == AuthError::Kind::offline;
        if (mayOpenOffline && lastKnownUser_ && lastKnownUser_->load()) {
            ORV_LOG(auth) << "restore failed (" << describeRepositoryError(error)
                          << ") — opening from the profile saved on this device";
            if (auto saved = lastKnownUser_->load()) completeSignIn(*saved, true);
            // Must follow completeSignIn, because recheckSession does nothing unless the store is
            // signed in and marked offline.
            scheduleRecheck(0);
            finish(done);
            return;
        }
        ORV_LOG_ERROR(auth) << "restore failed: " << genericDescription(error);
        if (attempt <= 1) {
            // Starting from attempt 0, the first failure waits 1 second (1 << 0), the second 2
            // seconds (1 << 1), and a failure at attempt 2 ends signed out. A negative attempt is
            // retried at once.
            const Duration pause = attempt < 0 ? Duration::zero() : Duration(std::chrono::seconds(1 << attempt));
            restoreTimer_ = clock_.after(pause, this, [this, attempt, done] { restore(attempt + 1, done); });
            return;
        }
        ORV_LOG_ERROR(auth) << "restore exhausted " << 2 << " attempts — showing sign-in";
        setState(State::signedOut());
        finish(done);
    });
}

// Works only while the retry is on offer, so a repeated or late call just completes without
// disturbing the current state. Attempt 0 gives the restore its full set of pauses again.
void AuthStore::retryRestore(std::function<void()> done) {
    if (!offersRestoreRetry_) {
        finish(done);
        return;
    }
    ORV_LOG(auth) << "reading the stored session again";
    setState(State::working());
    restore(0, std::move(done));
}

// ---- offline recheck ----------------------------------------------------------------------------------

void AuthStore::cancelRecheck() {
    recheckTimer_.cancel();
    recheckInFlight_ = false;
    ++recheckGeneration_;
}

void AuthStore::scheduleRecheck(int attempt) {
    cancelRecheck();
    int seconds = 0;
    // The pause doubles up to a minute: attempts 0 to 3 wait 5, 10, 20 and 40 seconds, attempt 4
    // would give 80 and is cut to 60. Later attempts skip the shift, which would overflow as the
    // number grows.
    if (attempt > 4) seconds = 60;
    else if (attempt >= 0) seconds = std::min(5 << attempt, 60);
    recheckTimer_ = clock_.after(std::chrono::seconds(seconds), this, [this, attempt] { recheckSession(attempt); });
}

// Checks at once instead of waiting for the timer. The old timer is cancelled first so that only
// one chain of rechecks goes on; if this check fails, the next comes after 10 seconds, as attempt
// 1.
void AuthStore::recheckIfOffline() {
    if (!isOffline_) return;
    cancelRecheck();
    recheckSession(0);
}

void AuthStore::recheckSession(int attempt) {
    if (!isOffline_ || state_.kind != Kind::signedIn) return;
    // User and generation are copied now, because either may have changed by the time the reply
    // arrives.
    const AuthUser shown = *state_.user;
    const quint64 generation = recheckGeneration_;
    recheckInFlight_ = true;
    repository_.restoreSession(this, [this, attempt, shown, generation](RepositoryResult<std::optional<AuthUser>> r) {
        const bool running = generation == recheckGeneration_;
        // An overtaken reply leaves the flag alone, since a newer request may have set it.
        if (running) recheckInFlight_ = false;
        // A reply counts only if the same user is still shown offline. A sign-out, a new sign-in
        // or an earlier confirmation makes it meaningless.
        const bool sameSession = isOffline_ && currentUser() == shown;
        if (r) {
            if (!sameSession) return;
            if (*r) {
                ORV_LOG(auth) << "identity service reachable again — session confirmed";
                completeSignIn(**r, false);
            } else {
                offlineSessionRejected();
            }
            return;
        }
        const AuthError* a = authError(r.error());
        if (a && a->kind() == AuthError::Kind::unauthorized) {
            if (sameSession) offlineSessionRejected();
            return;
        }
        // A confirmation or rejection is accepted even from an overtaken request, as it settles
        // the session. A plain failure is not: planning another try from it would start a second
        // chain beside the current one.
        if (sameSession && running) {
            ORV_LOG(auth) << "still offline: " << describeRepositoryError(r.error());
            scheduleRecheck(attempt + 1);
        }
    });
}

void AuthStore::offlineSessionRejected() {
    ORV_LOG(auth) << "the session shown offline was rejected once the service answered — signing out";
    // Set before the state moves, so that whoever reacts to the state change already finds the
    // explanation.
    setSessionEndedMessage(sessionEndedText);
    setState(State::signedOut());
    // The service refused these tokens: they must not be offered again.
    repository_.discardLocalSession(this, {});
}

// ---- session watch, rejection, token, sign-out --------------------------------------------------------

void AuthStore::startSessionWatch() {
    // The stream never finishes, so one subscription serves the whole life of the store; a second
    // would handle each loss twice.
    if (sessionWatchStarted_) return;
    sessionWatchStarted_ = true;
    repository_.sessionLost()->consume(this, [this](std::monostate) {
        ORV_LOG(auth) << "SDK dropped the session — signing out";
        // The notice is for someone who was signed in and did not ask to leave. After signOut the
        // state has already moved, and the same event passes without it.
        if (state_.kind == Kind::signedIn) setSessionEndedMessage(sessionEndedText);
        setState(State::signedOut());
    });
}

void AuthStore::sessionRejected() {
    // Several requests may be refused at about the same time. The first ends the session, and the
    // rest find nobody signed in and stop here.
    if (state_.kind != Kind::signedIn) return;
    ORV_LOG(auth) << "the service rejected this session — signing out";
    setSessionEndedMessage(sessionEndedText);
    setState(State::signedOut());
    // Rejected tokens are of no use to anyone: the next launch must not restore them.
    repository_.discardLocalSession(this, {});
}

// The callback must not be empty, as it is called without a test. It may run before this method
// returns, and it gets nothing both when nobody is signed in and when the repository fails; a
// failure here does not end the session.
void AuthStore::accessToken(std::function<void(std::optional<QString>)> done) {
    // Requests made at start, before the stored session is back, would otherwise go without the user's
    // token and be lost.
    if (state_.kind == Kind::unknown) {
        tokensAwaitingSession_.push_back(std::move(done));
        return;
    }
    if (state_.kind != Kind::signedIn) {
        done(std::nullopt);
        return;
    }
    repository_.accessToken(this, [done](RepositoryResult<QString> r) {
        if (!r) {
            ORV_LOG_ERROR(auth) << "access token unavailable: " << describeRepositoryError(r.error());
            done(std::nullopt);
            return;
        }
        done(*r);
    });
}

void AuthStore::signOut(std::function<void()> done) {
    // The state moves first: the library's own announcement of the end of the session then finds nobody
    // signed in and shows no "signed out" notice for a sign-out the user asked for.
    setPendingEmailCode(std::nullopt);
    setState(State::signedOut());
    // Kept until the tokens are known to be gone, so that a sign-out cut short is finished at the next start.
    defaults_.setBoolean(signOutPendingKey, true);
    repository_.signOut(this, [this, done](RepositoryResult<std::monostate> r) {
        if (!r) ORV_LOG(auth) << "sign-out: " << describeRepositoryError(r.error());
        // A sign-in that began meanwhile owns the keychain now.
        if (state_.kind == Kind::signedIn || state_.kind == Kind::working) return finish(done);
        // Whatever the service answered, the session has ended only once its tokens are gone.
        repository_.discardLocalSession(this, [this, done](bool removed) {
            // Looked at again because a sign-in may have finished during the removal.
            // completeSignIn then deals with the pending flag, and a notice about the old sign-out
            // would be out of place.
            if (state_.kind != Kind::signedIn) signOutSettled(removed);
            finish(done);
        });
    });
}

void AuthStore::signOutSettled(bool removed) {
    if (removed) {
        defaults_.remove(signOutPendingKey);
        return;
    }
    // The flag is deliberately left set: it is what makes the next restore remove the tokens
    // rather than use them.
    ORV_LOG_ERROR(auth) << "sign-out: the session is still in the keychain — it is removed at the next start";
    setSessionEndedMessage(signOutIncompleteText);
}

// Unlike signOut, this asks nothing of the service, and the state moves only after the local
// removal has answered.
void AuthStore::discardSession(std::function<void()> done) {
    repository_.discardLocalSession(this, [this, done](bool) {
        setPendingEmailCode(std::nullopt);
        setState(State::signedOut());
        finish(done);
    });
}

// Ends signed out whatever the answer, with a failure only logged. Use tryDeleteAccount where the
// caller must know the result.
void AuthStore::deleteAccount(std::function<void()> done) {
    repository_.deleteAccount(this, [this, done](RepositoryResult<std::monostate> r) {
        if (!r) ORV_LOG_ERROR(auth) << "delete account failed: " << describeRepositoryError(r.error());
        setPendingEmailCode(std::nullopt);
        setState(State::signedOut());
        finish(done);
    });
}

// On failure the session and state stay untouched and done gets false, so the user can try again
// while signed in.
void AuthStore::tryDeleteAccount(std::function<void(bool)> done) {
    repository_.deleteAccount(this, [this, done](RepositoryResult<std::monostate> r) {
        if (!r) {
            ORV_LOG_ERROR(auth) << "delete account failed: " << describeRepositoryError(r.error());
            if (done) done(false);
            return;
        }
        setPendingEmailCode(std::nullopt);
        setState(State::signedOut());
        if (done) done(true);
    });
}

// The reader may outlive the store and then answers with nothing. It must be called on the store's
// thread, since a QPointer gives no protection against deletion on another one.
AuthStore::TokenReader AuthStore::tokenReader(AuthStore* store) {
    QPointer<AuthStore> weak(store);
    return [weak](std::function<void(std::optional<QString>)> done) {
        if (!weak) return done(std::nullopt);
        weak->accessToken(std::move(done));
    };
}

// Posted to the application object, which does not depend on the store still existing. The call is
// queued even from the main thread, so the state never changes in the middle of the caller's own
// work.
std::function<void()> AuthStore::rejectionHandler(AuthStore* store) {
    QPointer<AuthStore> weak(store);
    return [weak] {
        // Called from any thread; the QPointer is only read on the store's own thread.
        QMetaObject::invokeMethod(qApp, [weak] {
            if (weak) weak->sessionRejected();
        }, Qt::QueuedConnection);
    };
}

// ---- sign-in ------------------------------------------------------------------------------------------

void AuthStore::reportOutcome(const RepositoryError& error, bool atCodeStep) {
    if (onSignInOutcome) onSignInOutcome(outcomeForError(error, atCodeStep));
}

void AuthStore::signInWithProvider(SocialProvider provider, std::function<void()> done) {
    if (isBypassed_) {
        finish(done);
        return;
    }
    setState(State::working());
    repository_.socialSignIn(provider, this, [this, done](RepositoryResult<AuthUser> r) {
        if (r) {
            completeSignIn(*r, false);
        } else {
            // A cancelled attempt becomes signed out without a message here, while the outcome
            // still reports it as cancelled.
            setState(stateForError(r.error()));
            reportOutcome(r.error(), false);
        }
        finish(done);
    });
}

// Applies only to the repository that has a browser step. The state is not touched here; it moves
// when the pending sign-in gives its reply.
void AuthStore::cancelBrowserSignIn() {
    if (state_.kind != Kind::working) return;
    auto* quorrel = dynamic_cast<QuorrelRepository*>(&repository_);
    if (!quorrel) return;
    quorrel->browserStep().inbox().cancel(DefaultBrowserSignIn::waitKind);
}

void AuthStore::requestEmailCode(const QString& email, std::function<void()> done) {
    setState(State::working());
    repository_.startEmailCode(email, this, [this, email, done](RepositoryResult<QString> r) {
        if (r) {
            // Stored before the state changes, so a listener already finds the code request.
            // Signed out together with a pending code means that the code is awaited.
            setPendingEmailCode(PendingEmailCode{email, *r});
            setState(State::signedOut());
        } else {
            setState(stateForError(r.error()));
            reportOutcome(r.error(), true);
        }
        finish(done);
    });
}

void AuthStore::verifyEmailCode(const QString& code, std::function<void()> done) {
    // Without a code request there is no verification identifier to send, so the state stays as it
    // is.
    if (!pendingEmailCode_) {
        finish(done);
        return;
    }
    setState(State::working());
    // The reply type is written in full because inside this class the plain name means the store's
    // own SignInOutcome. After a failure the pending request is kept, so another code can be tried
    // against the same identifier.
    repository_.completeEmailCode(
        pendingEmailCode_->verificationID, code, this, [this, done](RepositoryResult<orvelle::identity::SignInOutcome> r) {
            if (!r) {
                setState(stateForError(r.error()));
                reportOutcome(r.error(), true);
            } else if (const AuthUser* user = r->user()) {
                setPendingEmailCode(std::nullopt);
                completeSignIn(*user, false);
            } else {
                setState(State::failed(QStringLiteral("That sign-in needs to be completed in a browser.")));
                if (onSignInOutcome) onSignInOutcome(SignInOutcome::failed(Reason::wrongCode));
            }
            finish(done);
        });
}

void AuthStore::clearPendingEmailCode() {
    setPendingEmailCode(std::nullopt);
    // Also takes away a failed state and its message, giving a clean start. A signed-in session is
    // left alone.
    if (state_.kind != Kind::signedIn) setState(State::signedOut());
}

void AuthStore::signInWithPassword(const QString& email, const QString& password, std::function<void()> done) {
    if (isBypassed_) {
        finish(done);
        return;
    }
    setState(State::working());
    repository_.signIn(email, password, this, [this, done](RepositoryResult<orvelle::identity::SignInOutcome> r) {
        // Three endings: an error gets its own text, a user completes the sign-in, and a reply
        // without a user counts as a mismatch.
        if (!r) setState(stateForError(r.error()));
        else if (const AuthUser* user = r->user()) completeSignIn(*user, false);
        else setState(State::failed(QStringLiteral("That email and password didn’t match.")));
        finish(done);
    });
}

// ---- failure texts ------------------------------------------------------------------------------------

AuthStore::State AuthStore::stateForError(const RepositoryError& error) {
    const AuthError* a = authError(error);
    if (!a) return State::failed(QStringLiteral("Sign-in did not complete. Please try again."));
    // Calls itself once at most: the replacement has the offline kind, which the transport test
    // does not match.
    if (isTransportCode(*a)) return stateForError(AuthError::offline());
    switch (a->kind()) {
    case AuthError::Kind::notConfigured: return State::failed(QStringLiteral("Sign-in is not configured in this build yet."));
    case AuthError::Kind::providerUnavailable:
        return State::failed(capitalised(toString(a->provider())) + QStringLiteral(" sign-in is not available yet."));
    case AuthError::Kind::service:
        ORV_LOG_ERROR(auth) << "service failure " << a->code() << " [correlation "
                            << a->correlationID().value_or(QStringLiteral("none")) << "]";
        return State::failed(QStringLiteral("Sign-in failed (") + a->code() + QStringLiteral("). Please try again."));
    case AuthError::Kind::unexpected:
        ORV_LOG_ERROR(auth) << "unexpected sign-in failure: " << a->text();
        return State::failed(QStringLiteral("Sign-in failed. Please try again."));
    case AuthError::Kind::cancelled: return State::signedOut();
    case AuthError::Kind::unauthorized: return State::failed(QStringLiteral("That email or password was not recognised."));
    case AuthError::Kind::identityMissing:
        return State::failed(QStringLiteral("Sign-in could not be completed. Please contact support if this continues."));
    case AuthError::Kind::sessionUnreadable:
        return State::failed(QStringLiteral("Your saved session could not be unlocked. Try again."));
    case AuthError::Kind::offline: return State::failed(QStringLiteral("No connection. Check your network and try again."));
    case AuthError::Kind::keyringLocked: return State::failed(keyringLockedText);
    case AuthError::Kind::keyringMissing: return State::failed(keyringMissingText);
    }
    return State::failed(QStringLiteral("Sign-in did not complete. Please try again."));
}

// Sorts the failure for reporting, apart from the text the user sees. atCodeStep matters for
// unauthorized alone: wrongCode at the code step, providerError elsewhere.
AuthStore::SignInOutcome AuthStore::outcomeForError(const RepositoryError& error, bool atCodeStep) {
    const AuthError* a = authError(error);
    if (!a) return SignInOutcome::failed(Reason::other);
    if (isTransportCode(*a)) return SignInOutcome::failed(Reason::network);
    switch (a->kind()) {
    case AuthError::Kind::notConfigured:
    case AuthError::Kind::unexpected:
    case AuthError::Kind::identityMissing:
    case AuthError::Kind::sessionUnreadable:
    case AuthError::Kind::keyringLocked:
    case AuthError::Kind::keyringMissing: return SignInOutcome::failed(Reason::other);
    case AuthError::Kind::providerUnavailable: return SignInOutcome::failed(Reason::providerError);
    case AuthError::Kind::service: {
        // Substring tests on the locale-free lower-cased code, in this order.
        const QString code = text::lowercased(a->code());
        // Expiry wins when several tests match: CODE_EXPIRED_429 gives codeExpired, while
        // RATE_LIMITED, lower-cased first, gives rateLimited.
        if (code.contains(u"expired")) return SignInOutcome::failed(Reason::codeExpired);
        if (code.contains(u"rate") || code.contains(u"429") || code.contains(u"too_many"))
            return SignInOutcome::failed(Reason::rateLimited);
        return SignInOutcome::failed(Reason::providerError);
    }
    case AuthError::Kind::cancelled: return SignInOutcome::cancelledOutcome();
    case AuthError::Kind::unauthorized:
        return SignInOutcome::failed(atCodeStep ? Reason::wrongCode : Reason::providerError);
    case AuthError::Kind::offline: return SignInOutcome::failed(Reason::network);
    }
    return SignInOutcome::failed(Reason::other);
}

std::optional<QString> AuthStore::persistenceWarning(const std::optional<PersistenceFailure>& failure) {
    if (!failure) return std::nullopt;
    ORV_LOG_ERROR(auth) << "signed in but the session was not saved: " << failure->description;
    // Only this keychain status points to an old entry the user can delete, so only it gets the
    // instructions. A failure without a status gets the general text below.
    if (failure->keychain && failure->keychain->kind() == KeychainError::Kind::unhandled &&
        failure->keychain->status() == KeychainError::invalidOwnerEdit) {
        return QStringLiteral("Signed in, but an older Orvelle entry in your keychain is blocking it — so you will be "
                              "signed out again next time. Open Passwords and Keys, search for “%1”, and delete it.")
            .arg(AuthConfig::current().keychainService);
    }
    return QStringLiteral(
        "Signed in, but this device could not save your session. You will need to sign in again next time.");
}

QString toString(AuthStore::SignInOutcome::Reason reason) {
    switch (reason) {
    case Reason::wrongCode: return QStringLiteral("wrongCode");
    case Reason::codeExpired: return QStringLiteral("codeExpired");
    case Reason::providerError: return QStringLiteral("providerError");
    case Reason::network: return QStringLiteral("network");
    case Reason::rateLimited: return QStringLiteral("rateLimited");
    case Reason::other: return QStringLiteral("other");
    }
    return {};
}

// Reads back exactly what toString writes, case included, and gives nothing for other text. A new
// reason must be added to this list as well, or its name will not be recognised. The unnamed
// second parameter only selects the overload by type.
std::optional<AuthStore::SignInOutcome::Reason> enumFromString(QStringView text, std::type_identity<AuthStore::SignInOutcome::Reason>) {
    for (Reason r : {Reason::wrongCode, Reason::codeExpired, Reason::providerError, Reason::network,
                     Reason::rateLimited, Reason::other})
        if (text == toString(r)) return r;
    return std::nullopt;
}

}  // namespace orvelle::identity
