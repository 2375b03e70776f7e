#pragma once

#include "identity/AuthRepository.h"
#include "platform/KeychainBackend.h"

#include <quorrel/Transport.h>

#include <QString>

#include <expected>
#include <memory>
#include <mutex>
#include <optional>

namespace orvelle::identity {

// The identity tokens in one keychain item (the Secret Service on this platform; never a plain file),
// answered to the identity library through its token-store interface.
//
// Writes replace the item in one step (update in place, add when there is none), and every read, write
// and clear runs under one lock, so a clear is never overtaken by a write that started before it. A failed
// write is reported to the library as a failure; a failed read answers "nothing stored". The last failure
// of each kind is kept for the repository.
class KeychainTokenStore final : public quorrel::QUORTokenStore {
public:
    inline static const QString standardAccount = QStringLiteral("quorrel.tokens");

    KeychainTokenStore(std::shared_ptr<platform::KeychainBackend> keychain, QString account);

    using Failure = PersistenceFailure;
    std::expected<std::optional<quorrel::QUORStoredTokens>, Failure> read();
    // None clears the item.
    std::expected<void, Failure> write(const std::optional<quorrel::QUORStoredTokens>& tokens);
    std::expected<void, Failure> remove();

    // The same, recording the outcome in readFailure / writeFailure.
    std::optional<quorrel::QUORStoredTokens> readRecordingFailure();
    std::expected<void, Failure> writeRecordingFailure(const std::optional<quorrel::QUORStoredTokens>& tokens);

    std::optional<Failure> readFailure() const;
    std::optional<Failure> writeFailure() const;

    // The library's interface.
    void get(quorrel::QUORHostCompletion<std::optional<quorrel::QUORStoredTokens>> completion) override;
    void set(std::optional<quorrel::QUORStoredTokens> tokens, quorrel::QUORHostCompletion<void> completion) override;
    bool secure() const override { return true; }

    // The item's JSON: "token", "refreshToken", "tokenExpirationInstant" and, when known, "source".
    static QByteArray encode(const quorrel::QUORStoredTokens& tokens);
    static std::expected<quorrel::QUORStoredTokens, QString> decode(const QByteArray& data);

private:
    std::shared_ptr<platform::KeychainBackend> keychain_;
    QString account_;
    std::mutex operations_;  // held across each keychain call: the item's operations run one at a time
    mutable std::mutex failures_;
    std::optional<Failure> readFailure_;
    std::optional<Failure> writeFailure_;
};

}  // namespace orvelle::identity
