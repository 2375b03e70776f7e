#pragma once

#include "identity/AuthRepository.h"

#include <deque>

namespace orvelle::testing {

// A repository whose calls wait until the test answers them, oldest first.
class FakeAuthRepository final : public AuthRepository {
public:
    template <typename T>
    struct Calls {
        std::deque<RepositoryReply<T>> pending;
        int count = 0;
        void add(RepositoryReply<T> r) {
            ++count;
            pending.push_back(std::move(r));
        }
        void answer(RepositoryResult<T> result) {
            auto reply = std::move(pending.front());
            pending.pop_front();
            reply(std::move(result));
        }
        void fail(AuthError e) { answer(std::unexpected(RepositoryError(std::move(e)))); }
    };

    Calls<std::optional<AuthUser>> restores;
    Calls<AuthUser> socials;
    Calls<QString> codeStarts;
    Calls<SignInOutcome> codeCompletions;
    Calls<SignInOutcome> passwordSignIns;
    Calls<QString> tokens;
    Calls<std::monostate> signOuts;
    Calls<std::monostate> deletions;
    int discards = 0;
    QString lastEmail, lastVerificationID, lastCode;
    std::optional<SocialProvider> lastProvider;
    std::optional<PersistenceFailure> persistenceFailure;
    AsyncStream<std::monostate>::Ptr lost = AsyncStream<std::monostate>::create();

    void restoreSession(QObject*, RepositoryReply<std::optional<AuthUser>> done) override { restores.add(done); }
    void signIn(const QString& email, const QString&, QObject*, RepositoryReply<SignInOutcome> done) override {
        lastEmail = email;
        passwordSignIns.add(done);
    }
    void upgrade(const QString&, const QString&, const std::optional<QString>&, const std::optional<QString>&, QObject*,
                 RepositoryReply<SignInOutcome> done) override {
        passwordSignIns.add(done);
    }
    using AuthRepository::socialSignIn;
    void socialSignIn(SocialProvider p, const std::optional<QString>&, QObject*, RepositoryReply<AuthUser> done) override {
        lastProvider = p;
        socials.add(done);
    }
    void startEmailCode(const QString& email, QObject*, RepositoryReply<QString> done) override {
        lastEmail = email;
        codeStarts.add(done);
    }
    void completeEmailCode(const QString& id, const QString& code, QObject*, RepositoryReply<SignInOutcome> done) override {
        lastVerificationID = id;
        lastCode = code;
        codeCompletions.add(done);
    }
    void accessToken(QObject*, RepositoryReply<QString> done) override { tokens.add(done); }
    void signOut(QObject*, RepositoryReply<std::monostate> done) override { signOuts.add(done); }
    void discardLocalSession(QObject*, std::function<void()> done) override {
        ++discards;
        if (done) done();
    }
    AsyncStream<std::monostate>::Ptr sessionLost() override { return lost; }
    std::optional<PersistenceFailure> lastPersistenceFailure() const override { return persistenceFailure; }
    void deleteAccount(QObject*, RepositoryReply<std::monostate> done) override { deletions.add(done); }
};

// A last-known-user record in memory that counts its writes.
class MemoryLastKnownUser final : public LastKnownUserStoring {
public:
    std::optional<AuthUser> stored;
    int saves = 0;
    int clears = 0;
    std::optional<AuthUser> load() const override { return stored; }
    void save(const AuthUser& user) override {
        ++saves;
        stored = user;
    }
    void clear() override {
        ++clears;
        stored.reset();
    }
};

}  // namespace orvelle::testing
