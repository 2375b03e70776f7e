/*
 * Declares the object that carries out the authentication calls for one client. The transport,
 * defaults and redirect handler are set at construction, and the tokens and the session epoch live
 * in the shared TransportCore, not here. What this class adds is the last known token source and
 * the slot for a running refresh. Callers run the path and precondition checks first, then pass
 * the resulting path or client id to the call that sends the request.
 */
#pragma once

#include "Json.h"
#include "Runtime.h"
#include "TransportCore.h"
#include "quorrel/Records.h"
#include "quorrel/Transport.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace quorrel::detail {

using OptString = std::optional<std::string>;

// Sign-in, refresh, sign-out, registration and password reset. Every member blocks on the calling library
// thread; failures are thrown (see Runtime.h).
class AuthCore {
public:
    // The transport must not be null, since members dereference it unchecked. The redirect handler
    // may be null, in which case authorize refuses to run.
    AuthCore(std::shared_ptr<TransportCore> transport, OptString defaultSlug, OptString defaultClientId,
             std::shared_ptr<QUORRedirectHandler> redirectHandler);

    // These accessors return references into this object, so they are valid only as long as it
    // lives.
    TransportCore& transport() { return *transport_; }
    const OptString& defaultSlug() const { return defaultSlug_; }
    const OptString& defaultClientId() const { return defaultClientId_; }
    const std::shared_ptr<QUORRedirectHandler>& redirectHandler() const { return redirectHandler_; }

    // Refusals checked before anything is sent.
    std::string requireClientId(std::string_view operation, const OptString& clientId) const;
    // The path builders throw when neither the argument nor the client supplies a tenant slug,
    // which lets a caller report the refusal before it queues any work.
    std::string registerPath(const OptString& slug, bool platformWide) const;
    std::string forgotPasswordPath(const OptString& slug) const;
    static std::string socialStartPath(const std::string& provider);
    void requireRedirectHandler() const;

    // Holds either tokens, already stored when this returns, or a redirect that the caller still
    // has to follow and that stored nothing.
    QUORLoginResult login(const QUORLoginParams& params, const QUORCallOptions& opts);
    QUORLoginResult loginAsGuest(const OptString& slug, const OptString& clientId, const QUORCallOptions& opts);
    QUORLoginResult upgrade(const QUORUpgradeParams& params, const QUORCallOptions& opts);
    QUORTokenEnvelope exchangeSocialCode(const std::string& code, const QUORCallOptions& opts);
    QUOROtpStartResult otpStart(const std::string& email, const OptString& slug, const std::string& clientId,
                                const QUORCallOptions& opts);
    QUORLoginResult otpComplete(const std::string& verificationId, const std::string& code,
                                const std::string& clientId, const QUORCallOptions& opts);
    // Only fetches the address of the login page. The caller who passes a state here must compare
    // it on return; authorize does both itself.
    QUORLoginUrlResult loginUrl(const std::string& redirectUri, const OptString& slug, const OptString& codeChallenge,
                                const OptString& kcIdpHint, const OptString& acrValues, const OptString& state,
                                const QUORCallOptions& opts);
    QUORLoginUrlResult startSocialLogin(const std::string& provider, const OptString& slug, const OptString& clientId,
                                        const QUORCallOptions& opts);
    QUORTokenEnvelope exchangeCode(const std::string& code, const OptString& codeVerifier, const OptString& redirectUri,
                                   const OptString& slug, const OptString& clientId, const QUORCallOptions& opts);
    // Blocks for as long as the user takes in the host's browser or page, because it waits for the
    // redirect handler to report.
    QUORTokenEnvelope authorize(const std::string& redirectUri, const OptString& provider, const OptString& slug,
                                const OptString& codeChallenge, const OptString& acrValues, const QUORCallOptions& opts);

    // The single-flight refresh. With `staleToken`, a stored record that no longer holds that token is
    // already the refreshed one and is returned without a request.
    QUORStoredTokens refresh(const QUORCallOptions& opts, const OptString& staleToken = std::nullopt);
    // The refresh in flight, if any; a caller may join it instead of starting one.
    std::shared_ptr<Pending<QUORStoredTokens>> refreshInFlight();
    // Clears the local tokens even when the request fails, so a thrown exception does not mean
    // that the user is still signed in.
    void logout(const QUORCallOptions& opts);

    // Takes a finished path, normally from registerPath, and signs the new user in as part of a
    // successful registration.
    QUORRegisterResult registerUser(const std::string& path, const std::string& email, const std::string& password,
                                    bool acceptedTos, const OptString& firstName, const OptString& lastName,
                                    const OptString& clientId, const OptString& captchaToken,
                                    const QUORCallOptions& opts);
    void forgotPassword(const std::string& path, const std::string& email, const QUORCallOptions& opts);
    QUOROtpStartResult resetStart(const std::string& email, const OptString& slug, const std::string& clientId,
                                  const QUORCallOptions& opts);
    QUORPasswordResetGrant resetComplete(const std::string& verificationId, const std::string& code,
                                         const std::string& clientId, const QUORCallOptions& opts);
    QUORPasswordResetResult setPassword(const std::string& grant, const std::string& newPassword,
                                        const std::string& clientId, const QUORCallOptions& opts);
    // Unlike setPassword, this replaces the current session when the answer carries tokens.
    QUORLoginResult setPasswordAndLogin(const std::string& grant, const std::string& newPassword,
                                        const std::string& clientId, const QUORCallOptions& opts);

    // Shared steps.
    QUORLoginResult toLoginResult(const std::optional<Json>& answer, QUORTokenSource source);
    // Stores the tokens of a sign-in answer; the answer must carry its own access token.
    QUORStoredTokens persist(const std::optional<Json>& answer, QUORTokenSource source);
    // Never fails on a missing or malformed user; the caller gets a default-constructed one.
    static QUORUser userOf(const std::optional<Json>& answer);
    static QUORTokenEnvelope buildTokenEnvelope(const std::optional<Json>& answer, const QUORStoredTokens& record);

private:
    // Does the actual refresh. Call it only through refresh, which makes sure that one runs at a
    // time.
    QUORStoredTokens doRefresh(const QUORCallOptions& opts, const OptString& staleToken);
    // One attempt at one endpoint. The epoch is the value read before the request, and the new
    // tokens are written only if it is still current.
    QUORStoredTokens refreshAt(bool anonymous, const QUORStoredTokens& record, const QUORCallOptions& opts,
                               std::optional<QUORTokenSource> forcedSource, std::uint64_t epoch);
    // Returns the error it was given, after clearing the session where a 401 calls for it.
    ApiErrorPtr clearedOnAuthFailure(const ApiErrorPtr& error, std::uint64_t epoch);
    Json refreshBody(bool anonymous, const std::string& refreshToken) const;
    std::optional<Json> post(const std::string& path, const Json& body, const QUORQuery& query,
                             const QUORCallOptions& opts, bool auth = false);

    // Shared with the rest of the client, so tokens written here are seen by other users of the
    // same transport.
    std::shared_ptr<TransportCore> transport_;
    OptString defaultSlug_;
    OptString defaultClientId_;
    std::shared_ptr<QUORRedirectHandler> redirectHandler_;

    // Stands in for the source of stored records that do not name one. It is atomic because
    // sign-ins, refreshes and logouts may touch it from different threads without refreshMutex_.
    std::atomic<QUORTokenSource> lastTokenSource_{QUORTokenSource::STANDARD};
    std::mutex refreshMutex_;  // guards inFlight_ only, never held across a call out
    // Non-null exactly while a refresh is registered. Waiters hold their own shared_ptr, so the
    // result outlives the reset of this slot.
    std::shared_ptr<Pending<QUORStoredTokens>> inFlight_;
};

}  // namespace quorrel::detail
