#pragma once

#include "core/AsyncStream.h"
#include "core/Clock.h"
#include "identity/AuthConfig.h"
#include "identity/AuthRepository.h"
#include "identity/DefaultBrowserSignIn.h"
#include "identity/KeychainTokenStore.h"

#include <quorrel/Quorrel.h>

#include <QObject>

#include <memory>
#include <mutex>

namespace orvelle::identity {

// The one place where the application talks to the identity library: session restore, browser and
// e-mail code sign-in, the bearer token and sign-out, each failure mapped to an AuthError. Library
// completions arrive on the library's threads and are handed to the caller's context on the main thread.
class QuorrelRepository final : public AuthRepository {
public:
    inline static const QString notConfiguredDetail =
        QStringLiteral("slug or clientId is still a placeholder — nothing was sent");

    QuorrelRepository(AuthConfig config, std::shared_ptr<platform::KeychainBackend> keychain,
                      DefaultBrowserSignIn browserStep, Clock& clock);
    ~QuorrelRepository() override;

    // The application's repository: the Secret Service, the default browser, the shared browser return.
    static std::unique_ptr<QuorrelRepository> makeDefault(const AuthConfig& config, BrowserReturn& browserReturn,
                                                          Clock& clock);

    void restoreSession(QObject* context, RepositoryReply<std::optional<AuthUser>> done) override;
    void signIn(const QString& email, const QString& password, QObject* context,
                RepositoryReply<SignInOutcome> done) override;
    void upgrade(const QString& email, const QString& password, const std::optional<QString>& firstName,
                 const std::optional<QString>& lastName, QObject* context, RepositoryReply<SignInOutcome> done) override;
    using AuthRepository::socialSignIn;
    void socialSignIn(SocialProvider provider, const std::optional<QString>& hint, QObject* context,
                      RepositoryReply<AuthUser> done) override;
    void startEmailCode(const QString& email, QObject* context, RepositoryReply<QString> done) override;
    void completeEmailCode(const QString& verificationID, const QString& code, QObject* context,
                           RepositoryReply<SignInOutcome> done) override;
    void accessToken(QObject* context, RepositoryReply<QString> done) override;
    void signOut(QObject* context, RepositoryReply<std::monostate> done) override;
    void discardLocalSession(QObject* context, std::function<void(bool removed)> done) override;
    AsyncStream<std::monostate>::Ptr sessionLost() override { return sessionLost_; }
    std::optional<PersistenceFailure> lastPersistenceFailure() const override;
    void deleteAccount(QObject* context, RepositoryReply<std::monostate> done) override;

    void cancelBrowserSignIn() { browserStep_.cancel(); }

    const AuthConfig& config() const { return config_; }
    DefaultBrowserSignIn& browserStep() { return browserStep_; }
    KeychainTokenStore& tokenStore() { return *tokenStore_; }

    // The failure mapping, given the operation's provider (none outside the browser sign-in).
    static AuthError classify(const quorrel::QUORError& error, std::optional<SocialProvider> provider);
    // Maps and records the failure in the API error log (except a cancellation).
    AuthError mapError(const quorrel::QUORError& error, std::optional<SocialProvider> provider) const;
    // An AuthUser from the library's record; an empty id is identityMissing.
    static std::expected<AuthUser, AuthError> makeUser(const quorrel::QUORUser& user);

private:
    template <typename T>
    quorrel::QUORCompletion<T> onMain(QObject* context, std::function<void(quorrel::QUORResult<T>)> handle);
    quorrel::QUORCompletion<quorrel::QUORLoginResult> loginReply(QObject* context, RepositoryReply<SignInOutcome> done);
    std::optional<AuthError> checkConfigured() const;
    void capturePersistenceFailure();
    std::expected<AuthUser, AuthError> acceptUser(const quorrel::QUORUser& user);
    std::expected<SignInOutcome, AuthError> acceptLoginResult(const quorrel::QUORLoginResult& result);
    quorrel::QUORCallOptions options(std::int64_t timeoutMs) const { return quorrel::QUORCallOptions{timeoutMs}; }
    static void logRequest(const quorrel::QUORRequestCtx& ctx);
    static void logResponse(const quorrel::QUORResponseCtx& ctx);

    // Declared first, destroyed last: library completions are posted to it until the client has stopped.
    std::unique_ptr<QObject> relay_;
    AuthConfig config_;
    Clock& clock_;
    std::shared_ptr<KeychainTokenStore> tokenStore_;
    mutable std::mutex persistenceLock_;
    std::optional<PersistenceFailure> lastPersistenceFailure_;
    AsyncStream<std::monostate>::Ptr sessionLost_;
    DefaultBrowserSignIn browserStep_;
    std::unique_ptr<quorrel::QUORAuthClient> client_;
};

}  // namespace orvelle::identity
