/*
 * Offers the sign-in, one-time code, password reset, social login, registration and token calls as
 * asynchronous methods over one shared AuthCore. Where a call has something to verify up front,
 * checkNow() does so on the calling thread and a refusal ends the call before anything is
 * launched. The rest runs in a body given to launch(), which calls the AuthCore method of the same
 * purpose and passes its result to the completion. The bodies copy core_ and their arguments, so a
 * pending call does not rely on the API object.
 */
#include "AuthCore.h"
#include "ClientCore.h"
#include "quorrel/AuthApi.h"

namespace quorrel {

using namespace detail;

namespace {
// The runtime is taken from the core's transport, so sign-in calls share it with other calls made
// through that transport.
template <class T, class Body>
void runAuth(const std::shared_ptr<AuthCore>& core, QUORCompletion<T> completion, Body body) {
    launch<T>(core->transport().runtime(), std::move(completion), std::move(body));
}
}  // namespace

// ---- one-time code ------------------------------------------------------------------------------------

QUORAuthApiOtp::QUORAuthApiOtp(std::shared_ptr<AuthCore> core) : core_(std::move(core)) {}
QUORAuthApiOtp::~QUORAuthApiOtp() = default;

void QUORAuthApiOtp::start(std::string email, std::optional<std::string> slug, std::optional<std::string> clientId,
                           QUORCallOptions opts, QUORCompletion<QUOROtpStartResult> completion) {
    std::string id;
    // The lambda runs before checkNow() returns, so it can fill id by reference. The launched body
    // then copies the settled ID and does not have to work it out again.
    if (!checkNow(completion, [&] { id = core_->requireClientId("otp.start()", clientId); })) return;
    runAuth(core_, std::move(completion), [c = core_, email, slug, id, opts] { return c->otpStart(email, slug, id, opts); });
}

// Second step of the code sign-in: verificationId identifies the attempt begun by start(), and
// code is what the user received. The client ID is settled anew here, so a caller that passed its
// own to start() should pass it again.
void QUORAuthApiOtp::complete(std::string verificationId, std::string code, std::optional<std::string> clientId,
                              QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion) {
    std::string id;
    if (!checkNow(completion, [&] { id = core_->requireClientId("otp.complete()", clientId); })) return;
    runAuth(core_, std::move(completion),
        [c = core_, verificationId, code, id, opts] { return c->otpComplete(verificationId, code, id, opts); });
}

// ---- password reset -----------------------------------------------------------------------------------

QUORAuthApiPasswordReset::QUORAuthApiPasswordReset(std::shared_ptr<AuthCore> core) : core_(std::move(core)) {}
QUORAuthApiPasswordReset::~QUORAuthApiPasswordReset() = default;

// First of three steps. The verification begun here is finished by complete(), whose grant is then
// spent in setPassword() or setPasswordAndLogin().
void QUORAuthApiPasswordReset::start(std::string email, std::optional<std::string> slug,
                                     std::optional<std::string> clientId, QUORCallOptions opts,
                                     QUORCompletion<QUOROtpStartResult> completion) {
    std::string id;
    if (!checkNow(completion, [&] { id = core_->requireClientId("passwordReset.start()", clientId); })) return;
    runAuth(core_, std::move(completion), [c = core_, email, slug, id, opts] { return c->resetStart(email, slug, id, opts); });
}

// Yields a grant rather than tokens, so completing the verification does not sign the user in.
void QUORAuthApiPasswordReset::complete(std::string verificationId, std::string code,
                                        std::optional<std::string> clientId, QUORCallOptions opts,
                                        QUORCompletion<QUORPasswordResetGrant> completion) {
    std::string id;
    if (!checkNow(completion, [&] { id = core_->requireClientId("passwordReset.complete()", clientId); })) return;
    runAuth(core_, std::move(completion),
        [c = core_, verificationId, code, id, opts] { return c->resetComplete(verificationId, code, id, opts); });
}

// Takes the grant from complete() in place of the current password, which is what sets it apart
// from QUORAccountApi::changePassword().
void QUORAuthApiPasswordReset::setPassword(std::string resetGrant, std::string newPassword,
                                           std::optional<std::string> clientId, QUORCallOptions opts,
                                           QUORCompletion<QUORPasswordResetResult> completion) {
    std::string id;
    if (!checkNow(completion, [&] { id = core_->requireClientId("passwordReset.setPassword()", clientId); })) return;
    runAuth(core_, std::move(completion),
        [c = core_, resetGrant, newPassword, id, opts] { return c->setPassword(resetGrant, newPassword, id, opts); });
}

// Uses the grant like setPassword(), but reports a login result, so the caller needs no separate
// login() call.
void QUORAuthApiPasswordReset::setPasswordAndLogin(std::string resetGrant, std::string newPassword,
                                                   std::optional<std::string> clientId, QUORCallOptions opts,
                                                   QUORCompletion<QUORLoginResult> completion) {
    std::string id;
    if (!checkNow(completion, [&] { id = core_->requireClientId("passwordReset.setPassword()", clientId); })) return;
    runAuth(core_, std::move(completion), [c = core_, resetGrant, newPassword, id, opts] {
        return c->setPasswordAndLogin(resetGrant, newPassword, id, opts);
    });
}

// ---- the sign-in API ----------------------------------------------------------------------------------

QUORAuthApi::QUORAuthApi(std::shared_ptr<AuthCore> core) : core_(core), otp_(core), passwordReset_(core) {}
QUORAuthApi::~QUORAuthApi() = default;

// otp() and passwordReset() return references to members, so a caller must not keep them longer
// than this object. Calls already launched through them hold the core themselves.
QUORAuthApiOtp& QUORAuthApi::otp() { return otp_; }
QUORAuthApiPasswordReset& QUORAuthApi::passwordReset() { return passwordReset_; }

// There is no early check, so a problem with params surfaces from the launched body and not from
// the call itself.
void QUORAuthApi::login(QUORLoginParams params, QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion) {
    runAuth(core_, std::move(completion), [c = core_, params, opts] { return c->login(params, opts); });
}

// Passes clientId on as given, even when absent; unlike the one-time code calls, nothing is
// settled before the launch.
void QUORAuthApi::loginAsGuest(std::optional<std::string> slug, std::optional<std::string> clientId,
                               QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion) {
    runAuth(core_, std::move(completion), [c = core_, slug, clientId, opts] { return c->loginAsGuest(slug, clientId, opts); });
}

void QUORAuthApi::upgrade(QUORUpgradeParams params, QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion) {
    runAuth(core_, std::move(completion), [c = core_, params, opts] { return c->upgrade(params, opts); });
}

void QUORAuthApi::exchangeSocialCode(std::string code, QUORCallOptions opts,
                                     QUORCompletion<QUORTokenEnvelope> completion) {
    runAuth(core_, std::move(completion), [c = core_, code, opts] { return c->exchangeSocialCode(code, opts); });
}

void QUORAuthApi::loginUrl(std::string redirectUri, std::optional<std::string> slug,
                           std::optional<std::string> codeChallenge, std::optional<std::string> kcIdpHint,
                           std::optional<std::string> acrValues, std::optional<std::string> state,
                           QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion) {
    // [=] copies just the arguments the body names. Naming a member such as core_ in the body
    // would capture this as well and tie the pending call to this object's lifetime, which is why
    // the core comes in as c.
    runAuth(core_, std::move(completion), [=, c = core_] {
        return c->loginUrl(redirectUri, slug, codeChallenge, kcIdpHint, acrValues, state, opts);
    });
}

// A loginUrl() call with the provider hint fixed to "apple" and no acrValues. The caller gets a
// login URL result, not tokens.
void QUORAuthApi::signInWithApple(std::string redirectUri, std::optional<std::string> slug,
                                  std::optional<std::string> codeChallenge, std::optional<std::string> state,
                                  QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion) {
    loginUrl(std::move(redirectUri), std::move(slug), std::move(codeChallenge), "apple", std::nullopt,
             std::move(state), opts, std::move(completion));
}

// Same as signInWithApple() apart from the "google" hint, so a change to loginUrl() affects both.
void QUORAuthApi::signInWithGoogle(std::string redirectUri, std::optional<std::string> slug,
                                   std::optional<std::string> codeChallenge, std::optional<std::string> state,
                                   QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion) {
    loginUrl(std::move(redirectUri), std::move(slug), std::move(codeChallenge), "google", std::nullopt,
             std::move(state), opts, std::move(completion));
}

void QUORAuthApi::startSocialLogin(std::string provider, std::optional<std::string> slug,
                                   std::optional<std::string> clientId, QUORCallOptions opts,
                                   QUORCompletion<QUORLoginUrlResult> completion) {
    // The path is thrown away: the call is made for the exception it raises on a provider it does
    // not accept. The body passes provider to the core again.
    if (!checkNow(completion, [&] { AuthCore::socialStartPath(provider); })) return;
    runAuth(core_, std::move(completion),
        [=, c = core_] { return c->startSocialLogin(provider, slug, clientId, opts); });
}

// The optional values go to the core as they are, so an absent codeVerifier or redirectUri stays
// absent and is not replaced here.
void QUORAuthApi::exchangeCode(std::string code, std::optional<std::string> codeVerifier,
                               std::optional<std::string> redirectUri, std::optional<std::string> slug,
                               std::optional<std::string> clientId, QUORCallOptions opts,
                               QUORCompletion<QUORTokenEnvelope> completion) {
    runAuth(core_, std::move(completion),
        [=, c = core_] { return c->exchangeCode(code, codeVerifier, redirectUri, slug, clientId, opts); });
}

void QUORAuthApi::authorize(std::string redirectUri, std::optional<std::string> provider,
                            std::optional<std::string> slug, std::optional<std::string> codeChallenge,
                            std::optional<std::string> acrValues, QUORCallOptions opts,
                            QUORCompletion<QUORTokenEnvelope> completion) {
    // Without a redirect handler the flow cannot run, so it is refused before the launch.
    // QUORAuthClient::capabilities() lets an app find out beforehand whether one was set.
    if (!checkNow(completion, [&] { core_->requireRedirectHandler(); })) return;
    runAuth(core_, std::move(completion), [=, c = core_] {
        return c->authorize(redirectUri, provider, slug, codeChallenge, acrValues, opts);
    });
}

// Joins a refresh that is already running, or else launches one. A joined call does not use its
// own opts, because the request belongs to whoever started it.
void QUORAuthApi::refresh(QUORCallOptions opts, QUORCompletion<QUORStoredTokens> completion) {
    // A call made while a refresh is in flight shares its outcome, without taking a library thread.
    if (auto shared = core_->refreshInFlight()) {
        // The callback holds shared so that the outcome is still there when it runs. By then the
        // refresh is done, so wait() has a result to return or an error to throw; capture() packs
        // up either one for deliver().
        shared->whenDone([shared, completion = std::move(completion)] {
            deliver<QUORStoredTokens>(completion, capture<QUORStoredTokens>([&] { return shared->wait(); }));
        });
        return;
    }
    // Still goes through the core's own refresh(), the same method the 401 handler in ClientCore
    // uses.
    runAuth(core_, std::move(completion), [c = core_, opts] { return c->refresh(opts); });
}

void QUORAuthApi::logout(QUORCallOptions opts, QUORCompletion<void> completion) {
    runAuth(core_, std::move(completion), [c = core_, opts] { c->logout(opts); });
}

void QUORAuthApi::registerUser(std::string email, std::string password, bool acceptedTos,
                               std::optional<std::string> firstName, std::optional<std::string> lastName,
                               std::optional<std::string> slug, std::optional<std::string> clientId,
                               std::optional<std::string> captchaToken, bool platformWide, QUORCallOptions opts,
                               QUORCompletion<QUORRegisterResult> completion) {
    std::string path;
    // slug and platformWide serve only to choose the path, so the body receives the finished path
    // and neither of them. A combination that registerPath() rejects fails before the launch.
    if (!checkNow(completion, [&] { path = core_->registerPath(slug, platformWide); })) return;
    runAuth(core_, std::move(completion), [=, c = core_] {
        return c->registerUser(path, email, password, acceptedTos, firstName, lastName, clientId, captchaToken, opts);
    });
}

void QUORAuthApi::forgotPassword(std::string email, std::optional<std::string> slug, QUORCallOptions opts,
                                 QUORCompletion<void> completion) {
    std::string path;
    // As in registerUser(), slug is used up in the path. The completion carries no value, so a
    // caller learns just whether the call succeeded.
    if (!checkNow(completion, [&] { path = core_->forgotPasswordPath(slug); })) return;
    runAuth(core_, std::move(completion), [=, c = core_] { c->forgotPassword(path, email, opts); });
}

}  // namespace quorrel
