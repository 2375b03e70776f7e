#pragma once

#include "identity/AuthRepository.h"

#include <deque>

namespace orvelle::testing {

// A repository whose calls wait until the test answers them, oldest first.
class FakeAuthRepository final : public identity::AuthRepository {
public:
    template <typename T>
    struct Calls {
        std::deque<identity::RepositoryReply<T>> pending;
        // Calls ever made, not calls waiting: after two adds and one answer, count is 2 and
        // pending holds 1.
        int count = 0;
        void add(identity::RepositoryReply<T> r) {
            ++count;
            pending.push_back(std::move(r));
        }
        // Needs a waiting call, since front() on an empty deque is undefined. The reply leaves the
        // queue before it runs, so it may itself start another call of the same kind, which simply
        // joins the end.
        void answer(identity::RepositoryResult<T> result) {
            auto reply = std::move(pending.front());
            pending.pop_front();
            reply(std::move(result));
        }
        void fail(identity::AuthError e) { answer(std::unexpected(identity::RepositoryError(std::move(e)))); }
    };

    Calls<std::optional<identity::AuthUser>> restores;
    Calls<identity::AuthUser> socials;
    Calls<QString> codeStarts;
    Calls<identity::SignInOutcome> codeCompletions;
    Calls<identity::SignInOutcome> passwordSignIns;
    Calls<QString> tokens;
    Calls<std::monostate> signOuts;
    Calls<std::monostate> deletions;
    int discards = 0;
    bool discardFails = false;  // the keychain keeps the tokens
    QString lastEmail, lastVerificationID, lastCode;
    std::optional<identity::SocialProvider> lastProvider;
    std::optional<identity::PersistenceFailure> persistenceFailure;
    // One stream shared by every sessionLost() caller; a test reports a lost session through it.
    AsyncStream<std::monostate>::Ptr lost = AsyncStream<std::monostate>::create();

    void restoreSession(QObject*, identity::RepositoryReply<std::optional<identity::AuthUser>> done) override { restores.add(done); }
    void signIn(const QString& email, const QString&, QObject*, identity::RepositoryReply<identity::SignInOutcome> done) override {
        lastEmail = email;
        passwordSignIns.add(done);
    }
    // Shares the queue and count of signIn(), so a test answers both through passwordSignIns in
    // the order they were made. Unlike signIn(), it leaves lastEmail alone.
    void upgrade(const QString&, const QString&, const std::optional<QString>&, const std::optional<QString>&, QObject*,
                 identity::RepositoryReply<identity::SignInOutcome> done) override {
        passwordSignIns.add(done);
    }
    using identity::AuthRepository::socialSignIn;
    void socialSignIn(identity::SocialProvider p, const std::optional<QString>&, QObject*, identity::RepositoryReply<identity::AuthUser> done) override {
        lastProvider = p;
        socials.add(done);
    }
    void startEmailCode(const QString& email, QObject*, identity::RepositoryReply<QString> done) override {
        lastEmail = email;
        codeStarts.add(done);
    }
    void completeEmailCode(const QString& id, const QString& code, QObject*, identity::RepositoryReply<identity::SignInOutcome> done) override {
        lastVerificationID = id;
        lastCode = code;
        codeCompletions.add(done);
    }
    void accessToken(QObject*, identity::RepositoryReply<QString> done) override { tokens.add(done); }
    void signOut(QObject*, identity::RepositoryReply<std::monostate> done) override { signOuts.add(done); }
    // Calls done before returning, with false when discardFails is set. The attempt is counted
    // either way, and done may be empty.
    void discardLocalSession(QObject*, std::function<void(bool)> done) override {
        ++discards;
        if (done) done(!discardFails);
    }
    AsyncStream<std::monostate>::Ptr sessionLost() override { return lost; }
    std::optional<identity::PersistenceFailure> lastPersistenceFailure() const override { return persistenceFailure; }
    void deleteAccount(QObject*, identity::RepositoryReply<std::monostate> done) override { deletions.add(done); }
};

// A last-known-user record in memory that counts its writes.
class MemoryLastKnownUser final : public identity::LastKnownUserStoring {
public:
    std::optional<identity::AuthUser> stored;
    int saves = 0;
    int clears = 0;
    std::optional<identity::AuthUser> load() const override { return stored; }
    // Counts each call, even when the same user is saved again; clear() likewise counts when
    // nothing is stored.
    void save(const identity::AuthUser& user) override {
        ++saves;
        stored = user;
    }
    void clear() override {
        ++clears;
        stored.reset();
    }
};

}  // namespace orvelle::testing
