/*
 * Carries out sign-in, restore, token and account requests through the identity library and turns
 * its replies into the application's own types. Library completions go through onMain(), which
 * brings them to the thread of relay_ before the caller's reply runs. Errors are translated by
 * classify(), and mapError() also logs them; login results go through acceptLoginResult(), which
 * refuses a user without an id. The token store is shared with the library, so a failed save
 * during a call is copied out by capturePersistenceFailure() before anything else writes to the
 * store.
 */
#include "identity/QuorrelRepository.h"

#include "core/APIErrorLog.h"
#include "core/Addresses.h"
#include "identity/IdentityLog.h"
#include "identity/LoginOutcome.h"
#include "platform/SecretServiceKeychainBackend.h"

#include <QMetaObject>
#include <QPointer>
#include <QUrl>

namespace orvelle::identity {

using namespace quorrel;

namespace {

constexpr std::int64_t restoreTimeoutMs = 8000;
constexpr std::int64_t callTimeoutMs = 15000;
// Four minutes: a token with five minutes left is used as it is, one with three minutes left is
// refreshed first.
constexpr std::int64_t freshnessMarginMs = 240000;

// An empty setting becomes none, so the library sees an option that was not given instead of an
// empty one.
std::optional<std::string> nonEmpty(const QString& s) {
    if (s.isEmpty()) return std::nullopt;
    return s.toStdString();
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

// Only the path of an address is ever logged: queries carry codes and tokens.
QString pathOf(const std::string& text) {
    // Text that does not parse is logged as "?" and not as it stands, since it could still hold a
    // code; "/login?code=1" is logged as "/login".
    const QUrl url(qs(text), QUrl::StrictMode);
    return url.isValid() ? url.path() : QStringLiteral("?");
}

QString describeLibraryError(const QUORError& error) { return qs(error.toString()); }

// Answers found without a library call are queued as well, so a caller never gets its reply before
// its own call has returned. Qt drops the queued call if the context is destroyed first.
template <typename T>
void post(QObject* context, RepositoryReply<T> done, RepositoryResult<T> result) {
    QMetaObject::invokeMethod(context, [done, result] { done(result); }, Qt::QueuedConnection);
}

}  // namespace

QuorrelRepository::QuorrelRepository(AuthConfig config, std::shared_ptr<platform::KeychainBackend> keychain,
                                     DefaultBrowserSignIn browserStep, Clock& clock)
    : relay_(std::make_unique<QObject>()),
      config_(std::move(config)),
      clock_(clock),
      tokenStore_(std::make_shared<KeychainTokenStore>(std::move(keychain), KeychainTokenStore::standardAccount)),
      sessionLost_(AsyncStream<std::monostate>::create()),
      browserStep_(std::move(browserStep)) {
    QUORAuthClientOptions options;
    options.baseUrl = config_.middlewareURL.toStdString();
    options.slug = nonEmpty(config_.slug);
    options.clientId = nonEmpty(config_.clientId);
    // The library and this class use the same store object, so a failure during the library's own
    // writes can be seen here afterwards.
    options.tokenStore = tokenStore_;
    // Captures the stream and not this object, so an event does not depend on the repository's
    // members. Events other than a logout are ignored.
    options.onEvent = [stream = sessionLost_](const QUORAuthEvent& event) {
        if (std::holds_alternative<QUORAuthEventLogout>(event)) stream->yield(std::monostate{});
    };
    options.observer = QUORTransportObserver{&QuorrelRepository::logRequest, &QuorrelRepository::logResponse};
    client_ = std::make_unique<QUORAuthClient>(std::move(options));
}

QuorrelRepository::~QuorrelRepository() {
    // Stops the library first: no completion is posted to the relay after this.
    client_.reset();
}

std::unique_ptr<QuorrelRepository> QuorrelRepository::makeDefault(const AuthConfig& config, BrowserReturn& browserReturn,
                                                                  Clock& clock) {
    auto keychain = std::make_shared<platform::SecretServiceKeychainBackend>(config.keychainService, std::nullopt);
    DefaultBrowserSignIn browser(&DefaultBrowserSignIn::openInDefaultBrowser, browserReturn,
                                 std::chrono::seconds(600));
    return std::make_unique<QuorrelRepository>(config, std::move(keychain), std::move(browser), clock);
}

// Wraps a handler so that it runs on the relay's thread, whatever thread the library completes on.
// The context is tested inside the queued call, just before the handler runs, because it can be
// destroyed while the call waits. Calls still queued when relay_ is destroyed are dropped by Qt,
// which keeps handlers that capture this from running after the repository is gone.
template <typename T>
QUORCompletion<T> QuorrelRepository::onMain(QObject* context, std::function<void(QUORResult<T>)> handle) {
    QPointer<QObject> target(context);
    QObject* relay = relay_.get();
    return [relay, target, handle](QUORResult<T> result) {
        QMetaObject::invokeMethod(
            relay, [target, handle, result] { if (target) handle(result); }, Qt::QueuedConnection);
    };
}

// ---- guards and shared steps --------------------------------------------------------------------------

std::optional<AuthError> QuorrelRepository::checkConfigured() const {
    // Comes first so that a missing configuration is reported as such and not as an address
    // without https.
    if (!config_.isConfigured()) return AuthError::notConfigured(notConfiguredDetail);
    // Tokens travel only over TLS, or in plain text to this machine.
    if (!addresses::mayCarryCredentials(QUrl(config_.middlewareURL)))
        return AuthError::notConfigured(QStringLiteral("the identity address is not https — nothing was sent"));
    return std::nullopt;
}

void QuorrelRepository::capturePersistenceFailure() {
    // Read before the lock is taken, so this mutex and the store's are not held together. When the
    // last write succeeded this is none, which also clears an older failure.
    auto failure = tokenStore_->writeFailure();
    std::lock_guard lock(persistenceLock_);
    lastPersistenceFailure_ = std::move(failure);
}

std::optional<PersistenceFailure> QuorrelRepository::lastPersistenceFailure() const {
    std::lock_guard lock(persistenceLock_);
    return lastPersistenceFailure_;
}

std::expected<AuthUser, AuthError> QuorrelRepository::makeUser(const QUORUser& user) {
    // A user without an id cannot be told from any other, so this counts as a failure and not as a
    // user with blank fields.
    if (user.id.empty()) return std::unexpected(AuthError::identityMissing());
    AuthUser u{qs(user.id), qs(user.email), std::nullopt, std::nullopt, false};
    if (user.firstName) u.firstName = qs(*user.firstName);
    if (user.lastName) u.lastName = qs(*user.lastName);
    // The service's own guest flag wins when present; the address is consulted only when it is
    // absent.
    u.isGuest = user.guest ? *user.guest : isGuestAddress(u.email);
    return u;
}

// Used after a sign-in, when the library may already have stored the new tokens. If the user has
// no id they are cleared again, or the next restore would find a session that belongs to nobody.
std::expected<AuthUser, AuthError> QuorrelRepository::acceptUser(const QUORUser& user) {
    auto made = makeUser(user);
    if (!made && made.error().kind() == AuthError::Kind::identityMissing) {
        (void)tokenStore_->writeRecordingFailure(std::nullopt);
        ORV_LOG_ERROR(auth) << "empty identity — refused the sign-in and cleared the tokens already written";
    }
    return made;
}

std::expected<SignInOutcome, AuthError> QuorrelRepository::acceptLoginResult(const QUORLoginResult& result) {
    const LoginOutcome outcome(result);
    // Tokens mean the sign-in is complete; a redirect means it has to go on at the returned
    // address, so no user exists yet.
    if (auto* tokens = std::get_if<LoginOutcome::Tokens>(&outcome.value)) {
        auto user = acceptUser(tokens->user);
        if (!user) return std::unexpected(user.error());
        return SignInOutcome::signedIn(*user);
    }
    const auto& redirect = std::get<LoginOutcome::Redirect>(outcome.value);
    const QUrl url(qs(redirect.envelope.loginUrl), QUrl::StrictMode);
    // A relative address such as "/login" is valid to QUrl but names no host to open, so it is
    // refused too.
    if (!url.isValid() || url.isRelative())
        return std::unexpected(AuthError::unexpected(QStringLiteral("the provider returned an unparseable login URL")));
    return SignInOutcome::brokered(url);
}

// Turns a library error into one the application can show. The order of the tests matters, since
// one error can match several: a lost connection comes first, then the status, then the code word.
// The provider is known only during a social sign-in.
AuthError QuorrelRepository::classify(const QUORError& error, std::optional<SocialProvider> provider) {
    if (error.kind == QUORError::Kind::Api && error.api) {
        const QUORApiError& api = *error.api;
        const QString code = qs(api.code());
        // A failure of the connection itself: no service answered, whatever code word the library chose.
        if (api.status() == 0 && (code == QLatin1String("NETWORK") || code == QLatin1String("TIMEOUT")))
            return AuthError::offline();
        // The status outweighs the code word: a 401 whose code ends in "_SSO_NOT_CONFIGURED" still
        // means unauthorized.
        if (api.status() == 401) return AuthError::unauthorized();
        // These two codes mean the same as a 401 even when they arrive with another status, such
        // as 400.
        if (code == QLatin1String("INVALID_TOKEN") || code == QLatin1String("MISSING_CREDENTIALS"))
            return AuthError::unauthorized();
        // Matched by its ending, so the part in front may be any provider's name. Callers that
        // pass no provider get apple.
        if (code.endsWith(QLatin1String("_SSO_NOT_CONFIGURED")))
            return AuthError::providerUnavailable(provider.value_or(SocialProvider::apple));
        std::optional<QString> correlation;
        if (api.correlationId()) correlation = qs(*api.correlationId());
        // Other codes are passed on unchanged with the correlation id, which ties the failure to
        // the lines of the HTTP log.
        return AuthError::service(code, correlation);
    }
    if (error.kind == QUORError::Kind::Host && error.host) {
        // Host errors come from the application's own callbacks, such as the token store's set(),
        // and rethrowing is the way to get their type back. KeychainError derives from
        // std::exception, so its handler has to stand before the general one.
        try {
            std::rethrow_exception(error.host);
        } catch (const WebAuthError& w) {
            // The other values return nothing here and fall through to the general answer at the
            // end.
            if (w == WebAuthError::userCanceled) return AuthError::cancelled();
        } catch (const KeychainError& k) {
            // Without a keyring that takes them, the tokens have no place: say which, since trying again
            // cannot help until the user unlocks or starts it.
            if (k.status() == platform::keychain_status::interactionNotAllowed) return AuthError::keyringLocked();
            if (k.status() == platform::keychain_status::notAvailable) return AuthError::keyringMissing();
            return AuthError::unexpected(QStringLiteral("the session could not be saved in the keychain: ") +
                                         k.description());
        } catch (const std::exception& e) {
            return AuthError::unexpected(QString::fromUtf8(e.what()));
        } catch (...) {
        }
    }
    // Reached when no case above returned; an empty message is replaced by the library's full
    // description so that the error is never blank.
    return AuthError::unexpected(error.message.empty() ? describeLibraryError(error) : qs(error.message));
}

AuthError QuorrelRepository::mapError(const QUORError& error, std::optional<SocialProvider> provider) const {
    AuthError mapped = classify(error, provider);
    // Cancelling is the user's own choice, so it leaves no entry in the error log.
    if (mapped.kind() != AuthError::Kind::cancelled)
        APIErrorLog::record(QStringLiteral("Sign-in"), mapped.debugDescription(), describeLibraryError(error), clock_.wallNow());
    return mapped;
}

// ---- operations ---------------------------------------------------------------------------------------

// The end of every sign-in that gives a login result: the persistence result, then the outcome.
QUORCompletion<QUORLoginResult> QuorrelRepository::loginReply(QObject* context, RepositoryReply<SignInOutcome> done) {
    return onMain<QUORLoginResult>(context, [this, done](QUORResult<QUORLoginResult> r) {
        if (!r) return done(std::unexpected(mapError(r.error(), std::nullopt)));
        // Must come before acceptLoginResult(): that may clear the tokens, and the clearing
        // overwrites the store's write failure, so the result of saving the new tokens would be
        // lost.
        capturePersistenceFailure();
        auto outcome = acceptLoginResult(*r);
        if (outcome) done(*outcome);
        else done(std::unexpected(outcome.error()));
    });
}

void QuorrelRepository::restoreSession(QObject* context, RepositoryReply<std::optional<AuthUser>> done) {
    if (auto e = checkConfigured()) return post<std::optional<AuthUser>>(context, done, std::unexpected(*e));
    // Uses the shorter limit, 8 seconds against 15 for the other calls.
    client_->account().getProfile(options(restoreTimeoutMs), onMain<QUORUser>(context, [this, done](QUORResult<QUORUser> r) {
        if (r) {
            // Calls makeUser() and not acceptUser(), so a profile without an id is an error here
            // but leaves the stored tokens alone.
            auto user = makeUser(*r);
            if (user) done(std::optional(*user));
            else done(std::unexpected(user.error()));
            return;
        }
        // Handled before the general mapping, because on restore a 401 usually just means that
        // nobody is signed in, which is an answer and not an error.
        if (r.error().kind == QUORError::Kind::Api && r.error().api && r.error().api->status() == 401) {
            APIErrorLog::record(QStringLiteral("Sign-in"), QStringLiteral("session restore → 401"), describeLibraryError(r.error()),
                                clock_.wallNow());
            // The store answers a failed read with none, so the library may have asked without
            // tokens although some exist. Reporting that as an error keeps the caller from taking
            // a locked keychain for a sign-out.
            if (tokenStore_->readFailure()) done(std::unexpected(AuthError::sessionUnreadable()));
            else done(std::optional<AuthUser>());
            return;
        }
        done(std::unexpected(mapError(r.error(), std::nullopt)));
    }));
}

void QuorrelRepository::accessToken(QObject* context, RepositoryReply<QString> done) {
    if (auto e = checkConfigured()) return post<QString>(context, done, std::unexpected(*e));
    // Looks in the store first, so a fresh token costs no network call. No tokens and unreadable
    // tokens both end as unauthorized.
    const auto stored = tokenStore_->readRecordingFailure();
    if (!stored) return post<QString>(context, done, std::unexpected(AuthError::unauthorized()));
    const std::int64_t now = clock_.wallNow().toMSecsSinceEpoch();
    // An expiry of 0 or less counts as unknown and leads to a refresh. With the clock at
    // 1,000,000, an expiry of 1,300,000 leaves 300,000 ms and the token is used; 1,240,000 leaves
    // exactly the margin, which is not enough.
    if (stored->tokenExpirationInstant > 0 && stored->tokenExpirationInstant - now > freshnessMarginMs)
        return post<QString>(context, done, qs(stored->token));
    client_->auth().refresh(options(callTimeoutMs),
                            onMain<QUORStoredTokens>(context, [this, done](QUORResult<QUORStoredTokens> r) {
                                if (!r) return done(std::unexpected(mapError(r.error(), std::nullopt)));
                                // A refresh replaces the token pair, so whether the new one could
                                // be saved is noted before the caller gets its token.
                                capturePersistenceFailure();
                                done(qs(r->token));
                            }));
}

// Runs three steps in a chain: fetch the provider's login address, wait for the browser to come
// back with a code, then exchange that code for tokens. Each step starts in the reply of the one
// before, and a failure at any step ends the chain with a single answer.
void QuorrelRepository::socialSignIn(SocialProvider provider, const std::optional<QString>&, QObject* context,
                                     RepositoryReply<AuthUser> done) {
    if (auto e = checkConfigured()) return post<AuthUser>(context, done, std::unexpected(*e));
    // Carries the provider along, so that classify() can name the right one when it is not set up.
    auto fail = [this, done, provider](const QUORError& error) { done(std::unexpected(mapError(error, provider))); };
    // The browser step can take minutes, so the later steps hold this guarded pointer, which turns
    // null when the context is destroyed, instead of the raw one.
    QPointer<QObject> target(context);
    client_->auth().startSocialLogin(
        toString(provider).toStdString(), nonEmpty(config_.slug), nonEmpty(config_.clientId), options(callTimeoutMs),
        onMain<QUORLoginUrlResult>(context, [this, target, done, fail](QUORResult<QUORLoginUrlResult> r) {
            if (!r) return fail(r.error());
            ORV_LOG(auth) << "social sign-in: opening the default browser — " << pathOf(r->loginUrl);
            browserStep_.run(qs(r->loginUrl), config_.callbackScheme, target,
                             [this, target, done, fail](DefaultBrowserSignIn::Result code) {
                if (!code) {
                    // An AuthError is already in the application's terms and is passed on
                    // unchanged. Any other failure has not been through mapError(), so it is
                    // translated and logged here.
                    if (auto* a = std::get_if<AuthError>(&code.error())) return done(std::unexpected(*a));
                    const AuthError mapped =
                        AuthError::unexpected(std::get<DefaultBrowserSignIn::Failure>(code.error()).description());
                    APIErrorLog::record(QStringLiteral("Sign-in"), mapped.debugDescription(), mapped.text(),
                                        clock_.wallNow());
                    return done(std::unexpected(mapped));
                }
                ORV_LOG(auth) << "social sign-in: the browser came back with a code";
                client_->auth().exchangeSocialCode(
                    code->toStdString(), options(callTimeoutMs),
                    onMain<QUORTokenEnvelope>(target, [this, done, fail](QUORResult<QUORTokenEnvelope> envelope) {
                        if (!envelope) return fail(envelope.error());
                        // Comes before acceptUser() for the same reason as in loginReply(): a
                        // refused user clears the store and with it the recorded failure.
                        capturePersistenceFailure();
                        auto user = acceptUser(envelope->user);
                        if (user) done(*user);
                        else done(std::unexpected(user.error()));
                    }));
            });
        }));
}

void QuorrelRepository::startEmailCode(const QString& email, QObject* context, RepositoryReply<QString> done) {
    if (auto e = checkConfigured()) return post<QString>(context, done, std::unexpected(*e));
    client_->auth().otp().start(
        email.toStdString(), nonEmpty(config_.slug), nonEmpty(config_.clientId), options(callTimeoutMs),
        onMain<QUOROtpStartResult>(context, [this, done](QUORResult<QUOROtpStartResult> r) {
            if (!r) return done(std::unexpected(mapError(r.error(), std::nullopt)));
            // A successful reply without an id gives nothing to check a code against; it is
            // reported as the resend cooldown, under a code word of its own.
            if (!r->verificationId)
                return done(std::unexpected(AuthError::service(QStringLiteral("OTP_RESEND_COOLDOWN"), std::nullopt)));
            done(qs(*r->verificationId));
        }));
}

void QuorrelRepository::completeEmailCode(const QString& verificationID, const QString& code, QObject* context,
                                          RepositoryReply<SignInOutcome> done) {
    if (auto e = checkConfigured()) return post<SignInOutcome>(context, done, std::unexpected(*e));
    client_->auth().otp().complete(verificationID.toStdString(), code.toStdString(), nonEmpty(config_.clientId),
                                   options(callTimeoutMs),
                                   loginReply(context, done));
}

void QuorrelRepository::signIn(const QString& email, const QString& password, QObject* context,
                               RepositoryReply<SignInOutcome> done) {
    if (auto e = checkConfigured()) return post<SignInOutcome>(context, done, std::unexpected(*e));
    QUORLoginParams params{email.toStdString(), password.toStdString(), nonEmpty(config_.slug),
                           nonEmpty(config_.clientId), std::nullopt, std::nullopt};
    client_->auth().login(std::move(params), options(callTimeoutMs),
                          loginReply(context, done));
}

void QuorrelRepository::upgrade(const QString& email, const QString& password, const std::optional<QString>& firstName,
                                const std::optional<QString>& lastName, QObject* context,
                                RepositoryReply<SignInOutcome> done) {
    if (auto e = checkConfigured()) return post<SignInOutcome>(context, done, std::unexpected(*e));
    QUORUpgradeParams params;
    params.email = email.toStdString();
    params.password = password.toStdString();
    // A name that was not given stays unset, which differs from sending an empty one.
    if (firstName) params.firstName = firstName->toStdString();
    if (lastName) params.lastName = lastName->toStdString();
    params.clientId = nonEmpty(config_.clientId);
    params.slug = nonEmpty(config_.slug);
    client_->auth().upgrade(std::move(params), options(callTimeoutMs),
                            loginReply(context, done));
}

void QuorrelRepository::signOut(QObject* context, RepositoryReply<std::monostate> done) {
    if (!addresses::mayCarryCredentials(QUrl(config_.middlewareURL))) {
        // The refresh token is not sent in the clear: the session ends here only.
        (void)tokenStore_->writeRecordingFailure(std::nullopt);
        // The library is not called on this path and so sends no logout event; listeners are told
        // from here instead.
        sessionLost_->yield(std::monostate{});
        return post<std::monostate>(context, done, std::monostate{});
    }
    client_->auth().logout(options(callTimeoutMs), onMain<void>(context, [this, done](QUORResult<void> r) {
                               if (!r) return done(std::unexpected(mapError(r.error(), std::nullopt)));
                               done(std::monostate{});
                           }));
}

// Drops the tokens on this machine only: the service is not told and no session-lost event is
// sent. The caller learns through the flag whether the removal worked, and may pass an empty
// callback if it does not care.
void QuorrelRepository::discardLocalSession(QObject* context, std::function<void(bool removed)> done) {
    const auto removed = tokenStore_->writeRecordingFailure(std::nullopt);
    if (removed) ORV_LOG(auth) << "discarded a locally stored session";
    else ORV_LOG_ERROR(auth) << "the locally stored session could not be removed: " << removed.error().description;
    if (done) QMetaObject::invokeMethod(context, [done, ok = removed.has_value()] { done(ok); }, Qt::QueuedConnection);
}

void QuorrelRepository::deleteAccount(QObject* context, RepositoryReply<std::monostate> done) {
    // Reading the error without a test is sound, because checkConfigured() makes the same address
    // check and so cannot return none when it fails here.
    if (!addresses::mayCarryCredentials(QUrl(config_.middlewareURL)))
        return post<std::monostate>(context, done, std::unexpected(*checkConfigured()));
    client_->account().deleteAccount(options(callTimeoutMs), onMain<void>(context, [this, done](QUORResult<void> r) {
                                         if (!r) return done(std::unexpected(mapError(r.error(), std::nullopt)));
                                         done(std::monostate{});
                                     }));
}

// ---- the HTTP exchange log ----------------------------------------------------------------------------

void QuorrelRepository::logRequest(const QUORRequestCtx& ctx) {
    ORV_LOG(authTransport) << "→ " << qs(ctx.method) << " " << pathOf(ctx.url) << " [" << qs(ctx.correlationId) << "]";
}

void QuorrelRepository::logResponse(const QUORResponseCtx& ctx) {
    const QString line = QStringLiteral("← %1 %2 %3 [%4]")
                             .arg(ctx.status)
                             .arg(qs(ctx.method), pathOf(ctx.url),
                                  ctx.correlationId ? qs(*ctx.correlationId) : QStringLiteral("none"));
    // Only 200 to 299 counts as normal; a 304 or a 404 goes to the error log.
    if (ctx.status >= 200 && ctx.status <= 299) ORV_LOG(authTransport) << line;
    else ORV_LOG_ERROR(authTransport) << line;
}

}  // namespace orvelle::identity
