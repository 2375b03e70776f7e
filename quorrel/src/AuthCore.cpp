/*
 * Turns each account operation into a JSON request on the shared TransportCore and turns the
 * answer into stored tokens and typed results. Answers that open a session go through persist,
 * directly or by way of toLoginResult, which bumps the session epoch, remembers the token source
 * and writes the record. That source, STANDARD or EXCHANGE, later picks the ordinary or the
 * anonymous endpoint for refresh and logout. The epoch lets a refresh notice that a sign-in or
 * sign-out overtook it, so it neither overwrites nor clears the newer session. A password reset
 * runs from resetStart to resetComplete, whose grant then goes to setPassword or
 * setPasswordAndLogin.
 */
#include "AuthCore.h"

#include "Decode.h"

#include <climits>

namespace quorrel::detail {
namespace {

// Tests presence, not content: a given empty string still wins over the fallback. The result
// refers to one of the two arguments, so it must not outlive them.
const OptString& orDefault(const OptString& given, const OptString& fallback) { return given ? given : fallback; }

// An absent value leaves the key out of the body altogether instead of sending a JSON null.
void putIf(Json& body, const char* key, const OptString& value) {
    if (value) body[key] = *value;
}

// Converts a lifetime in seconds to an absolute time in milliseconds, clamping where signed
// arithmetic would overflow. With now = 1,000 and seconds = 3,600, ms is 3,600,000 and the result
// 3,601,000.
std::int64_t saturatingExpiry(std::int64_t now, std::int64_t seconds) {
    std::int64_t ms, sum;
    // The builtin reports overflow instead of running into undefined behaviour, and the sign of
    // seconds tells which end of the range was passed.
    if (__builtin_mul_overflow(seconds, std::int64_t(1000), &ms)) ms = seconds > 0 ? INT64_MAX : INT64_MIN;
    // A sum can only overflow when both operands have the same sign, so the sign of ms is enough
    // to pick the limit. For seconds = INT64_MAX, ms is already clamped to INT64_MAX, and a
    // positive now then overflows here and yields INT64_MAX again.
    if (__builtin_add_overflow(now, ms, &sum)) sum = ms > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

// The access token of a token answer: "token", else "access_token" (JSON strings only).
std::string answerToken(const std::optional<Json>& answer) {
    auto token = stringMember(answer, "token");
    // The second name is tried only when the first gives no string. An empty "token" does not fall
    // through to "access_token"; it is rejected below.
    if (!token) token = stringMember(answer, "access_token");
    if (!token || token->empty())
        throwApi(std::string(QUORApiErrorCompanion::INVALID_TOKEN_RESPONSE), "Token response had no access token", 0);
    return *token;
}

// Returns nullopt when neither name is present, because the callers differ on what that means:
// persist stores an empty string, while refreshAt keeps the refresh token it already had.
OptString answerRefreshToken(const std::optional<Json>& answer) {
    auto token = stringMember(answer, "refreshToken");
    if (!token) token = stringMember(answer, "refresh_token");
    return token;
}

// Prefers the absolute "tokenExpirationInstant" and falls back to the relative "expires_in",
// counted from now.
std::optional<std::int64_t> answerExpiry(const std::optional<Json>& answer, std::int64_t now) {
    auto instant = readLong(answer, "tokenExpirationInstant");
    // Zero does not settle the matter yet, since "expires_in" may still supply a real expiry.
    if (instant && *instant != 0) return instant;
    if (auto expiresIn = readLong(answer, "expires_in")) return saturatingExpiry(now, *expiresIn);
    // An explicit zero is kept apart from a missing value. In refreshAt, an answer with only
    // "tokenExpirationInstant": 0 sets the expiry to 0, whereas an answer with neither member
    // carries the old expiry over.
    if (instant) return 0;
    return std::nullopt;
}

// Used where an answer has no sensible default, so a missing body or a non-object is an error. The
// record name serves only the message, which also reports the JSON type that arrived.
Json objectOrThrow(const std::optional<Json>& answer, const char* record) {
    if (!answer || !answer->is_object())
        throw DecodingError(std::string("Expected a JSON object for com.hollowmere.quorrel.") + record + ", but had " +
                            (answer ? answer->type_name() : "no body"));
    return *answer;
}

}  // namespace

AuthCore::AuthCore(std::shared_ptr<TransportCore> transport, OptString defaultSlug, OptString defaultClientId,
                   std::shared_ptr<QUORRedirectHandler> redirectHandler)
    : transport_(std::move(transport)),
      defaultSlug_(std::move(defaultSlug)),
      defaultClientId_(std::move(defaultClientId)),
      redirectHandler_(std::move(redirectHandler)) {}

// Prefers the caller's id, then the client's default. The 400 is raised locally, before a request
// is made, and operation only names the call in the message.
std::string AuthCore::requireClientId(std::string_view operation, const OptString& clientId) const {
    if (clientId) return *clientId;
    if (defaultClientId_) return *defaultClientId_;
    throwApi("CLIENT_ID_REQUIRED",
             std::string(operation) +
                 " requires a clientId, but none was set on AuthClient. Pass `clientId` when constructing AuthClient "
                 "\u2014 these endpoints mint the token FOR that client, so the server rejects a request that does "
                 "not name one.",
             400);
}

std::string AuthCore::registerPath(const OptString& slug, bool platformWide) const {
    // Checked before the slug, so a platform-wide registration needs no tenant and ignores any
    // slug that was passed.
    if (platformWide) return "/api/public/register-user";
    const OptString& chosen = orDefault(slug, defaultSlug_);
    if (!chosen)
        throw ArgumentError(
            "register requires a tenant slug (set `slug` on the client, pass it, or use `platformWide = true`).");
    return "/api/public/tenants" + segment("slug", *chosen) + "/register-user";
}

std::string AuthCore::forgotPasswordPath(const OptString& slug) const {
    const OptString& chosen = orDefault(slug, defaultSlug_);
    if (!chosen) throw ArgumentError("forgotPassword requires a tenant slug (set `slug` on the client or pass it).");
    return "/api/public/tenants" + segment("slug", *chosen) + "/forgot-password";
}

std::string AuthCore::socialStartPath(const std::string& provider) {
    return "/api/auth/social" + segment("provider", provider) + "/start";
}

void AuthCore::requireRedirectHandler() const {
    if (!redirectHandler_)
        throwApi(std::string(QUORApiErrorCompanion::REDIRECT_UNSUPPORTED),
                 "Interactive social/hosted login requires a redirectHandler, which is unavailable on this platform.",
                 0);
}

// Common route for the POST calls. The result is an optional because an answer may have no body,
// so each caller decides whether that is an error. The auth flag defaults to false, and upgrade is
// the one caller that sets it.
std::optional<Json> AuthCore::post(const std::string& path, const Json& body, const QUORQuery& query,
                                   const QUORCallOptions& opts, bool auth) {
    return transport_->request(path, "POST", body, query, auth, {}, opts.timeoutMs);
}

// ---- shared steps -------------------------------------------------------------------------------------

QUORUser AuthCore::userOf(const std::optional<Json>& answer) {
    if (answer && answer->is_object()) {
        auto it = answer->find("user");
        // A missing "user" member is handled like an undecodable one: both end in the
        // default-constructed user below.
        if (it != answer->end()) {
            try {
                return decodeUser(*it);
            } catch (const DecodingError&) {
                // An undecodable user never fails a sign-in: the placeholder stands in.
            }
        }
    }
    return QUORUser{};
}

// Takes the token fields from the stored record rather than from the answer, so the caller sees
// the same values, with defaults already filled in, that were written. Only the user is read from
// the answer.
QUORTokenEnvelope AuthCore::buildTokenEnvelope(const std::optional<Json>& answer, const QUORStoredTokens& record) {
    return QUORTokenEnvelope{record.token, record.refreshToken, record.tokenExpirationInstant, userOf(answer)};
}

QUORStoredTokens AuthCore::persist(const std::optional<Json>& answer, QUORTokenSource source) {
    const std::int64_t now = transport_->nowMs();
    // A sign-in starts a new session: nothing of the previous record is carried over.
    QUORStoredTokens record{answerToken(answer), answerRefreshToken(answer).value_or(""),
                            answerExpiry(answer, now).value_or(0), source};
    // Bumped ahead of the write, so a refresh still running for the previous session finds its
    // epoch outdated even before the new record is in place.
    transport_->bumpSessionEpoch();
    lastTokenSource_ = source;
    transport_->writeTokens(record);
    return record;
}

// Splits a sign-in answer in two. An "authFlow" of "redirect" is returned for the caller to
// follow, with no tokens stored and the current session untouched; an answer without that value is
// treated as a token answer and must carry an access token.
QUORLoginResult AuthCore::toLoginResult(const std::optional<Json>& answer, QUORTokenSource source) {
    if (answer && answer->is_object()) {
        auto flow = answer->find("authFlow");
        if (flow != answer->end() && flow->is_string() && flow->get<std::string>() == "redirect")
            return QUORLoginResultRedirect{decodeRedirectEnvelope(*answer)};
    }
    QUORStoredTokens record = persist(answer, source);
    return QUORLoginResultTokens{record.token, record.refreshToken, record.tokenExpirationInstant, userOf(answer)};
}

// ---- sign-in ------------------------------------------------------------------------------------------

QUORLoginResult AuthCore::login(const QUORLoginParams& params, const QUORCallOptions& opts) {
    Json body = Json::object();
    putIf(body, "slug", orDefault(params.slug, defaultSlug_));
    putIf(body, "clientId", orDefault(params.clientId, defaultClientId_));
    body["email"] = params.email;
    body["password"] = params.password;
    putIf(body, "redirectUri", params.redirectUri);
    putIf(body, "state", params.state);
    return toLoginResult(post("/api/auth/login", body, {}, opts), QUORTokenSource::STANDARD);
}

// Storing the source as EXCHANGE is what later sends refresh and logout to the anonymous
// endpoints.
QUORLoginResult AuthCore::loginAsGuest(const OptString& slug, const OptString& clientId, const QUORCallOptions& opts) {
    Json body = Json::object();
    putIf(body, "slug", orDefault(slug, defaultSlug_));
    putIf(body, "clientId", orDefault(clientId, defaultClientId_));
    return toLoginResult(post("/api/auth/anonymous", body, {}, opts), QUORTokenSource::EXCHANGE);
}

QUORLoginResult AuthCore::upgrade(const QUORUpgradeParams& p, const QUORCallOptions& opts) {
    Json body = Json::object();
    putIf(body, "email", p.email);
    putIf(body, "password", p.password);
    putIf(body, "firstName", p.firstName);
    putIf(body, "lastName", p.lastName);
    putIf(body, "provider", p.provider);
    putIf(body, "clientId", orDefault(p.clientId, defaultClientId_));
    putIf(body, "verificationId", p.verificationId);
    putIf(body, "code", p.code);
    // The request is sent with auth switched on because it acts on the session that is already
    // signed in. A token answer then replaces that session through persist.
    return toLoginResult(post("/api/auth/anonymous/upgrade", body, {}, opts, /*auth=*/true), QUORTokenSource::EXCHANGE);
}

QUORTokenEnvelope AuthCore::exchangeSocialCode(const std::string& code, const QUORCallOptions& opts) {
    auto answer = post("/api/auth/social/exchange-code", Json{{"code", code}}, {}, opts);
    // One answer serves both steps: persist stores its tokens and returns the record, and the
    // envelope adds the user. If persist throws, no envelope is returned.
    return buildTokenEnvelope(answer, persist(answer, QUORTokenSource::STANDARD));
}

// Slug and client id travel in the query, not in the body. An answer that is not a JSON object
// gives a default-constructed result instead of an error. No tokens are stored at this stage.
QUOROtpStartResult AuthCore::otpStart(const std::string& email, const OptString& slug, const std::string& clientId,
                                      const QUORCallOptions& opts) {
    auto answer = post("/api/auth/otp/start", Json{{"email", email}},
                       {{"slug", orDefault(slug, defaultSlug_)}, {"clientId", clientId}}, opts);
    if (answer && answer->is_object()) return decodeOtpStartResult(*answer);
    return QUOROtpStartResult{};
}

// Second step after otpStart: the verification id and the code are traded for a session, and the
// outcome may still be a redirect.
QUORLoginResult AuthCore::otpComplete(const std::string& verificationId, const std::string& code,
                                      const std::string& clientId, const QUORCallOptions& opts) {
    Json body = Json::object();
    body["verificationId"] = verificationId;
    body["code"] = code;
    return toLoginResult(post("/api/auth/otp/complete", body, {{"clientId", clientId}}, opts),
                         QUORTokenSource::STANDARD);
}

QUORLoginUrlResult AuthCore::loginUrl(const std::string& redirectUri, const OptString& slug,
                                      const OptString& codeChallenge, const OptString& kcIdpHint,
                                      const OptString& acrValues, const OptString& state, const QUORCallOptions& opts) {
    QUORQuery query{{"slug", orDefault(slug, defaultSlug_)},
                    {"client_id", defaultClientId_},
                    {"redirect_uri", redirectUri},
                    {"code_challenge", codeChallenge},
                    {"kc_idp_hint", kcIdpHint},
                    {"acr_values", acrValues},
                    {"state", state}};
    auto answer = transport_->request("/api/auth/login-url", "GET", std::nullopt, query, false, {}, opts.timeoutMs);
    // A login without a page address cannot go on, so an empty or non-object answer throws here,
    // unlike the defaulted results of otpStart.
    return decodeLoginUrlResult(objectOrThrow(answer, "LoginUrlResult"));
}

QUORLoginUrlResult AuthCore::startSocialLogin(const std::string& provider, const OptString& slug,
                                              const OptString& clientId, const QUORCallOptions& opts) {
    QUORQuery query{{"slug", orDefault(slug, defaultSlug_)}, {"clientId", orDefault(clientId, defaultClientId_)}};
    auto answer = transport_->request(socialStartPath(provider), "GET", std::nullopt, query, false, {}, opts.timeoutMs);
    return decodeLoginUrlResult(objectOrThrow(answer, "LoginUrlResult"));
}

QUORTokenEnvelope AuthCore::exchangeCode(const std::string& code, const OptString& codeVerifier,
                                         const OptString& redirectUri, const OptString& slug,
                                         const OptString& clientId, const QUORCallOptions& opts) {
    Json body = Json::object();
    putIf(body, "slug", orDefault(slug, defaultSlug_));
    putIf(body, "clientId", orDefault(clientId, defaultClientId_));
    body["code"] = code;
    putIf(body, "codeVerifier", codeVerifier);
    putIf(body, "redirectUri", redirectUri);
    auto answer = post("/api/auth/exchange-code", body, {}, opts);
    return buildTokenEnvelope(answer, persist(answer, QUORTokenSource::STANDARD));
}

// Runs the whole interactive login: fetch the login page, let the host's redirect handler show it,
// check the returned state, then exchange the code for tokens. Nothing is stored until that last
// step succeeds.
QUORTokenEnvelope AuthCore::authorize(const std::string& redirectUri, const OptString& provider, const OptString& slug,
                                      const OptString& codeChallenge, const OptString& acrValues,
                                      const QUORCallOptions& opts) {
    // Checked first, so that an unsupported platform is refused without a request.
    requireRedirectHandler();
    std::string state = TransportCore::randomUuid() + TransportCore::randomUuid();
    // Two UUIDs in the usual 36-character form give 72 characters; dropping their 8 hyphens leaves
    // 64 hexadecimal digits that need no escaping in a URL.
    std::erase(state, '-');
    // The provider is passed as the kcIdpHint argument and reaches the service as "kc_idp_hint".
    QUORLoginUrlResult page = loginUrl(redirectUri, slug, codeChallenge, provider, acrValues, state, opts);
    // Blocks until the handler reports through done. The lambda captures by reference, which works
    // because page and redirectUri belong to this frame or its caller while the wait lasts.
    auto result = awaitHost<QUORAuthorizeResult>(transport_->runtime(), [&](auto done) {
        redirectHandler_->authorize(page.loginUrl, redirectUri, done);
    });
    // The state is required: a redirect without it could come from anyone.
    if (!result.state || *result.state != state)
        throwApi(std::string(QUORApiErrorCompanion::STATE_MISMATCH), "OAuth state did not match; possible CSRF.", 0);
    // The verifier comes from the login-url answer. Passing no client id makes exchangeCode use
    // the default, the same id that the login page was requested with.
    return exchangeCode(result.code, page.codeVerifier, redirectUri, slug, std::nullopt, opts);
}

// ---- refresh and sign-out -----------------------------------------------------------------------------

std::shared_ptr<Pending<QUORStoredTokens>> AuthCore::refreshInFlight() {
    std::lock_guard lock(refreshMutex_);
    return inFlight_;
}

// The first caller becomes the owner and does the work; callers that arrive meanwhile wait for its
// result or its exception. A joining caller's opts and staleToken have no effect, because the
// owner's are in use.
QUORStoredTokens AuthCore::refresh(const QUORCallOptions& opts, const OptString& staleToken) {
    std::shared_ptr<Pending<QUORStoredTokens>> shared;
    bool owner = false;
    {
        // Looking for a running refresh and registering a new one happen under one lock. Otherwise
        // two threads could both find the slot empty and both spend the same refresh token.
        std::lock_guard lock(refreshMutex_);
        if (inFlight_) {
            shared = inFlight_;
        } else {
            shared = inFlight_ = std::make_shared<Pending<QUORStoredTokens>>(transport_->runtime());
            owner = true;
        }
    }
    // The wait is outside the lock, since the owner needs the mutex to clear the slot.
    if (!owner) return shared->wait();
    try {
        QUORStoredTokens record = doRefresh(opts, staleToken);
        // Resolved before the slot is cleared, so a caller arriving between the two steps joins
        // the finished result instead of starting another request.
        shared->resolve(record);
        std::lock_guard lock(refreshMutex_);
        inFlight_.reset();
        return record;
    } catch (...) {
        // The waiters get the same exception that the owner rethrows. Clearing the slot afterwards
        // lets the next call start a fresh attempt rather than meet the old failure.
        shared->reject(std::current_exception());
        {
            std::lock_guard lock(refreshMutex_);
            inFlight_.reset();
        }
        throw;
    }
}

QUORStoredTokens AuthCore::doRefresh(const QUORCallOptions& opts, const OptString& staleToken) {
    // Read before the tokens. In the other order, a sign-in between the two reads would pair the
    // old record with the new epoch, and a 401 for the old token could then clear the new session.
    const std::uint64_t epoch = transport_->sessionEpoch();
    auto stored = transport_->readTokens();
    // Thrown outside the try block, so having nothing stored does not write tokens or announce a
    // logout.
    if (!stored) throwApi("NO_REFRESH_TOKEN", "No refresh token stored; call login() first.", 401);
    // A refresh that finished before this one began already replaced the token the caller found wanting.
    if (staleToken && stored->token != *staleToken) return *stored;
    // A record that names its source is believed. Without one, the source of the last token
    // written by this object is used, which is STANDARD until something else has been stored.
    const QUORTokenSource source = stored->source.value_or(lastTokenSource_.load());
    const bool anonymous = source == QUORTokenSource::EXCHANGE;
    try {
        return refreshAt(anonymous, *stored, opts, std::nullopt, epoch);
    } catch (const ApiErrorPtr& error) {
        // Only a guessed source earns a second attempt. Take a stored record with no source while
        // lastTokenSource_ is STANDARD: the ordinary endpoint answers 401, the anonymous one is
        // tried, and on success the record is written as EXCHANGE, so the next refresh goes there
        // directly.
        if (error->status() == 401 && !stored->source && !anonymous) {
            try {
                return refreshAt(true, *stored, opts, QUORTokenSource::EXCHANGE, epoch);
            } catch (const ApiErrorPtr& second) {
                // The second error is the one reported. The session is cleared only at this point,
                // after both endpoints have been tried.
                throw clearedOnAuthFailure(second, epoch);
            }
        }
        throw clearedOnAuthFailure(error, epoch);
    }
}

// Body for both refresh and logout. The client id is left out for anonymous sessions, and the slug
// is the client's default because the stored record is not consulted for one.
Json AuthCore::refreshBody(bool anonymous, const std::string& refreshToken) const {
    Json body = Json::object();
    putIf(body, "slug", defaultSlug_);
    if (!anonymous) putIf(body, "clientId", defaultClientId_);
    body["refreshToken"] = refreshToken;
    return body;
}

QUORStoredTokens AuthCore::refreshAt(bool anonymous, const QUORStoredTokens& record, const QUORCallOptions& opts,
                                     std::optional<QUORTokenSource> forcedSource, std::uint64_t epoch) {
    auto answer = post(anonymous ? "/api/auth/anonymous/refresh" : "/api/auth/refresh",
                       refreshBody(anonymous, record.refreshToken), {}, opts);
    // Taken after the answer arrives, so a relative "expires_in" counts from receipt and not from
    // when the request was sent.
    const std::int64_t now = transport_->nowMs();
    // A refresh must bring a new access token; the refresh token and the expiry may carry over.
    QUORStoredTokens next{answerToken(answer), answerRefreshToken(answer).value_or(record.refreshToken),
                          answerExpiry(answer, now).value_or(record.tokenExpirationInstant),
                          forcedSource ? forcedSource : record.source ? record.source : QUORTokenSource::STANDARD};
    // A sign-out or a newer sign-in while this refresh ran wins: its session must not be overwritten.
    auto current = transport_->readTokens();
    // The epoch catches sign-ins and sign-outs; the token comparison also catches a record that
    // was replaced or removed without a bump, as clearedOnAuthFailure does. Cancelled is not an
    // API error, so doRefresh lets it pass and does not clear the session that won.
    if (transport_->sessionEpoch() != epoch || !current || current->token != record.token)
        throw Cancelled{"The session changed while its token was being refreshed"};
    // The dereference is valid because each branch of the choice above yields a value.
    lastTokenSource_ = *next.source;
    transport_->writeTokens(next);
    // Sent after the write, so a listener that reads the tokens finds the new ones.
    transport_->notify(QUORAuthEventTokenRefresh::shared());
    return next;
}

// Ends the session only for a 401 that still concerns it. Other statuses, such as a 500, keep the
// tokens so that the refresh can be tried again. The error is handed back so that the caller can
// throw it in the same statement.
ApiErrorPtr AuthCore::clearedOnAuthFailure(const ApiErrorPtr& error, std::uint64_t epoch) {
    if (error->status() == 401 && transport_->sessionEpoch() == epoch) {
        transport_->writeTokens(std::nullopt);
        transport_->notify(QUORAuthEventLogout::shared());
    }
    return error;
}

// Ends the local session on every path: after success, after an API error and after any other
// failure. Only the last kind is rethrown to the caller.
void AuthCore::logout(const QUORCallOptions& opts) {
    auto stored = transport_->readTokens();
    // Bumped before the request goes out, so a refresh that completes while the service is being
    // told cannot write its tokens back.
    transport_->bumpSessionEpoch();
    if (stored) {
        const QUORTokenSource source = stored->source.value_or(lastTokenSource_.load());
        const bool anonymous = source == QUORTokenSource::EXCHANGE;
        try {
            post(anonymous ? "/api/auth/anonymous/logout" : "/api/auth/logout",
                 refreshBody(anonymous, stored->refreshToken), {}, opts);
        } catch (const ApiErrorPtr&) {
            // The local session ends whatever the service says.
        } catch (...) {
            // The exception is held while the session is cleared and the event is sent, then
            // rethrown, so the caller learns of the failure but is signed out all the same.
            auto failure = std::current_exception();
            transport_->writeTokens(std::nullopt);
            transport_->notify(QUORAuthEventLogout::shared());
            std::rethrow_exception(failure);
        }
    }
    // Also reached when nothing was stored; the logout event is sent then too, without a request.
    transport_->writeTokens(std::nullopt);
    transport_->notify(QUORAuthEventLogout::shared());
}

// ---- registration and password reset ------------------------------------------------------------------

QUORRegisterResult AuthCore::registerUser(const std::string& path, const std::string& email,
                                          const std::string& password, bool acceptedTos, const OptString& firstName,
                                          const OptString& lastName, const OptString& clientId,
                                          const OptString& captchaToken, const QUORCallOptions& opts) {
    Json body = Json::object();
    body["email"] = email;
    body["password"] = password;
    body["acceptedTos"] = acceptedTos;
    putIf(body, "firstName", firstName);
    putIf(body, "lastName", lastName);
    // Sent just as passed: unlike login, this call does not fall back to the client's default id.
    putIf(body, "clientId", clientId);
    putIf(body, "captchaToken", captchaToken);
    auto answer = post(path, body, {}, opts);
    // Decode first: a registration that fails must not leave a session behind.
    QUORRegisterResult result = decodeRegisterResult(objectOrThrow(answer, "RegisterResult"));
    // Throws if the answer has no access token, so a result is returned only when a session was
    // stored with it.
    persist(answer, QUORTokenSource::STANDARD);
    return result;
}

// The answer's body is discarded; a call that returns without throwing is the only sign of
// success.
void AuthCore::forgotPassword(const std::string& path, const std::string& email, const QUORCallOptions& opts) {
    post(path, Json{{"email", email}}, {}, opts);
}

QUOROtpStartResult AuthCore::resetStart(const std::string& email, const OptString& slug, const std::string& clientId,
                                        const QUORCallOptions& opts) {
    auto answer = post("/api/auth/otp/password-reset/start", Json{{"email", email}},
                       {{"slug", orDefault(slug, defaultSlug_)}, {"clientId", clientId}}, opts);
    if (answer && answer->is_object()) return decodeOtpStartResult(*answer);
    return QUOROtpStartResult{};
}

// Trades the emailed code for the grant that setPassword or setPasswordAndLogin needs. No session
// is created, and a non-object answer gives a default-constructed grant.
QUORPasswordResetGrant AuthCore::resetComplete(const std::string& verificationId, const std::string& code,
                                               const std::string& clientId, const QUORCallOptions& opts) {
    Json body = Json::object();
    body["verificationId"] = verificationId;
    body["code"] = code;
    auto answer = post("/api/auth/otp/password-reset/complete", body, {{"clientId", clientId}}, opts);
    if (answer && answer->is_object()) return decodePasswordResetGrant(*answer);
    return QUORPasswordResetGrant{};
}

static Json passwordBody(const std::string& grant, const std::string& newPassword) {
    Json body = Json::object();
    body["resetGrant"] = grant;
    body["newPassword"] = newPassword;
    return body;
}

// Changes the password without touching the stored session, even if the answer were to contain
// tokens.
QUORPasswordResetResult AuthCore::setPassword(const std::string& grant, const std::string& newPassword,
                                              const std::string& clientId, const QUORCallOptions& opts) {
    auto answer = post("/api/auth/otp/password-reset/set-password", passwordBody(grant, newPassword),
                       {{"clientId", clientId}}, opts);
    if (answer && answer->is_object()) return decodePasswordResetResult(*answer);
    return QUORPasswordResetResult{};
}

QUORLoginResult AuthCore::setPasswordAndLogin(const std::string& grant, const std::string& newPassword,
                                              const std::string& clientId, const QUORCallOptions& opts) {
    auto answer = post("/api/auth/otp/password-reset/set-password", passwordBody(grant, newPassword),
                       {{"clientId", clientId}, {"login", "true"}}, opts);
    return toLoginResult(answer, QUORTokenSource::STANDARD);
}

}  // namespace quorrel::detail
