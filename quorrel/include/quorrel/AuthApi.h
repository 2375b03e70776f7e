/*
 * Declares the callback-based surface for signing in, refreshing and ending a session, registering
 * and resetting a password. The two step-by-step flows live in small handle classes that the main
 * class holds by value and lends out by reference. Every operation takes its arguments by value,
 * with per-call options and a completion as the last two, so a caller's buffers need not outlive
 * the call. Multi-step flows keep their link in the caller's hands: a value from one step's
 * result, such as a verification id, a reset grant or a code verifier, is an argument of the next.
 */
#pragma once

#include "quorrel/ApiError.h"
#include "quorrel/Export.h"
#include "quorrel/Records.h"

#include <memory>
#include <optional>
#include <string>

namespace quorrel {

namespace detail {
// A forward declaration is enough because std::shared_ptr accepts an incomplete type here; the
// core's definition stays out of host code.
class AuthCore;
}

// The one-time e-mail code.
class QUORREL_EXPORT QUORAuthApiOtp {
public:
    QUORREL_INTERNAL explicit QUORAuthApiOtp(std::shared_ptr<detail::AuthCore> core);
    // Declaring the destructor suppresses the implicit move operations, so "moving" a handle
    // copies it, and both handles then share one core.
    ~QUORAuthApiOtp();
    // The result's verificationId is optional, while complete takes a plain string: test that it
    // is present before going on to the second step.
    void start(std::string email, std::optional<std::string> slug, std::optional<std::string> clientId,
               QUORCallOptions opts, QUORCompletion<QUOROtpStartResult> completion);
    void complete(std::string verificationId, std::string code, std::optional<std::string> clientId,
                  QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion);

private:
    std::shared_ptr<detail::AuthCore> core_;
};

// Password reset by one-time code.
class QUORREL_EXPORT QUORAuthApiPasswordReset {
public:
    QUORREL_INTERNAL explicit QUORAuthApiPasswordReset(std::shared_ptr<detail::AuthCore> core);
    ~QUORAuthApiPasswordReset();
    void start(std::string email, std::optional<std::string> slug, std::optional<std::string> clientId,
               QUORCallOptions opts, QUORCompletion<QUOROtpStartResult> completion);
    // Turns the verified code into a grant, not a session; pass its resetGrant to setPassword or
    // setPasswordAndLogin.
    void complete(std::string verificationId, std::string code, std::optional<std::string> clientId,
                  QUORCallOptions opts, QUORCompletion<QUORPasswordResetGrant> completion);
    void setPassword(std::string resetGrant, std::string newPassword, std::optional<std::string> clientId,
                     QUORCallOptions opts, QUORCompletion<QUORPasswordResetResult> completion);
    // Unlike setPassword this yields a sign-in result, which may still be a redirect instead of
    // tokens.
    void setPasswordAndLogin(std::string resetGrant, std::string newPassword, std::optional<std::string> clientId,
                             QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion);

private:
    std::shared_ptr<detail::AuthCore> core_;
};

// Sign-in, token refresh, sign-out, registration.
class QUORREL_EXPORT QUORAuthApi {
public:
    QUORREL_INTERNAL explicit QUORAuthApi(std::shared_ptr<detail::AuthCore> core);
    ~QUORAuthApi();
    // With copying deleted and no move declared, the object stays in place, so references from
    // otp() and passwordReset() hold until it is destroyed.
    QUORAuthApi(const QUORAuthApi&) = delete;
    QUORAuthApi& operator=(const QUORAuthApi&) = delete;

    QUORAuthApiOtp& otp();
    QUORAuthApiPasswordReset& passwordReset();

    // A completion without an error does not prove that tokens exist: the variant may hold a
    // redirect, and the caller has to handle both cases.
    void login(QUORLoginParams params, QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion);
    void loginAsGuest(std::optional<std::string> slug, std::optional<std::string> clientId, QUORCallOptions opts,
                      QUORCompletion<QUORLoginResult> completion);
    void upgrade(QUORUpgradeParams params, QUORCallOptions opts, QUORCompletion<QUORLoginResult> completion);
    // Completes with tokens or an error; there is no redirect case as in login.
    void exchangeSocialCode(std::string code, QUORCallOptions opts, QUORCompletion<QUORTokenEnvelope> completion);
    // If the result carries a codeVerifier, keep it for exchangeCode. The optional strings sit
    // side by side, so two swapped arguments still compile.
    void loginUrl(std::string redirectUri, std::optional<std::string> slug, std::optional<std::string> codeChallenge,
                  std::optional<std::string> kcIdpHint, std::optional<std::string> acrValues,
                  std::optional<std::string> state, QUORCallOptions opts,
                  QUORCompletion<QUORLoginUrlResult> completion);
    void signInWithApple(std::string redirectUri, std::optional<std::string> slug,
                         std::optional<std::string> codeChallenge, std::optional<std::string> state,
                         QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion);
    void signInWithGoogle(std::string redirectUri, std::optional<std::string> slug,
                          std::optional<std::string> codeChallenge, std::optional<std::string> state,
                          QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion);
    void startSocialLogin(std::string provider, std::optional<std::string> slug, std::optional<std::string> clientId,
                          QUORCallOptions opts, QUORCompletion<QUORLoginUrlResult> completion);
    void exchangeCode(std::string code, std::optional<std::string> codeVerifier,
                      std::optional<std::string> redirectUri, std::optional<std::string> slug,
                      std::optional<std::string> clientId, QUORCallOptions opts,
                      QUORCompletion<QUORTokenEnvelope> completion);
    // Hosted sign-in through the redirect handler; the OAuth state must come back unchanged.
    void authorize(std::string redirectUri, std::optional<std::string> provider, std::optional<std::string> slug,
                   std::optional<std::string> codeChallenge, std::optional<std::string> acrValues,
                   QUORCallOptions opts, QUORCompletion<QUORTokenEnvelope> completion);

    // Single-flight: concurrent callers share one request and its outcome.
    void refresh(QUORCallOptions opts, QUORCompletion<QUORStoredTokens> completion);
    // Ends the local session whatever the service answers.
    void logout(QUORCallOptions opts, QUORCompletion<void> completion);

    // Mind the argument order: a string literal passed in the place of acceptedTos converts
    // silently to true.
    void registerUser(std::string email, std::string password, bool acceptedTos, std::optional<std::string> firstName,
                      std::optional<std::string> lastName, std::optional<std::string> slug,
                      std::optional<std::string> clientId, std::optional<std::string> captchaToken,
                      bool platformWide, QUORCallOptions opts, QUORCompletion<QUORRegisterResult> completion);
    void forgotPassword(std::string email, std::optional<std::string> slug, QUORCallOptions opts,
                        QUORCompletion<void> completion);

private:
    std::shared_ptr<detail::AuthCore> core_;
    // Members are initialised in declaration order, so core_ is ready before the two handles,
    // which are built from the same kind of pointer.
    QUORAuthApiOtp otp_;
    QUORAuthApiPasswordReset passwordReset_;
};

}  // namespace quorrel
