#pragma once

#include "core/AsyncStream.h"
#include "identity/AuthError.h"
#include "identity/AuthUser.h"
#include "identity/KeychainError.h"
#include "identity/SignInOutcome.h"
#include "identity/SocialProvider.h"

#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <optional>
#include <variant>

namespace orvelle::identity {

// A failure that did not come through the identity area's own mapping.
struct ForeignError {
    QString description;
    bool operator==(const ForeignError&) const = default;
};

using RepositoryError = std::variant<AuthError, ForeignError>;
template <typename T>
using RepositoryResult = std::expected<T, RepositoryError>;
// Every reply runs on the thread of the context the call was given, never after the context is gone.
template <typename T>
using RepositoryReply = std::function<void(RepositoryResult<T>)>;

// A token write that did not reach the keychain.
struct PersistenceFailure {
    std::optional<KeychainError> keychain;  // when the keychain answered with a status
    QString description;
};

// The identity repository behind the authentication store. Calls are made on the main thread.
class AuthRepository {
public:
    virtual ~AuthRepository() = default;

    virtual void restoreSession(QObject* context, RepositoryReply<std::optional<AuthUser>> done) = 0;
    virtual void signIn(const QString& email, const QString& password, QObject* context,
                        RepositoryReply<SignInOutcome> done) = 0;
    virtual void upgrade(const QString& email, const QString& password, const std::optional<QString>& firstName,
                         const std::optional<QString>& lastName, QObject* context,
                         RepositoryReply<SignInOutcome> done) = 0;
    // The second argument is left absent by the store and ignored by the Quorrel repository.
    virtual void socialSignIn(SocialProvider provider, const std::optional<QString>& hint, QObject* context,
                              RepositoryReply<AuthUser> done) = 0;
    void socialSignIn(SocialProvider provider, QObject* context, RepositoryReply<AuthUser> done) {
        socialSignIn(provider, std::nullopt, context, std::move(done));
    }
    // Gives the verification identifier of the code request.
    virtual void startEmailCode(const QString& email, QObject* context, RepositoryReply<QString> done) = 0;
    virtual void completeEmailCode(const QString& verificationID, const QString& code, QObject* context,
                                   RepositoryReply<SignInOutcome> done) = 0;
    virtual void accessToken(QObject* context, RepositoryReply<QString> done) = 0;
    virtual void signOut(QObject* context, RepositoryReply<std::monostate> done) = 0;
    // Removes the stored tokens; `done` tells whether none is stored any more.
    virtual void discardLocalSession(QObject* context, std::function<void(bool removed)> done) = 0;
    // One value each time the identity library ends the session; never finishes.
    virtual AsyncStream<std::monostate>::Ptr sessionLost() = 0;
    virtual std::optional<PersistenceFailure> lastPersistenceFailure() const = 0;
    virtual void deleteAccount(QObject* context, RepositoryReply<std::monostate> done) = 0;
};

}  // namespace orvelle::identity
